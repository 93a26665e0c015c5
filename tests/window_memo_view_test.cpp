// The text areas' own widget in the real window (Qt offscreen), driven as a user drives it:
// a score of half a million lines shown, scrolled, resized and copied; selections by mouse
// and keys; typing and deleting; a long wrapped line read to its end; drops; scroll bars.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>

#include "tests/support/window_fixture.h"

void PrintTo(const TRowPlace& place, std::ostream* out) { *out << "line " << place.line << " row " << place.row; }
void PrintTo(const TTextPoint& place, std::ostream* out) { *out << "line " << place.line << " byte " << place.column; }

namespace {

// Notes held for 9,000 bars each: the score runs to some 550,000 lines, cut at every barline.
std::string HeldNotes() {
    std::string notes;
    for (const char* pitch : {"C3", "E3", "G3", "B3"}) notes += std::string("1 1 1 0 Note 1 ") + pitch + " 80 9000 0 0 0\n";
    return notes;
}

constexpr int kHugeScore = 400000;

class MemoView : public Window {
protected:
    TMemo& score() const { return *form->MemoMusicXml; }
    QtMemoArea* area() const { return AreaOf(form->MemoMusicXml); }

    // The score after the paste button converted notes held for thousands of bars.
    void ConvertHugeScore() {
        ClickButton(HeldNotes());
        ASSERT_GT(score().Lines.Count(), kHugeScore);
        ASSERT_TRUE(area()->isVisible());
        area()->setFocus();
        Application->ProcessMessages();
    }

    std::string Copied() {
        PressKeys(top(), {{Qt::Key_C, kControl}});
        return Clipboard().AsText();
    }

    // Points at the left and right ends of a row of the view, counted from its top.
    int RowY(int row) const { return row * area()->fontMetrics().lineSpacing() + area()->fontMetrics().lineSpacing() / 2 + 2; }
    QPoint RowStart(int row) const { return {1, RowY(row)}; }
    QPoint RowEnd(int row) const { return {area()->viewport()->width() - 2, RowY(row)}; }

    QScrollBar& Vertical() const { return *area()->verticalScrollBar(); }
    QScrollBar& Horizontal() const { return *area()->horizontalScrollBar(); }
};

// ---------------------------------------------------------------------------------------
// A huge score

TEST_F(MemoView, AHugeScoreScrollsToItsEndAndShowsItsLastLines) {
    ConvertHugeScore();
    const std::int32_t count = score().Lines.Count();
    EXPECT_EQ(area()->FirstPainted(), TRowPlace{});

    PressKeys(top(), {{Qt::Key_End, kControl}});
    EXPECT_EQ(score().SelCaret(), (TTextPoint{count - 1, score().Lines[count - 1].size()}));
    EXPECT_EQ(score().Lines[count - 1], "</score-partwise>");
    EXPECT_EQ(area()->LastPainted().line, count - 1);
    EXPECT_GT(area()->FirstPainted().line, count - 20);
    EXPECT_EQ(Vertical().value(), Vertical().maximum());

    // The scroll bar dragged to the middle, and the keys back to the start.
    Vertical().setValue(count / 2);
    Application->ProcessMessages();
    EXPECT_EQ(area()->FirstPainted(), (TRowPlace{count / 2, 0}));
    PressKeys(top(), {{Qt::Key_Home, kControl}});
    EXPECT_EQ(area()->FirstPainted(), TRowPlace{});
    EXPECT_EQ(Vertical().value(), 0);
    // Page down shows the next rows.
    PressKeys(top(), {{Qt::Key_PageDown}});
    EXPECT_GT(area()->FirstPainted().line, 0);
    EXPECT_LT(area()->FirstPainted().line, 20);
    // Nothing but the rows shown and the last screenful was ever laid out.
    EXPECT_LT(area()->LayoutsMade(), 200u);
}

TEST_F(MemoView, AllOfAHugeScoreSelectedAndCopiedIsItsText) {
    ConvertHugeScore();
    PressKeys(top(), {{Qt::Key_A, kControl}});
    EXPECT_EQ(Copied(), score().Lines.Text());
}

TEST_F(MemoView, ResizingWithAHugeScoreLaysOutOnlyWhatIsShownAndKeepsTheTopLine) {
    ConvertHugeScore();
    const std::int32_t middle = score().Lines.Count() / 2;
    Vertical().setValue(middle);
    Application->ProcessMessages();
    const auto start = std::chrono::steady_clock::now();
    for (const QSize size : {QSize(1000, 400), QSize(700, 259), QSize(1400, 600), QSize(300, 200), QSize(1280, 259)}) {
        SCOPED_TRACE(testing::PrintToString(size.width()) + " x " + testing::PrintToString(size.height()));
        const std::uint64_t before = area()->LayoutsMade();
        ResizeClient(size.width(), size.height());
        // Each width lays the lines out anew: those on screen and the last screenful.
        const auto rows = static_cast<std::uint64_t>(area()->viewport()->height() / area()->fontMetrics().lineSpacing());
        EXPECT_LE(area()->LayoutsMade() - before, 2 * rows + 8);
        EXPECT_EQ(area()->FirstPainted().line, middle);
    }
    // A text widget that lays out every line takes minutes for these five sizes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// ---------------------------------------------------------------------------------------
// Selections

// A paragraph separator is shown as a line break inside its line, a byte that is no UTF-8
// as U+FFFD; copied, each is itself again, as far as the clipboard's text can hold it.
const std::vector<std::string> kWords = {"alpha beta", "g\u00E9\U0001F600mma", "delta", "p\u2029q", "a\xFF\xC3\xA9z"};

TEST_F(MemoView, AMouseDragOrAShiftClickSelectsAndCopiesWhatItCovers) {
    ShowScore(kWords);
    Drag(area()->viewport(), RowStart(0), RowEnd(1));
    EXPECT_EQ(Copied(), "alpha beta\ng\u00E9\U0001F600mma");
    EXPECT_EQ(score().SelAnchor(), (TTextPoint{0, 0}));

    // Upwards: the caret ends where the drag ends.
    Drag(area()->viewport(), RowEnd(2), RowStart(1));
    EXPECT_EQ(Copied(), "g\u00E9\U0001F600mma\ndelta");
    EXPECT_EQ(score().SelCaret(), (TTextPoint{1, 0}));

    Click(area()->viewport(), RowEnd(0));
    Click(area()->viewport(), RowStart(2), Qt::LeftButton, kShift);
    EXPECT_EQ(Copied(), "\ng\u00E9\U0001F600mma\n");
}

struct SelectCase {
    const char* name;
    std::vector<TKeyStroke> keys;  // from the start of the text
    std::string copied;
};

void PrintTo(const SelectCase& c, std::ostream* out) { *out << c.name; }

class MemoViewSelect : public MemoView, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(MemoViewSelect, ShiftWithTheMoveKeysSelectsAndCopyGivesTheLinesBytes) {
    ShowScore(kWords);
    PressKeys(top(), {{Qt::Key_Home, kControl}});
    PressKeys(top(), GetParam().keys);
    EXPECT_EQ(Copied(), GetParam().copied);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MemoViewSelect,
    ::testing::Values(
        SelectCase{"ToTheRowEnd", {{Qt::Key_End, kShift}}, "alpha beta"},
        SelectCase{"DownALine", {{Qt::Key_Down, kShift}}, "alpha beta\n"},
        // Characters of two, four and one byte, each taken whole.
        SelectCase{"RightOverCharactersOfManyBytes",
                   {{Qt::Key_Down}, {Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}},
                   "g\u00E9\U0001F600"},
        SelectCase{"LeftFromALineEnd", {{Qt::Key_Down}, {Qt::Key_End}, {Qt::Key_Left, kShift}, {Qt::Key_Left, kShift},
                                        {Qt::Key_Left, kShift}, {Qt::Key_Left, kShift}}, "\U0001F600mma"},
        SelectCase{"WordsToTheRight", {{Qt::Key_Right, kShift | kControl}, {Qt::Key_Right, kShift | kControl}}, "alpha beta"},
        SelectCase{"AWordToTheLeftFromTheNextLine", {{Qt::Key_Down}, {Qt::Key_Left, kShift | kControl}, {Qt::Key_Left, kShift | kControl}},
                   "beta\n"},
        SelectCase{"UpFromTheEnd", {{Qt::Key_End, kControl}, {Qt::Key_Home, kShift}, {Qt::Key_Up, kShift}},
                   "q\na\xEF\xBF\xBD\u00E9z"},
        SelectCase{"All", {{Qt::Key_Down}, {Qt::Key_A, kControl}},
                   "alpha beta\ng\u00E9\U0001F600mma\ndelta\np\u2029q\na\xEF\xBF\xBD\u00E9z"}),
    [](const ::testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

// A byte that is no UTF-8 is one character: selected, it is cut as itself.
TEST_F(MemoView, AByteThatIsNoUtf8IsSelectedAndCutAsOneCharacter) {
    ShowScore(kWords);
    PressKeys(top(), {{Qt::Key_End, kControl}, {Qt::Key_Home}, {Qt::Key_Right}, {Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}});
    EXPECT_EQ(score().SelCaret(), (TTextPoint{4, 4}));
    PressKeys(top(), {{Qt::Key_X, kControl}});
    EXPECT_EQ(Clipboard().AsText(), "\uFFFD\u00E9");  // the clipboard holds text: the byte as U+FFFD
    EXPECT_EQ(score().Lines[4], "az");
}

// ---------------------------------------------------------------------------------------
// Editing

struct EditCase {
    const char* name;
    std::vector<TKeyStroke> keys;  // from the start of the text
    std::vector<std::string> lines;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class MemoViewEdit : public MemoView, public ::testing::WithParamInterface<EditCase> {};

const std::vector<std::string> kEdited = {"one", "tw\u00E9", "\U0001F600x"};

TEST_P(MemoViewEdit, KeysEditTheLines) {
    ShowScore(kEdited);
    PressKeys(top(), {{Qt::Key_Home, kControl}});
    PressKeys(top(), GetParam().keys);
    EXPECT_EQ(score().Lines.Lines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MemoViewEdit,
    ::testing::Values(
        EditCase{"Typing", {{Qt::Key_A, {}, "a"}, {Qt::Key_B, {}, "\u00E9"}}, {"a\u00E9one", "tw\u00E9", "\U0001F600x"}},
        EditCase{"TypingOverASelection", {{Qt::Key_End, kShift}, {Qt::Key_Z, {}, "z"}}, {"z", "tw\u00E9", "\U0001F600x"}},
        EditCase{"BackspaceTakesAWholeCharacter", {{Qt::Key_Down}, {Qt::Key_End}, {Qt::Key_Backspace}},
                 {"one", "tw", "\U0001F600x"}},
        EditCase{"BackspaceAtALineStartJoinsTheLines", {{Qt::Key_Down}, {Qt::Key_Backspace}},
                 {"onetw\u00E9", "\U0001F600x"}},
        EditCase{"BackspaceAtTheStartDoesNothing", {{Qt::Key_Backspace}}, kEdited},
        EditCase{"DeleteTakesAWholeCharacter", {{Qt::Key_End, kControl}, {Qt::Key_Home}, {Qt::Key_Delete}},
                 {"one", "tw\u00E9", "x"}},
        EditCase{"DeleteAtALineEndJoinsTheLines", {{Qt::Key_End}, {Qt::Key_Delete}}, {"onetw\u00E9", "\U0001F600x"}},
        EditCase{"DeleteAtTheEndDoesNothing", {{Qt::Key_End, kControl}, {Qt::Key_Delete}}, kEdited},
        EditCase{"DeleteOverASelectionAcrossLines", {{Qt::Key_Right}, {Qt::Key_Down, kShift}, {Qt::Key_End, kShift}, {Qt::Key_Delete}},
                 {"o", "\U0001F600x"}},
        EditCase{"ReturnSplitsTheLine", {{Qt::Key_Right}, {Qt::Key_Return, {}, "\r"}}, {"o", "ne", "tw\u00E9", "\U0001F600x"}},
        EditCase{"CutAndPasteElsewhere", {{Qt::Key_End, kShift}, {Qt::Key_X, kControl}, {Qt::Key_End, kControl}, {Qt::Key_V, kControl}},
                 {"", "tw\u00E9", "\U0001F600xone"}},
        EditCase{"PasteInPlaceOfTheSelection",
                 {{Qt::Key_Down}, {Qt::Key_End, kShift}, {Qt::Key_C, kControl}, {Qt::Key_Up}, {Qt::Key_Home},
                  {Qt::Key_End, kShift}, {Qt::Key_V, kControl}},
                 {"tw\u00E9", "tw\u00E9", "\U0001F600x"}}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(MemoView, AClickPlacesTheCaretWhereTypingGoes) {
    ShowScore(kEdited);
    Click(area()->viewport(), RowStart(2));
    PressKeys(top(), {{Qt::Key_Q, {}, "q"}});
    Click(area()->viewport(), RowEnd(0));
    PressKeys(top(), {{Qt::Key_Exclam, {}, "!"}});
    // Below the last row: the last row.
    Click(area()->viewport(), RowEnd(6));
    PressKeys(top(), {{Qt::Key_Period, {}, "."}});
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"one!", "tw\u00E9", "q\U0001F600x."}));
}

TEST_F(MemoView, DroppedTextGoesInWhereItIsDropped) {
    ShowScore(kEdited);
    QMimeData dropped;
    dropped.setText("new\nlines ");
    QDragEnterEvent enter(RowStart(1), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(RowStart(1), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area()->viewport(), &drop);
    Application->ProcessMessages();
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"one", "new", "lines tw\u00E9", "\U0001F600x"}));
    EXPECT_EQ(score().SelCaret(), (TTextPoint{2, 6}));
}

// ---------------------------------------------------------------------------------------
// Long lines and scroll bars

// Some 190 kB of words on one line.
std::string LongLine() {
    std::string line;
    for (int word = 0; line.size() < 190000; ++word) line += "word" + std::to_string(word) + " ";
    return line + "end";
}

TEST_F(MemoView, AWrappedLongLineCanBeReadToItsEnd) {
    ShowScore({LongLine()});
    const int rows = area()->RowsOf(0);
    ASSERT_GT(rows, 100);
    // The scroll bar reaches through the line's rows.
    EXPECT_GT(Vertical().maximum(), 0);
    EXPECT_FALSE(Horizontal().isVisible());
    Vertical().setValue(Vertical().maximum());
    Application->ProcessMessages();
    EXPECT_EQ(area()->LastPainted(), (TRowPlace{0, rows - 1}));

    PressKeys(top(), {{Qt::Key_Home, kControl}});
    EXPECT_EQ(area()->FirstPainted(), TRowPlace{});
    PressKeys(top(), {{Qt::Key_PageDown}, {Qt::Key_PageDown}});
    EXPECT_GT(area()->FirstPainted().row, 0);
    PressKeys(top(), {{Qt::Key_End, kControl}});
    EXPECT_EQ(area()->LastPainted(), (TRowPlace{0, rows - 1}));
    PressKeys(top(), {{Qt::Key_Left, kShift}, {Qt::Key_Left, kShift}, {Qt::Key_Left, kShift}});
    EXPECT_EQ(Copied(), "end");
}

TEST_F(MemoView, WithoutWrappingALongLineScrollsSidewaysToTheCaret) {
    score().SetWordWrap(false);
    ShowScore({"short", LongLine()});
    EXPECT_EQ(area()->RowsOf(1), 1);
    PressKeys(top(), {{Qt::Key_End, kControl}});
    EXPECT_TRUE(Horizontal().isVisible());
    EXPECT_GT(Horizontal().value(), 100000);
    PressKeys(top(), {{Qt::Key_Home}});
    EXPECT_EQ(Horizontal().value(), 0);
}

struct ScrollBarCase {
    const char* name;
    TScrollStyle style;
    bool longText;
    bool horizontal, vertical;
};

void PrintTo(const ScrollBarCase& c, std::ostream* out) { *out << c.name; }

class MemoViewScrollBars : public MemoView, public ::testing::WithParamInterface<ScrollBarCase> {};

TEST_P(MemoViewScrollBars, FollowTheMemosStyle) {
    const ScrollBarCase& c = GetParam();
    score().SetScrollBars(c.style);
    ShowScore(std::vector<std::string>(c.longText ? 100 : 2, "line"));
    EXPECT_EQ(Horizontal().isVisible(), c.horizontal);
    EXPECT_EQ(Vertical().isVisible(), c.vertical);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, MemoViewScrollBars,
    ::testing::Values(ScrollBarCase{"None", TScrollStyle::ssNone, true, false, false},
                      ScrollBarCase{"Both", TScrollStyle::ssBoth, false, true, true},
                      ScrollBarCase{"Vertical", TScrollStyle::ssVertical, false, false, true},
                      ScrollBarCase{"AutoBothShortText", TScrollStyle::ssAutoBoth, false, false, false},
                      // Wrapped lines never need the horizontal bar.
                      ScrollBarCase{"AutoBothLongText", TScrollStyle::ssAutoBoth, true, false, true}),
    [](const ::testing::TestParamInfo<ScrollBarCase>& info) { return std::string(info.param.name); });

}  // namespace
