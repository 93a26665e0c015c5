// The real window (Qt offscreen) driven with real mouse and key events through Qt's window
// system layer: start-up, the click that converts, keys, mouse presses, resizing, the menu,
// the standard error report, and the event loop.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "app/unitstaffwright.h"
#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/qt/qt_memo_area.h"
#include "platform/qt/qt_widgetset.h"
#include "tests/support/test_support.h"
#include "tests/support/widgetset_environment.h"
#include "tests/support/window_fixture.h"

namespace {

namespace fs = std::filesystem;

// Three notes in a bar of four beats.
const std::string ThreeNotes =
    "1 1 1 1 Note 1 C3 80 0 1 0 0\n"
    "1 2 1 1 Note 1 E3 80 0 0 2 0\n"
    "1 4 3 121 Note 1 G3 80 0 0 1 60\n";

// The text that the score area's widget gives the user: all of it selected and copied with
// the keys (the score area's keys run no handler of the window). The caret, the selection,
// the focus and the clipboard are put back afterwards.
std::string ShownScore(QWidget* top, TMemo* score) {
    QtMemoArea* area = AreaOf(score);
    if (!area || !area->isVisible()) return "(no widget)";
    const TTextPoint anchor = score->SelAnchor();
    const TTextPoint caret = score->SelCaret();
    const std::string clipboard = Clipboard().AsText();
    QWidget* focused = QApplication::focusWidget();
    area->setFocus();
    PressKey(top, Qt::Key_A, {}, Qt::ControlModifier);
    PressKey(top, Qt::Key_C, {}, Qt::ControlModifier);
    const std::string shown = Clipboard().AsText();
    score->SetSelection(anchor, caret);
    Clipboard().SetAsText(clipboard);
    if (focused) focused->setFocus();
    Application->ProcessMessages();
    return shown;
}

// The MIDI note numbers that the file switches on.
std::set<int> NotesSwitchedOn(const std::string& path) {
    std::set<int> notes;
    for (const std::string& row : MidiCsv(path)) {
        const auto at = row.find("Note_on_c, ");
        if (at == std::string::npos) continue;
        int channel = 0, note = 0, velocity = 0;
        if (std::sscanf(row.c_str() + at + 11, "%d, %d, %d", &channel, &note, &velocity) == 3 && velocity > 0)
            notes.insert(note);
    }
    return notes;
}

// ---------------------------------------------------------------------------------------
// Start-up

TEST_F(Window, OpensShowingOnlyTheButtonAndTheEmptyStatusBar) {
    EXPECT_EQ(top()->windowTitle(), "Staffwright");
    EXPECT_TRUE(top()->isVisible());
    EXPECT_EQ(top()->pos(), QPoint(0, 236));
    EXPECT_TRUE(button()->isVisible());
    EXPECT_EQ(button()->text(), "Save Midi to Desktop (Clipboard-01.mid), (Clipboard-02.mid) etc.)");
    auto* status = qobject_cast<QLabel*>(NativeWidget(*form->StatusBar));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "");
    // Neither text area was ever shown, so neither has a native widget yet.
    EXPECT_EQ(NativeWidget(*form->MemoMusicXml), nullptr);
    EXPECT_EQ(NativeWidget(*form->MemoStaffwright), nullptr);

    const QList<QAction*> bar = qobject_cast<QMainWindow*>(top())->menuBar()->actions();
    ASSERT_EQ(bar.size(), 1);
    EXPECT_EQ(bar[0]->text(), "&File");
    ASSERT_NE(bar[0]->menu(), nullptr);
    const QList<QAction*> entries = bar[0]->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "&Save as MusicXML");
    EXPECT_EQ(entries[1]->text(), "&Exit");
}

TEST_F(Window, FirstLayoutAtTheStoredSize) {
    EXPECT_EQ(client()->size(), QSize(1280, 259));
    EXPECT_EQ(form->ClientWidth(), 1280);
    EXPECT_EQ(form->ClientHeight(), 259);
    EXPECT_EQ(Bounds(form->MemoMusicXml), QRect(1, 1, 1278, 159));
    EXPECT_EQ(Bounds(form->ButtonPaste), QRect(25, 197, 1228, 25));
    EXPECT_EQ(Bounds(form->StatusBar), QRect(0, 244, 1280, 15));
    // The notes area is never moved: it reaches past the right edge.
    EXPECT_EQ(Bounds(form->MemoStaffwright), QRect(1, 128, 1432, 69));
    EXPECT_EQ(button()->geometry(), QRect(25, 197, 1228, 25));
    EXPECT_EQ(NativeWidget(*form->StatusBar)->geometry(), QRect(0, 244, 1280, 15));
}

TEST_F(Window, ApplicationInitializeTakesTheIconFromMainIcon) {
    Application->Initialize();
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
    }
}

// ---------------------------------------------------------------------------------------
// Resizing

struct ResizeCase {
    int clientWidth, clientHeight;
    QRect score, button;
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.clientWidth << " x " << c.clientHeight; }

class WindowResize : public Window, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(WindowResize, HidesTheNotesAreaAndLaysOutTheScoreAndTheButton) {
    const ResizeCase& c = GetParam();
    form->MemoStaffwright->SetVisible(true);
    Application->ProcessMessages();
    ASSERT_TRUE(NativeWidget(*form->MemoStaffwright)->isVisible());

    ResizeClient(c.clientWidth, c.clientHeight);
    EXPECT_FALSE(form->MemoStaffwright->Visible());
    EXPECT_FALSE(NativeWidget(*form->MemoStaffwright)->isVisible());
    EXPECT_EQ(Bounds(form->MemoMusicXml), c.score);
    EXPECT_EQ(Bounds(form->ButtonPaste), c.button);
    EXPECT_EQ(button()->geometry(), c.button);
    EXPECT_EQ(Bounds(form->StatusBar), QRect(0, c.clientHeight - 15, c.clientWidth, 15));
    EXPECT_EQ(Bounds(form->MemoStaffwright), QRect(1, 128, 1432, 69));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowResize,
    ::testing::Values(
        ResizeCase{800, 400, {1, 1, 798, 300}, {25, 338, 748, 25}},
        ResizeCase{1000, 259, {1, 1, 998, 159}, {25, 197, 948, 25}},
        // Below 4 x 25 the score's height would be negative and is taken as 0.
        ResizeCase{600, 90, {1, 1, 598, 0}, {25, 28, 548, 25}},
        // Below 62 the button starts above the client area.
        ResizeCase{600, 50, {1, 1, 598, 0}, {25, -12, 548, 25}},
        // Below 52 the button's width would be negative and is taken as 0.
        ResizeCase{40, 300, {1, 1, 38, 200}, {25, 238, 0, 25}}));

TEST_F(Window, ResizeRunsOnlyWhenTheSizeChanges) {
    form->MemoStaffwright->SetVisible(true);
    ResizeClient(1280, 259);  // the size it already has
    EXPECT_TRUE(form->MemoStaffwright->Visible());
    ResizeClient(1280, 260);
    EXPECT_FALSE(form->MemoStaffwright->Visible());
}

// ---------------------------------------------------------------------------------------
// The click

TEST_F(Window, ClickConvertsTheClipboardIntoTheScoreAndAMidiFileOnTheDesktop) {
    ClickButton(ThreeNotes);
    EXPECT_TRUE(errors.empty());

    EXPECT_EQ(form->StatusBar->SimpleText(), "3 notes were found");
    EXPECT_EQ(qobject_cast<QLabel*>(NativeWidget(*form->StatusBar))->text(), "3 notes were found");

    ASSERT_TRUE(fs::exists(home.OutputPath(1)));
    EXPECT_EQ(NotesSwitchedOn(home.OutputPath(1)), (std::set<int>{60, 64, 67}));

    // The score is in the score area, on screen, and valid MusicXML.
    EXPECT_TRUE(form->MemoMusicXml->Visible());
    EXPECT_TRUE(AreaOf(form->MemoMusicXml)->isVisible());
    ASSERT_GT(form->MemoMusicXml->Lines.Count(), 20);
    EXPECT_EQ(form->MemoMusicXml->Lines[0], R"(<?xml version="1.0" encoding="UTF-8"?>)");
    EXPECT_EQ(ShownScore(top(), form->MemoMusicXml), form->MemoMusicXml->Lines.Text());
    EXPECT_EQ(ValidateScore(form->MemoMusicXml->Lines), "");

    // The notes area took the paste and was hidden again by the conversion.
    EXPECT_FALSE(form->MemoStaffwright->Visible());
    EXPECT_FALSE(AreaOf(form->MemoStaffwright)->isVisible());
    EXPECT_EQ(form->MemoStaffwright->Lines.Text(), ThreeNotes);
}

TEST_F(Window, EachClickTakesTheNextFreeNumberAndReplacesBothTexts) {
    WriteFileBytes(home.OutputPath(1), "taken");
    fs::create_directory(home.OutputPath(3));
    ClickButton(ThreeNotes);
    EXPECT_TRUE(fs::exists(home.OutputPath(2)));
    const std::string firstScore = form->MemoMusicXml->Lines.Text();

    ClickButton("2 1 1 1 Note 1 A3 80 0 1 0 0\n");
    EXPECT_TRUE(fs::exists(home.OutputPath(4)));
    EXPECT_EQ(NotesSwitchedOn(home.OutputPath(4)), (std::set<int>{69}));
    EXPECT_EQ(form->StatusBar->SimpleText(), "1 notes were found");
    EXPECT_EQ(form->MemoStaffwright->Lines.Text(), "2 1 1 1 Note 1 A3 80 0 1 0 0\n");
    EXPECT_NE(form->MemoMusicXml->Lines.Text(), firstScore);
    EXPECT_EQ(ShownScore(top(), form->MemoMusicXml), form->MemoMusicXml->Lines.Text());
    EXPECT_EQ(ReadFileBytes(home.OutputPath(1)), "taken");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Window, ClickWithAnEmptyClipboardConvertsNothing) {
    ClickButton("");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->StatusBar->SimpleText(), "No notes were found");
    EXPECT_EQ(form->MemoStaffwright->Lines.Count(), 0);
    EXPECT_TRUE(NotesSwitchedOn(home.OutputPath(1)).empty());
    EXPECT_EQ(ValidateScore(form->MemoMusicXml->Lines), "");
    EXPECT_TRUE(form->MemoMusicXml->Visible());
    EXPECT_FALSE(form->MemoStaffwright->Visible());
}

TEST_F(Window, TheScoreReachesItsWidgetInOneUpdateNotOnePerLine) {
    ClickButton(ThreeNotes);  // the score area gets its widget
    const QtMemoArea* area = AreaOf(form->MemoMusicXml);
    const std::uint64_t laidOutBefore = area->LayoutsMade();

    std::string notes;
    for (int bar = 1; bar <= 50; ++bar) notes += std::to_string(bar) + " 1 1 1 Note 1 C3 80 0 1 0 0\n";
    ClickButton(notes);
    ASSERT_GT(form->MemoMusicXml->Lines.Count(), 500);
    // The widget takes the new score in once, laying out what it shows (some ten rows) and
    // the last screenful that bounds its scrolling, never a line at a time.
    EXPECT_LE(area->LayoutsMade() - laidOutBefore, 40u);
    EXPECT_EQ(area->FirstPainted(), TRowPlace{});
    EXPECT_EQ(ShownScore(top(), form->MemoMusicXml), form->MemoMusicXml->Lines.Text());
}

// ---------------------------------------------------------------------------------------
// The paste keeps the clipboard's text

// Characters that a text widget takes for its own (block and line separators, frame marks)
// or exports otherwise (a no-break space as a space), inside the numbers of a note line;
// the decoder drops them, so each line is still the note.
struct KeptPasteCase {
    const char* name;
    std::string pasted;
};

void PrintTo(const KeptPasteCase& c, std::ostream* out) { *out << c.name; }

// Lies past step 10,000, so that no MIDI file is written and the saved text stays.
const std::string LateNote = "1000 1 1 1 Note 1 D3 80 0 1 0 0";

// A note, then a long line. The clipboard's text is taken a part (16,384 units) at a time:
// a character of two units stands across the first parts' border, two-byte ones fill the rest.
std::string LongLineAcrossClipboardParts() {
    const std::string note = "1 1 1 1 Note 1 C3 80 0 1 0 0\n";
    std::string text = note + std::string(16384 - 1 - note.size(), 'a') + "\U0001F600";
    for (int i = 0; i < 20000; ++i) text += "\u00E9";
    return text + "\n" + LateNote;
}

class WindowKeptPaste : public Window, public ::testing::WithParamInterface<KeptPasteCase> {};

TEST_P(WindowKeptPaste, TheNotesAreaTheSavedFileAndTheReadBackHoldTheClipboardsText) {
    const std::string& pasted = GetParam().pasted;
    TStrings expected;
    expected.Replace({}, {}, pasted);  // split at CR, LF and CR LF only
    ClickButton(pasted);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->StatusBar->SimpleText(), "2 notes were found");
    EXPECT_EQ(form->MemoStaffwright->Lines.Lines(), expected.Lines());
    EXPECT_EQ(ReadFileBytes(home.OutputPath(1)), expected.Text());
    EXPECT_EQ(ValidateScore(form->MemoMusicXml->Lines), "");
    const std::string score = form->MemoMusicXml->Lines.Text();
    EXPECT_NE(score.find("<step>C</step>"), std::string::npos);
    EXPECT_NE(score.find("<octave>4</octave>"), std::string::npos);

    // Shown, each line is one line of the widget, and showing changes no byte. The user's
    // keys paste the clipboard first: it is empty.
    Clipboard().SetAsText("");
    form->MemoStaffwright->SetVisible(true);
    Application->ProcessMessages();
    QtMemoArea* area = AreaOf(form->MemoStaffwright);
    ASSERT_TRUE(area->isVisible());
    area->setFocus();
    PressKey(top(), Qt::Key_End, {}, Qt::ControlModifier);
    const std::int32_t lastLine = std::max(expected.Count(), 1) - 1;
    const std::size_t lastSize = expected.Count() ? expected.Lines().back().size() : 0;
    EXPECT_EQ(form->MemoStaffwright->SelCaret(), (TTextPoint{lastLine, lastSize}));
    EXPECT_EQ(form->MemoStaffwright->Lines.Lines(), expected.Lines());

    // The user types at the end of the first line (the start of the second, then back one
    // character): only that character is added.
    PressKey(top(), Qt::Key_Home, {}, Qt::ControlModifier);
    for (int row = 0; row < 100 && form->MemoStaffwright->SelCaret().line == 0; ++row) PressKey(top(), Qt::Key_Down);
    PressKey(top(), Qt::Key_Home);
    PressKey(top(), Qt::Key_Left);
    PressKey(top(), Qt::Key_X, "x");
    std::vector<std::string> typed = expected.Lines();
    typed[0] += "x";
    EXPECT_EQ(form->MemoStaffwright->Lines.Lines(), typed);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, WindowKeptPaste,
    ::testing::Values(
        KeptPasteCase{"ParagraphSeparator", "1 1 1 1 Note 1 C3 80 0 1\u2029 0 0\n" + LateNote},
        KeptPasteCase{"LineSeparator", "1 1 1 1 Note 1 C3 80 0 1\u2028 0 0\n" + LateNote},
        KeptPasteCase{"FrameMarks", "1 1 1 1 Note 1 C3 8\uFDD0" "0 0 1\uFDD1 0 0\n" + LateNote},
        KeptPasteCase{"NoBreakSpace", "1 1 1 1 Note 1 C3 8\u00A0" "0 0 1 0 0\n" + LateNote},
        KeptPasteCase{"LongLineAcrossTheClipboardsParts", LongLineAcrossClipboardParts()},
        KeptPasteCase{"AllOfThemWithCrLfAndCr",
                      "\u2029" "1 1 1 1 Note 1 C3 8\u00A0" "0 0 1\u2028 0 0\uFDD0\r\n\uFDD1\r" + LateNote +
                          "\u2029\r\n"}),
    [](const ::testing::TestParamInfo<KeptPasteCase>& info) { return std::string(info.param.name); });

// The whole text copied and pasted back over itself changes no byte, a no-break space
// included; all of it selected and typed over takes the typed lines.
TEST_F(Window, AWholeChangeOfTheWidgetsTextReachesTheLines) {
    form->MemoMusicXml->SetVisible(true);
    Application->ProcessMessages();
    for (const char* line : {"one\u00A0", "two", "three"}) form->MemoMusicXml->Lines.Add(line);
    Application->ProcessMessages();
    const std::vector<std::string> before = form->MemoMusicXml->Lines.Lines();
    AreaOf(form->MemoMusicXml)->setFocus();
    PressKey(top(), Qt::Key_A, {}, Qt::ControlModifier);
    PressKey(top(), Qt::Key_C, {}, Qt::ControlModifier);
    PressKey(top(), Qt::Key_V, {}, Qt::ControlModifier);
    EXPECT_EQ(form->MemoMusicXml->Lines.Lines(), before);

    // In the notes area, whose keys paste the (empty) clipboard first.
    Clipboard().SetAsText("");
    form->MemoStaffwright->SetVisible(true);
    Application->ProcessMessages();
    for (const char* line : {"one\u00A0", "two", "three"}) form->MemoStaffwright->Lines.Add(line);
    Application->ProcessMessages();
    AreaOf(form->MemoStaffwright)->setFocus();
    PressKey(top(), Qt::Key_A, {}, Qt::ControlModifier);
    Type(top(), "four\nfive");
    EXPECT_EQ(form->MemoStaffwright->Lines.Lines(), (std::vector<std::string>{"four", "five"}));
}

std::string FullNoteTable() {
    std::string notes;
    for (int i = 0; i < 10001; ++i) notes += (i ? "\n" : "") + std::string("1 1 1 1 Note 1 C3 80 0 1 0 0");
    return notes;
}

// The paste that the conversion tests model without a window is the window's own: the same
// lines, a last empty one included when the text ends with a line break.
TEST_F(Window, APasteGivesTheLinesThatAMemoWithoutAWidgetGetsFromTheSameText) {
    for (const std::string& pasted : {std::string("a\r\nb"), std::string("a\n"), std::string("a\n\n"),
                                      std::string("\r"), std::string("a\r\r\nb\u2029\n")}) {
        SCOPED_TRACE(testing::PrintToString(pasted));
        TMemo headless;
        headless.SetSelText(pasted);
        ClickButton(pasted);
        EXPECT_EQ(form->MemoStaffwright->Lines.Lines(), headless.Lines.Lines());
    }
}

TEST_F(Window, AtTheFullNoteTableALineBreakAtTheEndConvertsAndAnEmptyLineAfterItDoesNot) {
    ClickButton(FullNoteTable() + "\n");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->StatusBar->SimpleText(), "10001 notes were found");

    ClickButton(FullNoteTable() + "\n\n");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], ERangeError().Message());
    EXPECT_EQ(ReadFileBytes(home.OutputPath(2)), FullNoteTable() + "\n\n");
}

// A paste at the caret goes into the memo's lines, in place of the selection, whether or
// not the widget shows them.
TEST_F(Window, KeysPasteAtTheUsersCaretAndInPlaceOfTheSelection) {
    form->MemoStaffwright->SetVisible(true);
    Application->ProcessMessages();
    form->MemoStaffwright->Lines.Add("one\u00A0two");
    form->MemoStaffwright->Lines.Add("three");
    Application->ProcessMessages();
    // The user selects "two" with the keys, the clipboard empty so that they paste nothing.
    AreaOf(form->MemoStaffwright)->setFocus();
    for (int i = 0; i < 4; ++i) PressKey(top(), Qt::Key_Right);  // after "one" and the no-break space
    for (int i = 0; i < 3; ++i) PressKey(top(), Qt::Key_Right, {}, Qt::ShiftModifier);
    Clipboard().SetAsText("\u2029-");
    PressKey(top(), Qt::Key_Shift);
    // The first paste takes the selection's place, the second goes after it.
    EXPECT_EQ(form->MemoStaffwright->Lines.Lines(),
              (std::vector<std::string>{"one\u00A0\u2029-\u2029-", "three"}));
    EXPECT_EQ(form->MemoStaffwright->SelCaret(), (TTextPoint{0, 13}));
    // The caret the user sees stands there too: typing goes after the pastes.
    Clipboard().SetAsText("");
    PressKey(top(), Qt::Key_X, "x");
    EXPECT_EQ(form->MemoStaffwright->Lines.Lines(),
              (std::vector<std::string>{"one\u00A0\u2029-\u2029-x", "three"}));
}

// ---------------------------------------------------------------------------------------
// Errors at a limit

std::string TooManyNotes() {
    std::string notes;
    for (int i = 0; i < 10002; ++i) notes += "1 1 1 1 Note 1 C3 80 0 1 0 0\n";
    return notes;
}

TEST_F(Window, AnErrorAtALimitIsReportedAndTheWindowStaysUsable) {
    form->StaffwrightError("before the click");
    ClickButton(TooManyNotes());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], ERangeError().Message());

    // What the click did before the error stays.
    EXPECT_EQ(form->StatusBar->SimpleText(), "before the click");
    EXPECT_TRUE(form->MemoStaffwright->Visible());
    EXPECT_TRUE(AreaOf(form->MemoStaffwright)->isVisible());
    EXPECT_EQ(form->MemoStaffwright->Lines.Count(), 10003);  // the last line break leaves an empty line
    EXPECT_EQ(form->MemoMusicXml->Lines[0], R"(<?xml version="1.0" encoding="UTF-8"?>)");
    EXPECT_EQ(ShownScore(top(), form->MemoMusicXml), form->MemoMusicXml->Lines.Text());
    EXPECT_EQ(ReadFileBytes(home.OutputPath(1)), TooManyNotes());

    ClickButton(ThreeNotes);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(form->StatusBar->SimpleText(), "3 notes were found");
    EXPECT_EQ(NotesSwitchedOn(home.OutputPath(2)), (std::set<int>{60, 64, 67}));
    EXPECT_FALSE(form->MemoStaffwright->Visible());
}

// Presses one of the standard error report's two buttons as soon as the box is up.
void AnswerErrorReport(const char* choice, QString* shownText) {
    QTimer::singleShot(0, [choice, shownText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        *shownText = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == choice) b->click();
    });
}

TEST_F(Window, TheStandardErrorReportShowsTheErrorAndTheUserCanGoOn) {
    Application->OnException = nullptr;
    QString shown;
    AnswerErrorReport(ErrorReportGoOn, &shown);
    ClickButton(TooManyNotes());
    EXPECT_EQ(shown.toStdString(), ERangeError().Message());
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(top()->isVisible());

    ClickButton(ThreeNotes);
    EXPECT_EQ(form->StatusBar->SimpleText(), "3 notes were found");
}

TEST_F(Window, TheStandardErrorReportCanEndTheProgram) {
    // Run apart, in a fresh run of this program: ending the program is for good, and a
    // forked copy of a running Qt would lack its painting threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Application->OnException = nullptr;
            QString shown;
            AnswerErrorReport(ErrorReportEnd, &shown);
            ClickButton(TooManyNotes());
            Application->Run();  // returns at once: the application has ended
            // Straight out, without tearing down Qt from the exit handlers.
            std::_Exit(Application->Terminated() && shown.toStdString() == ERangeError().Message() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

// ---------------------------------------------------------------------------------------
// Keys

TEST_F(Window, AKeyBeforeTheFirstClickShowsTheScoreAreaWithTheClipboardTwice) {
    Clipboard().SetAsText("abc");
    PressKey(top(), Qt::Key_A, "a");
    EXPECT_TRUE(form->MemoMusicXml->Visible());
    EXPECT_EQ(form->MemoMusicXml->Lines.Text(), "abcabc");
    EXPECT_EQ(ShownScore(top(), form->MemoMusicXml), "abcabc");
    // The notes area was never shown: it has no native widget and takes no paste.
    EXPECT_EQ(NativeWidget(*form->MemoStaffwright), nullptr);
    EXPECT_EQ(form->MemoStaffwright->Lines.Count(), 0);
}

TEST_F(Window, AKeyAfterAConversionPastesTwiceAtTheCaretOfBothAreas) {
    ClickButton(ThreeNotes);
    const std::string score = form->MemoMusicXml->Lines.Text();
    Clipboard().SetAsText("XY");
    PressKey(top(), Qt::Key_B, "b");
    // The score's caret stands at its start; the notes' caret after the text pasted there.
    EXPECT_EQ(form->MemoMusicXml->Lines.Text(), "XYXY" + score);
    EXPECT_EQ(form->MemoStaffwright->Lines.Text(), ThreeNotes + "XYXY");
    EXPECT_FALSE(form->MemoStaffwright->Visible());
    EXPECT_TRUE(errors.empty());
}

struct KeyCase {
    const char* name;
    int key;
    bool hides;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class WindowKeys : public Window, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(WindowKeys, PasteAndOnlyForwardDeleteHidesBothAreas) {
    ClickButton(ThreeNotes);
    Clipboard().SetAsText("K");
    PressKey(top(), GetParam().key);
    EXPECT_EQ(form->MemoMusicXml->Lines[0].substr(0, 2), "KK");
    EXPECT_EQ(form->MemoStaffwright->Visible(), false);
    EXPECT_EQ(form->MemoMusicXml->Visible(), !GetParam().hides);
    EXPECT_EQ(AreaOf(form->MemoMusicXml)->isVisible(), !GetParam().hides);

    // Nothing was emptied: the next key shows the score again with two more pastes.
    PressKey(top(), Qt::Key_Shift);
    EXPECT_TRUE(form->MemoMusicXml->Visible());
    EXPECT_EQ(form->MemoMusicXml->Lines[0].substr(0, 5), "KKKK<");
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowKeys,
                         ::testing::Values(KeyCase{"ForwardDelete", Qt::Key_Delete, true},
                                           KeyCase{"Backspace", Qt::Key_Backspace, false},
                                           KeyCase{"Letter", Qt::Key_Q, false},
                                           KeyCase{"Escape", Qt::Key_Escape, false}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(Window, KeysInTheNotesAreaRunTheHandlerButKeysInTheScoreAreaDoNot) {
    form->MemoStaffwright->SetVisible(true);
    Application->ProcessMessages();
    AreaOf(form->MemoStaffwright)->setFocus();
    Clipboard().SetAsText("n");
    PressKey(top(), Qt::Key_A, "a");
    // Four pastes, then the area handles the key itself and types it.
    EXPECT_EQ(form->MemoStaffwright->Lines.Text(), "nna");
    EXPECT_EQ(form->MemoMusicXml->Lines.Text(), "nn");

    // The score's caret stands after its pastes.
    AreaOf(form->MemoMusicXml)->setFocus();
    PressKey(top(), Qt::Key_Z, "z");
    EXPECT_EQ(form->MemoMusicXml->Lines.Text(), "nnz");
    EXPECT_EQ(form->MemoStaffwright->Lines.Text(), "nna");
}

// ---------------------------------------------------------------------------------------
// Mouse and menu

TEST_F(Window, APressOnTheBareSurfaceHidesBothAreasAndKeepsTheirText) {
    ClickButton(ThreeNotes);
    form->MemoStaffwright->SetVisible(true);
    Application->ProcessMessages();

    // On a control: the window's handler does not run.
    Click(NativeWidget(*form->StatusBar));
    Click(NativeWidget(*form->MemoMusicXml));
    EXPECT_TRUE(form->MemoMusicXml->Visible());
    EXPECT_TRUE(form->MemoStaffwright->Visible());

    // Between the score area (bottom edge 160) and the button (top 197), left of the notes.
    Click(client(), QPoint(0, 100), Qt::RightButton);
    EXPECT_FALSE(form->MemoMusicXml->Visible());
    EXPECT_FALSE(form->MemoStaffwright->Visible());
    EXPECT_FALSE(AreaOf(form->MemoMusicXml)->isVisible());
    EXPECT_EQ(form->MemoStaffwright->Lines.Text(), ThreeNotes);
    EXPECT_GT(form->MemoMusicXml->Lines.Count(), 20);
}

TEST_F(Window, TheMenuEntriesDoNothing) {
    ClickButton(ThreeNotes);
    const std::string score = form->MemoMusicXml->Lines.Text();
    for (QAction* entry : qobject_cast<QMainWindow*>(top())->menuBar()->actions()[0]->menu()->actions()) {
        SCOPED_TRACE(entry->text().toStdString());
        entry->trigger();
        Application->ProcessMessages();
        EXPECT_TRUE(top()->isVisible());
        EXPECT_EQ(form->MemoMusicXml->Lines.Text(), score);
        EXPECT_TRUE(form->MemoMusicXml->Visible());
    }
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(errors.empty());
}

// ---------------------------------------------------------------------------------------
// The event loop

TEST(ApplicationRun, ShowsTheMainWindowAndEndsWhenItIsClosed) {
    TempHome home;
    RequireDerivedFormResource = true;
    Application->CreateForm(FormStaffwright);
    QRect scoreAtStart;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = NativeWidget(*FormStaffwright)->isVisible();
        scoreAtStart = Bounds(FormStaffwright->MemoMusicXml);
        NativeWidget(*FormStaffwright)->close();
    });
    Application->Run();
    EXPECT_TRUE(shown);
    EXPECT_EQ(scoreAtStart, QRect(1, 1, 1278, 159));
    EXPECT_FALSE(FormStaffwright->Visible());
    delete FormStaffwright;
    FormStaffwright = nullptr;
    RequireDerivedFormResource = false;
}

}  // namespace
