// The text areas as editors in the real window (Qt offscreen), driven as a user drives them:
// the caret's blink, presses of every kind, word and line selection, undo and redo, the
// context menu, the primary selection, typed characters and input methods.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QPaintEvent>

#include "tests/support/window_fixture.h"

void PrintTo(const TTextPoint& place, std::ostream* out) { *out << "line " << place.line << " byte " << place.column; }

namespace {

// Collects the regions that a widget is asked to paint.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRect> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

const std::string kThreeNotes =
    "1 1 1 1 Note 1 C3 80 0 1 0 0\n"
    "1 2 1 1 Note 1 E3 80 0 0 2 0\n"
    "1 4 3 121 Note 1 G3 80 0 0 1 60\n";

struct TKeyStroke {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text = {};
};

constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kControl = Qt::ControlModifier;

class MemoEdit : public Window {
protected:
    TMemo& score() const { return *form->MemoMusicXml; }
    TMemo& notes() const { return *form->MemoStaffwright; }
    QtMemoArea* area() const { return AreaOf(form->MemoMusicXml); }

    void Press(const std::vector<TKeyStroke>& strokes) {
        for (const TKeyStroke& stroke : strokes) PressKey(top(), stroke.key, stroke.text, stroke.modifiers);
    }

    std::string Selected() {
        const std::string clipboard = Clipboard().AsText();
        Press({{Qt::Key_C, kControl}});
        std::string selected = Clipboard().AsText();
        Clipboard().SetAsText(clipboard);
        return selected;
    }

    // A point of the score's viewport on a row counted from the top, on the character after
    // the text before it on that row.
    QPoint At(int row, const char* before = "") const {
        const QFontMetrics metrics = area()->fontMetrics();
        return {4 + metrics.horizontalAdvance(QString::fromUtf8(before)) + 2, 4 + row * metrics.lineSpacing() + metrics.lineSpacing() / 2};
    }

    // Both text areas shown after a conversion.
    void ShowBothAreas() {
        ClickButton(kThreeNotes);
        notes().SetVisible(true);
        Application->ProcessMessages();
        ASSERT_TRUE(AreaOf(&notes())->isVisible());
        ASSERT_TRUE(area()->isVisible());
    }

    bool BothShown() const {
        return score().Visible() && notes().Visible() && area()->isVisible() && AreaOf(&notes())->isVisible();
    }

    // The score area shown holding the lines, with the keyboard focus.
    void ShowScore(const std::vector<std::string>& lines) {
        score().SetVisible(true);
        for (const std::string& line : lines) score().Lines.Add(line);
        Application->ProcessMessages();
        ASSERT_NE(area(), nullptr);
        area()->setFocus();
        Application->ProcessMessages();
    }
};

// ---------------------------------------------------------------------------------------
// The caret

TEST_F(MemoEdit, TheCaretsBlinkRepaintsOnlyTheCaret) {
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(40);
    ShowScore(std::vector<std::string>(30, "a line of the score"));
    Click(area()->viewport(), QPoint(30, 30));
    const QRect caretRow(0, 0, area()->viewport()->width(), area()->viewport()->height());
    PaintRecorder recorder(area()->viewport());
    QElapsedTimer waited;
    waited.start();
    while (recorder.painted.size() < 4 && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::setCursorFlashTime(flashTime);
    ASSERT_GE(recorder.painted.size(), 4u);
    for (const QRect& rect : recorder.painted) {
        SCOPED_TRACE(rect.x());
        EXPECT_LE(rect.width(), 4);
        EXPECT_LE(rect.height(), area()->fontMetrics().lineSpacing());
        EXPECT_TRUE(rect.contains(QPoint(rect.x() + 1, 30)));
        EXPECT_TRUE(caretRow.contains(rect));
    }
}

// ---------------------------------------------------------------------------------------
// Presses

struct PressCase {
    const char* name;
    Qt::MouseButton button;
    int count;
};

void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }

class MemoEditPress : public MemoEdit, public ::testing::WithParamInterface<PressCase> {
protected:
    void PressAt(QWidget* widget, QPoint at) {
        Clicks(widget, at, GetParam().count, GetParam().button);
        // A right press opens the context menu; it goes away with the next press.
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
        Application->ProcessMessages();
    }
};

TEST_P(MemoEditPress, OnEitherAreaLeavesBothShownAndOnTheBareSurfaceHidesBoth) {
    ShowBothAreas();
    for (TMemo* memo : {&score(), &notes()}) {
        SCOPED_TRACE(memo == &score() ? "score" : "notes");
        PressAt(AreaOf(memo)->viewport(), {20, 10});
        EXPECT_TRUE(BothShown());
        // On the frame, outside the text.
        PressAt(AreaOf(memo), {0, 0});
        EXPECT_TRUE(BothShown());
    }
    // Between the score area (bottom edge 160) and the button (top 197).
    PressAt(client(), {0, 100});
    EXPECT_FALSE(score().Visible());
    EXPECT_FALSE(notes().Visible());
    EXPECT_FALSE(area()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Presses, MemoEditPress,
    ::testing::Values(PressCase{"Left", Qt::LeftButton, 1}, PressCase{"DoubleLeft", Qt::LeftButton, 2},
                      PressCase{"TripleLeft", Qt::LeftButton, 3}, PressCase{"Right", Qt::RightButton, 1},
                      PressCase{"DoubleRight", Qt::RightButton, 2}, PressCase{"Middle", Qt::MiddleButton, 1},
                      PressCase{"DoubleMiddle", Qt::MiddleButton, 2}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Words and lines

// What the mouse does, at a row of the score and the character after some text on it.
struct TMouseStep {
    enum { kClicks, kShiftClick, kDragTo } kind;
    int row;
    const char* before;
    int count = 1;
};

struct WordCase {
    const char* name;
    std::vector<TMouseStep> steps;
    std::string selected;
};

void PrintTo(const WordCase& c, std::ostream* out) { *out << c.name; }

class MemoEditWords : public MemoEdit, public ::testing::WithParamInterface<WordCase> {};

const std::vector<std::string> kSentences = {"alpha beta gamma", "caf\u00E9 na\u00EFve <score-partwise>", "third"};

TEST_P(MemoEditWords, SelectByWordsAndLines) {
    ShowScore(kSentences);
    QWidget* viewport = area()->viewport();
    for (const TMouseStep& step : GetParam().steps) {
        const QPoint at = At(step.row, step.before);
        switch (step.kind) {
            case TMouseStep::kClicks: Clicks(viewport, at, step.count); break;
            case TMouseStep::kShiftClick: Click(viewport, at, Qt::LeftButton, kShift); break;
            case TMouseStep::kDragTo:
                // The button pressed again at once (a double click) and held while the mouse moves.
                window_input::SendMouse(viewport, At(0, "alpha b"), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
                window_input::SendMouse(viewport, At(0, "alpha b"), Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, 20);
                window_input::SendMouse(viewport, At(0, "alpha b"), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, 20);
                window_input::SendMouse(viewport, at, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove, {}, 20);
                window_input::SendMouse(viewport, at, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, 20);
                Application->ProcessMessages();
                break;
        }
    }
    EXPECT_EQ(Selected(), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, MemoEditWords,
    ::testing::Values(
        WordCase{"DoubleClickSelectsAWord", {{TMouseStep::kClicks, 0, "alpha b", 2}}, "beta"},
        WordCase{"DoubleClickOnTheFirstLetter", {{TMouseStep::kClicks, 0, "alpha ", 2}}, "beta"},
        WordCase{"DoubleClickOnTheLastLetter", {{TMouseStep::kClicks, 0, "alpha bet", 2}}, "beta"},
        WordCase{"DoubleClickOnAWordOfManyBytes", {{TMouseStep::kClicks, 1, "caf\u00E9 na", 2}}, "na\u00EFve"},
        WordCase{"DoubleClickOnAWordBetweenMarks", {{TMouseStep::kClicks, 1, "caf\u00E9 na\u00EFve <sco", 2}}, "score"},
        WordCase{"TripleClickSelectsALine", {{TMouseStep::kClicks, 1, "caf", 3}}, "caf\u00E9 na\u00EFve <score-partwise>"},
        WordCase{"ALateThirdClickIsAClick", {{TMouseStep::kClicks, 0, "alpha b", 2}, {TMouseStep::kClicks, 0, "alpha b", 1}}, ""},
        WordCase{"ShiftClickAfterADoubleClickTakesWholeWordsOn",
                 {{TMouseStep::kClicks, 0, "alpha b", 2}, {TMouseStep::kShiftClick, 1, "caf\u00E9 n"}}, "beta gamma\ncaf\u00E9 na\u00EFve"},
        WordCase{"ShiftClickBeforeADoubleClickTakesWholeWordsBack",
                 {{TMouseStep::kClicks, 0, "alpha beta g", 2}, {TMouseStep::kShiftClick, 0, "al"}}, "alpha beta gamma"},
        WordCase{"ShiftClickAfterATripleClickTakesWholeLines",
                 {{TMouseStep::kClicks, 1, "", 3}, {TMouseStep::kShiftClick, 2, "th"}},
                 "caf\u00E9 na\u00EFve <score-partwise>\nthird"},
        WordCase{"ShiftClickAfterAClickTakesCharacters",
                 {{TMouseStep::kClicks, 0, "alpha ", 1}, {TMouseStep::kShiftClick, 0, "alpha beta "}}, "beta "},
        WordCase{"DragAfterADoubleClickTakesWholeWords", {{TMouseStep::kDragTo, 1, "c"}}, "beta gamma\ncaf\u00E9"}),
    [](const ::testing::TestParamInfo<WordCase>& info) { return std::string(info.param.name); });

}  // namespace
