// The text areas as editors in the real window (Qt offscreen), driven as a user drives them:
// the caret's blink, presses of every kind, word and line selection, undo and redo, the
// context menu, the primary selection, typed characters and input methods.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>

#include "platform/qt/qt_lazy_text.h"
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

class MemoEdit : public Window {
protected:
    TMemo& score() const { return *form->MemoMusicXml; }
    TMemo& notes() const { return *form->MemoStaffwright; }
    QtMemoArea* area() const { return AreaOf(form->MemoMusicXml); }

    // What an input method asks the focused area.
    QVariant Ask(Qt::InputMethodQuery query) const {
        QInputMethodQueryEvent event(query);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
        return event.value(query);
    }

    std::string Selected() {
        const std::string clipboard = Clipboard().AsText();
        Clipboard().SetAsText("");  // a copy of nothing leaves the clipboard as it is
        PressKeys(top(), {{Qt::Key_C, kControl}});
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

    // A point of the score's viewport between two characters of a row.
    QPoint Between(int row, const char* before) const {
        return At(row, before) - QPoint(2, 0);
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

// ---------------------------------------------------------------------------------------
// Undo and redo

const std::vector<std::string> kDraft = {"alpha beta gamma", "second"};

struct UndoCase {
    const char* name;
    std::string clipboard;
    std::vector<TKeyStroke> keys;  // from the start of the text
    std::vector<std::string> edited;
};

void PrintTo(const UndoCase& c, std::ostream* out) { *out << c.name; }

class MemoEditUndo : public MemoEdit, public ::testing::WithParamInterface<UndoCase> {};

// Undo puts back the text before the edit as one step, and redo does the edit again, by
// Ctrl+Shift+Z and by Ctrl+Y alike.
TEST_P(MemoEditUndo, UndoesAndRedoesTheEditAsOneStep) {
    ShowScore(kDraft);
    Clipboard().SetAsText(GetParam().clipboard);
    PressKeys(top(), GetParam().keys);
    ASSERT_EQ(score().Lines.Lines(), GetParam().edited);
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(score().Lines.Lines(), kDraft);
    EXPECT_FALSE(score().CanUndo());
    PressKeys(top(), {{Qt::Key_Z, kControl | kShift}});
    EXPECT_EQ(score().Lines.Lines(), GetParam().edited);
    PressKeys(top(), {{Qt::Key_Z, kControl}, {Qt::Key_Y, kControl}});
    EXPECT_EQ(score().Lines.Lines(), GetParam().edited);
    // Typing goes on where the caret stands after the redo.
    PressKeys(top(), {{Qt::Key_Exclam, {}, "!"}, {Qt::Key_Z, kControl}});
    EXPECT_EQ(score().Lines.Lines(), GetParam().edited);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, MemoEditUndo,
    ::testing::Values(
        UndoCase{"Typing", "", {{Qt::Key_A, {}, "a"}, {Qt::Key_B, {}, "\u00E9"}, {Qt::Key_C, {}, "c"}},
                 {"a\u00E9calpha beta gamma", "second"}},
        UndoCase{"Backspaces", "", {{Qt::Key_End}, {Qt::Key_Backspace}, {Qt::Key_Backspace}}, {"alpha beta gam", "second"}},
        UndoCase{"AWordDeleted", "", {{Qt::Key_End}, {Qt::Key_Backspace, kControl}}, {"alpha beta ", "second"}},
        UndoCase{"AWordDeletedForward", "", {{Qt::Key_Right}, {Qt::Key_Delete, kControl}}, {"abeta gamma", "second"}},
        UndoCase{"TypingOverASelection", "", {{Qt::Key_End, kShift}, {Qt::Key_Z, {}, "z"}}, {"z", "second"}},
        UndoCase{"Return", "", {{Qt::Key_Right}, {Qt::Key_Return, {}, "\r"}}, {"a", "lpha beta gamma", "second"}},
        UndoCase{"Paste", "P\nQ", {{Qt::Key_Down}, {Qt::Key_V, kControl}}, {"alpha beta gamma", "P", "Qsecond"}},
        UndoCase{"Cut", "", {{Qt::Key_Down, kShift}, {Qt::Key_X, kControl}}, {"second"}}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

TEST_F(MemoEdit, ADropIsUndone) {
    ShowScore(kDraft);
    QMimeData dropped;
    dropped.setText("new ");
    QDragEnterEvent enter(At(1), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area()->viewport(), &enter);
    QDropEvent drop(At(1), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area()->viewport(), &drop);
    Application->ProcessMessages();
    ASSERT_EQ(score().Lines.Lines(), (std::vector<std::string>{"alpha beta gamma", "new second"}));
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(score().Lines.Lines(), kDraft);
    PressKeys(top(), {{Qt::Key_Y, kControl}});
    EXPECT_EQ(score().Lines[1], "new second");
}

// The notes area's key handler pastes into both areas: each area undoes its own pastes, and
// a conversion empties both histories.
TEST_F(MemoEdit, TheKeyHandlersPastesAreUndoneInEachAreaAndAConversionEmptiesTheHistory) {
    notes().SetVisible(true);
    Application->ProcessMessages();
    AreaOf(&notes())->setFocus();
    Clipboard().SetAsText("n");
    PressKeys(top(), {{Qt::Key_A, {}, "a"}});
    ASSERT_EQ(notes().Lines.Text(), "nna");
    ASSERT_EQ(score().Lines.Text(), "nn");
    // With nothing on the clipboard the handler pastes nothing more.
    Clipboard().SetAsText("");
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(notes().Lines.Text(), "nn");
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(notes().Lines.Text(), "");
    EXPECT_EQ(score().Lines.Text(), "nn");
    area()->setFocus();
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(score().Lines.Text(), "");
    PressKeys(top(), {{Qt::Key_Y, kControl}});
    EXPECT_EQ(score().Lines.Text(), "nn");

    ClickButton(kThreeNotes);
    for (TMemo* memo : {&score(), &notes()}) {
        EXPECT_FALSE(memo->CanUndo());
        EXPECT_FALSE(memo->CanRedo());
        EXPECT_EQ(memo->UndoKeptBytes(), 0u);
    }
    const std::string converted = score().Lines.Text();
    area()->setFocus();
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(score().Lines.Text(), converted);
}

// A key that the window itself takes (no text area has the focus) pastes into both areas
// through the window's handler: each area undoes its paste.
TEST_F(MemoEdit, TheWindowsKeyPastesAreUndoneInEachArea) {
    ClickButton(kThreeNotes);
    const std::string converted = score().Lines.Text();
    notes().SetVisible(true);
    Application->ProcessMessages();
    Clipboard().SetAsText("K");
    PressKey(top(), Qt::Key_B, "b");
    ASSERT_EQ(score().Lines.Text(), "KK" + converted);
    ASSERT_EQ(notes().Lines.Text(), kThreeNotes + "KK");
    Clipboard().SetAsText("");
    area()->setFocus();
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(score().Lines.Text(), converted);
    AreaOf(&notes())->setFocus();
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(notes().Lines.Text(), kThreeNotes);
}

// ---------------------------------------------------------------------------------------
// The context menu

// The menu's entries in order, by the text Qt's editors give them.
const char* const kEntries[] = {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};

class MemoEditMenu : public MemoEdit {
protected:
    // The menu that a right click on the score opens.
    QMenu* OpenMenu() {
        Click(area()->viewport(), At(1, "sec"), Qt::RightButton);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    static QAction* Entry(QMenu* menu, const char* text) {
        for (QAction* action : menu->actions())
            if (action->text().section(u'\t', 0, 0) == QString::fromUtf8(text)) return action;
        return nullptr;
    }

    // "1" for each entry enabled, "0" for each disabled, in the order of kEntries.
    static std::string Enabled(QMenu* menu) {
        std::string enabled;
        for (const char* text : kEntries) {
            const QAction* action = Entry(menu, text);
            enabled += action == nullptr ? '?' : action->isEnabled() ? '1' : '0';
        }
        return enabled;
    }
};

struct MenuStateCase {
    const char* name;
    std::vector<std::string> lines;
    std::string clipboard;
    std::vector<TKeyStroke> keys;
    std::string enabled;  // Undo Redo Cut Copy Paste Delete SelectAll
};

void PrintTo(const MenuStateCase& c, std::ostream* out) { *out << c.name; }

class MemoEditMenuState : public MemoEditMenu, public ::testing::WithParamInterface<MenuStateCase> {};

TEST_P(MemoEditMenuState, EachEntryIsEnabledOnlyWhenItCanAct) {
    ShowScore(GetParam().lines);
    PressKeys(top(), GetParam().keys);
    Clipboard().SetAsText(GetParam().clipboard);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Enabled(menu), GetParam().enabled);
    // Each entry with a key shows it, as Qt's editors do.
    EXPECT_EQ(Entry(menu, "&Copy")->text().section(u'\t', 1), QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    menu->close();
    // The right click left the text and the areas as they were.
    EXPECT_TRUE(area()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    States, MemoEditMenuState,
    ::testing::Values(MenuStateCase{"NothingToActOn", kDraft, "", {}, "0000001"},
                      MenuStateCase{"ASelection", kDraft, "", {{Qt::Key_End, kShift}}, "0011011"},
                      MenuStateCase{"TextOnTheClipboard", kDraft, "x", {}, "0000101"},
                      MenuStateCase{"AnEdit", kDraft, "", {{Qt::Key_Z, {}, "z"}}, "1000001"},
                      MenuStateCase{"AnEditUndone", kDraft, "", {{Qt::Key_Z, {}, "z"}, {Qt::Key_Z, kControl}}, "0100001"},
                      MenuStateCase{"AnEmptyText", {}, "", {}, "0000000"}),
    [](const ::testing::TestParamInfo<MenuStateCase>& info) { return std::string(info.param.name); });

struct MenuActCase {
    const char* name;
    std::string clipboard;
    std::vector<TKeyStroke> keys;
    const char* entry;
    std::vector<std::string> lines;
    std::string clipboardAfter;
    std::string selected;
};

void PrintTo(const MenuActCase& c, std::ostream* out) { *out << c.name; }

class MemoEditMenuAct : public MemoEditMenu, public ::testing::WithParamInterface<MenuActCase> {};

TEST_P(MemoEditMenuAct, EachEntryActsAsItsKey) {
    ShowScore(kDraft);
    Clipboard().SetAsText(GetParam().clipboard);
    PressKeys(top(), GetParam().keys);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    QAction* entry = Entry(menu, GetParam().entry);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    menu->close();
    Application->ProcessMessages();
    EXPECT_EQ(score().Lines.Lines(), GetParam().lines);
    EXPECT_EQ(Clipboard().AsText(), GetParam().clipboardAfter);
    EXPECT_EQ(Selected(), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, MemoEditMenuAct,
    ::testing::Values(
        MenuActCase{"Undo", "", {{Qt::Key_Z, {}, "z"}}, "&Undo", kDraft, "", ""},
        MenuActCase{"Redo", "", {{Qt::Key_Z, {}, "z"}, {Qt::Key_Z, kControl}}, "&Redo", {"zalpha beta gamma", "second"}, "", ""},
        MenuActCase{"Cut", "", {{Qt::Key_End, kShift}}, "Cu&t", {"", "second"}, "alpha beta gamma", ""},
        MenuActCase{"Copy", "", {{Qt::Key_End, kShift}}, "&Copy", kDraft, "alpha beta gamma", "alpha beta gamma"},
        MenuActCase{"Paste", "P", {{Qt::Key_End, kShift}}, "&Paste", {"P", "second"}, "P", ""},
        MenuActCase{"Delete", "", {{Qt::Key_End, kShift}}, "Delete", {"", "second"}, "", ""},
        MenuActCase{"SelectAll", "", {}, "Select All", kDraft, "", "alpha beta gamma\nsecond"}),
    [](const ::testing::TestParamInfo<MenuActCase>& info) { return std::string(info.param.name); });

// The menu key opens the menu too.
TEST_F(MemoEditMenu, TheMenuKeyOpensTheMenu) {
    ShowScore(kDraft);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), area()->mapToGlobal(QPoint()));
    QApplication::sendEvent(area(), &key);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Enabled(menu), "0000001");
    menu->close();
}

// ---------------------------------------------------------------------------------------
// Typed characters and input methods

struct TypedCase {
    const char* name;
    int key;
    const char* text;
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class MemoEditTyped : public MemoEdit, public ::testing::WithParamInterface<TypedCase> {};

// Whatever key gives the text, it goes into the lines as UTF-8, after the notes area's key
// handler has run.
TEST_P(MemoEditTyped, TypedTextGoesInAsUtf8AfterTheKeyHandlers) {
    notes().SetVisible(true);
    Application->ProcessMessages();
    AreaOf(&notes())->setFocus();
    Clipboard().SetAsText("n");
    PressKey(top(), GetParam().key, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(notes().Lines.Text(), std::string("nn") + GetParam().text);
    EXPECT_EQ(score().Lines.Text(), "nn");
    // The score area runs no handler.
    area()->setFocus();
    PressKey(top(), GetParam().key, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(score().Lines.Text(), std::string("nn") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MemoEditTyped,
    ::testing::Values(TypedCase{"Letter", Qt::Key_Q, "q"}, TypedCase{"AccentedLetter", Qt::Key_Eacute, "\u00E9"},
                      TypedCase{"Umlaut", Qt::Key_Udiaeresis, "\u00FC"}, TypedCase{"KeyOfNoKnownKind", Qt::Key_unknown, "\u4E2D"},
                      TypedCase{"KeyWithNoCodeAtAll", 0, "\u20AC"},
                      TypedCase{"CharacterOfTwoUnits", 0, "\U0001D11E"}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST_F(MemoEdit, AnInputMethodComposesAtTheCaretAndWhatItCommitsGoesIn) {
    ShowScore({"a\u00E9b", "next"});
    PressKeys(top(), {{Qt::Key_Right}, {Qt::Key_Right}});
    const QImage before = area()->viewport()->grab().toImage();

    QInputMethodEvent composing(QString::fromUtf8("\u306B\u307B"), {{QInputMethodEvent::Cursor, 1, 1}});
    QApplication::sendEvent(area(), &composing);
    Application->ProcessMessages();
    // Shown, but not yet in the lines.
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"a\u00E9b", "next"}));
    EXPECT_NE(area()->viewport()->grab().toImage(), before);
    // What the input method asks about the caret's line.
    EXPECT_TRUE(Ask(Qt::ImEnabled).toBool());
    EXPECT_EQ(Ask(Qt::ImSurroundingText).toString(), QString::fromUtf8("a\u00E9b"));
    EXPECT_EQ(Ask(Qt::ImCursorPosition).toInt(), 2);
    EXPECT_EQ(Ask(Qt::ImTextBeforeCursor).toString(), QString::fromUtf8("a\u00E9"));
    EXPECT_TRUE(area()->rect().contains(Ask(Qt::ImCursorRectangle).toRect().center()));

    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\u65E5\u672C"));
    QApplication::sendEvent(area(), &commit);
    Application->ProcessMessages();
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"a\u00E9\u65E5\u672Cb", "next"}));
    EXPECT_EQ(score().SelCaret(), (TTextPoint{0, 9}));
    // Nothing is composed any more: the area looks as before, with the text put in.
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"a\u00E9b", "next"}));
    PressKeys(top(), {{Qt::Key_Right}, {Qt::Key_Left}});

    // A commit may replace text before the caret, counted in characters of the line.
    QInputMethodEvent replace;
    replace.setCommitString(QString::fromUtf8("\u00EA"), -1, 1);
    QApplication::sendEvent(area(), &replace);
    Application->ProcessMessages();
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"a\u00EAb", "next"}));
}

// ---------------------------------------------------------------------------------------
// The primary selection

// Offscreen Qt has neither a primary selection nor drag and drop: a test that needs them
// runs itself again on an X server of its own (xvfb-run) with Qt's X11 platform, and its
// outcome there is its outcome here.
enum class TXServer { kHere, kRanThere, kNone };

TXServer NeedAnXServer() {
    if (QGuiApplication::platformName() != "offscreen") return TXServer::kHere;
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) return TXServer::kNone;
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString("--gtest_filter=%1.%2").arg(test.test_suite_name(), test.name());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Qt's X11 platform leaves a buffer of the D-Bus library it talks through, not ours.
    QTemporaryDir suppressions;
    QFile dbus(suppressions.filePath("lsan.supp"));
    if (dbus.open(QIODevice::WriteOnly)) dbus.write("leak:libdbus-1.so\n");
    dbus.close();
    environment.insert("LSAN_OPTIONS", "suppressions=" + dbus.fileName() + ":print_suppressions=0");
    std::string output;
    // Another test may take the same free display at the same moment: then again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("xvfb-run", {"-a", QCoreApplication::applicationFilePath(), filter});
        const bool finished = child.waitForFinished(120000);
        output = child.readAll().toStdString();
        if (finished && output.find("Xvfb failed to start") == std::string::npos) {
            EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << output;
            EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
            return TXServer::kRanThere;
        }
    }
    ADD_FAILURE() << "no X server started: " << output;
    return TXServer::kRanThere;
}

// The primary selection's text is made only when it is asked for, and kept once told to.
TEST(LazyText, MakesItsTextOnlyWhenAskedForAndKeepsItWhenTold) {
    int made = 0;
    bool holds = true;
    QtLazyText text([&] { return holds; }, [&] { ++made; return std::string("abc"); });
    EXPECT_TRUE(text.hasText());
    EXPECT_EQ(made, 0);
    EXPECT_EQ(text.text(), "abc");
    EXPECT_EQ(made, 1);
    // What it was made from changed: nothing is offered.
    holds = false;
    EXPECT_FALSE(text.hasText());
    EXPECT_TRUE(text.formats().isEmpty());
    EXPECT_EQ(text.text(), "");
    // Kept before the change, it holds through it.
    holds = true;
    text.Keep();
    holds = false;
    EXPECT_EQ(text.text(), "abc");
    EXPECT_EQ(made, 2);
    // Another text offered in its place.
    text.Offer([] { return true; }, [] { return std::string("de"); });
    EXPECT_EQ(text.text(), "de");
}

TEST_F(MemoEdit, ASelectionIsThePrimarySelectionAndAMiddleClickPastesIt) {
    switch (NeedAnXServer()) {
        case TXServer::kNone: GTEST_SKIP() << "offscreen Qt has no primary selection, and xvfb-run is missing";
        case TXServer::kRanThere: return;
        case TXServer::kHere: break;
    }
    QClipboard& clipboard = *QApplication::clipboard();
    ASSERT_TRUE(clipboard.supportsSelection());
    ShowScore(kSentences);
    // By mouse: a double click on a word.
    Clicks(area()->viewport(), At(0, "alpha b"), 2);
    EXPECT_EQ(clipboard.text(QClipboard::Selection).toStdString(), "beta");
    // By keys.
    PressKeys(top(), {{Qt::Key_Right, kShift}, {Qt::Key_End, kShift}});
    EXPECT_EQ(clipboard.text(QClipboard::Selection).toStdString(), "beta gamma");
    // Pasted where the middle button is pressed, as an edit to undo; the selection moves
    // nothing, and stays offered when the text changes.
    Click(area()->viewport(), Between(2, "th"), Qt::MiddleButton);
    EXPECT_EQ(score().Lines[2], "thbeta gammaird");
    Click(area()->viewport(), Between(2, ""), Qt::MiddleButton);
    EXPECT_EQ(score().Lines[2], "beta gammathbeta gammaird");
    PressKeys(top(), {{Qt::Key_Z, kControl}, {Qt::Key_Z, kControl}});
    EXPECT_EQ(score().Lines.Lines(), kSentences);
    EXPECT_EQ(clipboard.text(QClipboard::Selection).toStdString(), "beta gamma");
    // The clipboard is not the primary selection.
    EXPECT_EQ(Clipboard().AsText(), "");
}

// ---------------------------------------------------------------------------------------
// Scrolling and moving text with the mouse and keys

std::vector<std::string> NumberedLines(int count) {
    std::vector<std::string> lines;
    for (int line = 0; line < count; ++line) lines.push_back("line " + std::to_string(line));
    return lines;
}

TEST_F(MemoEdit, PageDownAndPageUpMoveByTheRowsShown) {
    ShowScore(NumberedLines(100));
    const int rowHeight = area()->fontMetrics().lineSpacing();
    // The last row shown before: the next page starts after it when the most of it showed.
    const int lastShown = area()->LastPainted().line;
    const int lastShowing = area()->viewport()->height() - (4 + lastShown * rowHeight);
    const int page = 2 * lastShowing >= rowHeight ? lastShown + 1 : lastShown;
    for (int step = 1; step <= 3; ++step) {
        PressKeys(top(), {{Qt::Key_PageDown}});
        EXPECT_EQ(area()->FirstPainted().line, step * page);
        EXPECT_EQ(score().SelCaret().line, step * page);
    }
    PressKeys(top(), {{Qt::Key_PageUp}, {Qt::Key_PageUp}});
    EXPECT_EQ(area()->FirstPainted().line, page);
    EXPECT_EQ(score().SelCaret().line, page);
}

TEST_F(MemoEdit, SelectAllKeepsTheViewWhereItIs) {
    ShowScore(NumberedLines(100));
    area()->verticalScrollBar()->setValue(40);
    Application->ProcessMessages();
    PressKeys(top(), {{Qt::Key_A, kControl}});
    EXPECT_EQ(area()->FirstPainted().line, 40);
    EXPECT_EQ(score().SelAnchor(), (TTextPoint{0, 0}));
    EXPECT_EQ(score().SelCaret(), (TTextPoint{99, 7}));
}

// The mouse held below the area goes on selecting and scrolling until the button is let go.
TEST_F(MemoEdit, DraggingPastTheBottomScrollsOnWhileTheButtonIsHeld) {
    ShowScore(NumberedLines(500));
    QWidget* viewport = area()->viewport();
    const QPoint below(20, viewport->height() + 10);
    window_input::SendMouse(viewport, Between(0, ""), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    window_input::SendMouse(viewport, below, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
    const int first = area()->FirstPainted().line;
    QElapsedTimer waited;
    waited.start();
    while (area()->FirstPainted().line < first + 20 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(area()->FirstPainted().line, first + 20);
    window_input::SendMouse(viewport, below, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    Application->ProcessMessages();
    // The selection runs from the press to the last row shown, and stays once let go.
    const int last = area()->LastPainted().line;
    EXPECT_EQ(score().SelAnchor(), (TTextPoint{0, 0}));
    EXPECT_GE(score().SelCaret().line, last - 1);
    waited.restart();
    while (waited.elapsed() < 300) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(area()->LastPainted().line, last);

    // Above the top it scrolls back (pressed outside the selection, which would drag it).
    Click(viewport, At(2));
    window_input::SendMouse(viewport, At(2), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    window_input::SendMouse(viewport, QPoint(20, -10), Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
    waited.restart();
    while (area()->FirstPainted().line > 0 && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    window_input::SendMouse(viewport, QPoint(20, -10), Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    Application->ProcessMessages();
    EXPECT_EQ(area()->FirstPainted().line, 0);
    EXPECT_EQ(score().SelCaret().line, 0);
}

// A selection dragged to another place of the same area moves there, as one step to undo.
TEST_F(MemoEdit, ASelectionDraggedElsewhereMovesThere) {
    switch (NeedAnXServer()) {
        case TXServer::kNone: GTEST_SKIP() << "offscreen Qt has no drag and drop, and xvfb-run is missing";
        case TXServer::kRanThere: return;
        case TXServer::kHere: break;
    }
    ShowScore(kDraft);
    QWidget* viewport = area()->viewport();
    Clicks(viewport, At(0, "alpha b"), 2);
    ASSERT_EQ(Selected(), "beta");
    // Qt's drag runs a loop of its own: the rest of the drag comes from inside it.
    QTimer dragging;
    QObject::connect(&dragging, &QTimer::timeout, [&] {
        if (!area()->findChild<QDrag*>()) return;
        dragging.stop();
        QCursor::setPos(viewport->mapToGlobal(Between(1, "sec")));
        window_input::SendMouse(viewport, Between(1, "sec"), Qt::LeftButton, Qt::NoButton, QEvent::MouseMove, {}, 20);
        window_input::SendMouse(viewport, Between(1, "sec"), Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, 20);
    });
    dragging.start(10);
    window_input::SendMouse(viewport, At(0, "alpha be"), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    // Qt's drag starts where the pointer stands.
    QCursor::setPos(viewport->mapToGlobal(At(1, "s")));
    window_input::SendMouse(viewport, At(1, "s"), Qt::LeftButton, Qt::NoButton, QEvent::MouseMove, {}, 20);
    Application->ProcessMessages();
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"alpha  gamma", "secbetaond"}));
    EXPECT_EQ(Selected(), "beta");
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(score().Lines.Lines(), kDraft);

    // A press inside the selection let go where it was is a click.
    Clicks(viewport, At(0, "alpha b"), 2);
    Click(viewport, Between(0, "alpha be"));
    EXPECT_EQ(score().SelAnchor(), (TTextPoint{0, 8}));
    EXPECT_EQ(score().SelCaret(), (TTextPoint{0, 8}));
}

// A selection dragged out to another window, as to another program: it goes there as text
// and leaves the area, as one step to undo.
TEST_F(MemoEdit, ASelectionDraggedOutGoesThereAsText) {
    switch (NeedAnXServer()) {
        case TXServer::kNone: GTEST_SKIP() << "offscreen Qt has no drag and drop, and xvfb-run is missing";
        case TXServer::kRanThere: return;
        case TXServer::kHere: break;
    }
    ShowScore(kDraft);
    QLineEdit other;
    other.setGeometry(top()->geometry().left(), top()->frameGeometry().bottom() + 40, 300, 30);
    other.show();
    Application->ProcessMessages();
    QWidget* viewport = area()->viewport();
    Clicks(viewport, At(0, "alpha b"), 2);
    const QPoint target = other.mapToGlobal(other.rect().center());
    QTimer dragging;
    QObject::connect(&dragging, &QTimer::timeout, [&] {
        if (!area()->findChild<QDrag*>()) return;
        dragging.stop();
        QCursor::setPos(target);
        window_input::SendMouse(viewport, viewport->mapFromGlobal(target), Qt::LeftButton, Qt::NoButton, QEvent::MouseMove, {}, 20);
        window_input::SendMouse(viewport, viewport->mapFromGlobal(target), Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, 20);
    });
    dragging.start(10);
    window_input::SendMouse(viewport, At(0, "alpha be"), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QCursor::setPos(viewport->mapToGlobal(At(1, "s")));
    window_input::SendMouse(viewport, At(1, "s"), Qt::LeftButton, Qt::NoButton, QEvent::MouseMove, {}, 20);
    Application->ProcessMessages();
    EXPECT_EQ(other.text(), "beta");
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"alpha  gamma", "second"}));
    PressKeys(top(), {{Qt::Key_Z, kControl}});
    EXPECT_EQ(score().Lines.Lines(), kDraft);
}

}  // namespace
