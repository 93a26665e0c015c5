// The text areas as assistive tools (a screen reader) see them, in the real window (Qt
// offscreen): the accessible text, read in ranges and by characters, words and lines, is the
// memo's lines; the accessible caret and selection follow the user's and move them; edits
// through the editable-text interface reach the lines; edits and moves are announced.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>

#include "platform/qt/qt_memo_accessible.h"
#include "tests/support/window_fixture.h"

void PrintTo(const TTextPoint& place, std::ostream* out) { *out << "line " << place.line << " byte " << place.column; }

namespace {

// What an announcement told: its kind, the offset it names, and the text it carries.
struct TAnnouncement {
    QAccessible::Event type;
    int position;
    QString text;
    QString oldText = {};
    bool operator==(const TAnnouncement&) const = default;
};

void PrintTo(const TAnnouncement& told, std::ostream* out) {
    *out << "event 0x" << std::hex << told.type << std::dec << " at " << told.position << " \""
         << told.oldText.toStdString() << "\" -> \"" << told.text.toStdString() << "\"";
}

std::vector<TAnnouncement> announcements;

void Record(QAccessibleEvent* event) {
    switch (event->type()) {
        case QAccessible::TextInserted: {
            const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            announcements.push_back({event->type(), inserted->changePosition(), inserted->textInserted()});
            break;
        }
        case QAccessible::TextRemoved: {
            const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            announcements.push_back({event->type(), removed->changePosition(), {}, removed->textRemoved()});
            break;
        }
        case QAccessible::TextUpdated: {
            const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            announcements.push_back(
                {event->type(), updated->changePosition(), updated->textInserted(), updated->textRemoved()});
            break;
        }
        case QAccessible::TextCaretMoved:
            announcements.push_back({event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}});
            break;
        case QAccessible::TextSelectionChanged: {
            const auto* selected = static_cast<QAccessibleTextSelectionEvent*>(event);
            announcements.push_back({event->type(), selected->selectionStart(),
                                     QString::number(selected->selectionEnd())});
            break;
        }
        default: break;
    }
}

TAnnouncement CaretAt(int offset) { return {QAccessible::TextCaretMoved, offset, {}}; }

// The text as a reader should get it, worked out apart from the widget: the lines, each
// decoded from UTF-8, joined by line breaks.
QString Joined(const std::vector<std::string>& lines) {
    QString text;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        if (line > 0) text += u'\n';
        text += QString::fromUtf8(lines[line]);
    }
    return text;
}

// The offset of a place of the lines in that text.
int OffsetOf(const std::vector<std::string>& lines, TTextPoint place) {
    int offset = 0;
    for (std::int32_t line = 0; line < place.line; ++line) offset += static_cast<int>(QString::fromUtf8(lines[line]).size()) + 1;
    return offset + static_cast<int>(QString::fromUtf8(lines[place.line].substr(0, place.column)).size());
}

class MemoAccessible : public Window {
protected:
    void SetUp() override {
        Window::SetUp();
        ListenToMemoAnnouncements(Record);
        announcements.clear();
    }
    void TearDown() override {
        EXPECT_EQ(errors, std::vector<std::string>{});
        ListenToMemoAnnouncements(nullptr);
        Window::TearDown();
    }

    TMemo& score() const { return *form->MemoMusicXml; }
    QtMemoArea* area() const { return AreaOf(form->MemoMusicXml); }
    QAccessibleInterface* accessible() const { return QAccessible::queryAccessibleInterface(area()); }
    QAccessibleTextInterface& text() const { return *accessible()->textInterface(); }
    QAccessibleEditableTextInterface& editable() const { return *accessible()->editableTextInterface(); }

    // The score area shown holding the lines, with the keyboard focus, and nothing told yet.
    void ShowScore(const std::vector<std::string>& lines) {
        score().SetVisible(true);
        score().Clear();
        for (const std::string& line : lines) score().Lines.Add(line);
        Application->ProcessMessages();
        ASSERT_NE(area(), nullptr);
        area()->setFocus();
        Application->ProcessMessages();
        ASSERT_NE(accessible(), nullptr);
        ASSERT_NE(accessible()->textInterface(), nullptr);
        announcements.clear();
    }

    // The whole accessible text, its size, and every range of it, against the lines.
    void ExpectTextOf(const std::vector<std::string>& lines) {
        const QString expected = Joined(lines);
        ASSERT_EQ(text().characterCount(), expected.size());
        EXPECT_EQ(text().text(0, text().characterCount()), expected);
        for (int start = 0; start <= expected.size(); ++start) {
            for (int end = start; end <= expected.size(); ++end)
                ASSERT_EQ(text().text(start, end), expected.mid(start, end - start)) << start << " to " << end;
        }
    }

    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& typed = {}) {
        PressKey(top(), key, typed, modifiers);
    }

    int RowY(int row) const { return row * area()->fontMetrics().lineSpacing() + area()->fontMetrics().lineSpacing() / 2 + 2; }
};

TEST_F(MemoAccessible, TheAreaIsAnEditableMultiLineTextAsQtsEditorsAre) {
    ShowScore({"a"});
    EXPECT_EQ(accessible()->role(), QAccessible::EditableText);
    const QAccessible::State state = accessible()->state();
    EXPECT_TRUE(state.multiLine);
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(state.focusable);
    EXPECT_TRUE(state.focused);
    EXPECT_FALSE(state.readOnly);
    EXPECT_NE(accessible()->editableTextInterface(), nullptr);
    // Qt's text editors give no value interface.
    EXPECT_EQ(accessible()->valueInterface(), nullptr);
    EXPECT_EQ(accessible()->text(QAccessible::Value), "a");
}

TEST_F(MemoAccessible, TheTextIsTheLinesJoinedByLineBreaksInUtf16Units) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"", ""},
        {"<note>", "  <pitch>C</pitch>", "</note>"},
        {"abc", ""},
        // Two, three and four bytes a character; the last is two UTF-16 units.
        {"caf\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9d\x84\x9e clef", "\t<x/>"},
        // Control characters, and a byte that starts no UTF-8 character: one unit each.
        {"a\x01\x7f\tb", "\xffz"},
    };
    for (const std::vector<std::string>& lines : cases) {
        SCOPED_TRACE(testing::PrintToString(lines));
        ShowScore(lines);
        ExpectTextOf(lines.empty() ? std::vector<std::string>{""} : lines);
        // An end of -1 reads to the end, as over AT-SPI.
        EXPECT_EQ(text().text(0, -1), Joined(lines));
    }
}

TEST_F(MemoAccessible, AConvertedScoreReadsAsItsLinesInAnyRange) {
    ClickButton("1 1 1 0 Note 1 C3 80 40 0 0 0\n1 1 2 0 Note 1 E\xc3\xa9 80 1 0 0 0\n");
    const std::vector<std::string> lines = score().Lines.Lines();
    ASSERT_GT(lines.size(), 600u);
    const QString expected = Joined(lines);
    ASSERT_EQ(text().characterCount(), expected.size());
    // Ranges across one line break and across many, from everywhere in the score.
    for (int start = 0; start < expected.size(); start += 997) {
        for (const int length : {0, 1, 40, 1000, 20000}) {
            const int end = std::min<int>(start + length, static_cast<int>(expected.size()));
            ASSERT_EQ(text().text(start, end), expected.mid(start, end - start)) << start << " to " << end;
        }
    }
    EXPECT_EQ(text().text(0, -1), expected);
}

struct TBoundaryCase {
    int offset;
    QAccessible::TextBoundaryType type;
    // The stretch at, before and after the offset: its text, start and end.
    QString at;
    int atStart;
    QString before;
    int beforeStart;
    QString after;
    int afterStart;
};

TEST_F(MemoAccessible, CharactersWordsLinesAndParagraphsAroundAnOffset) {
    // Offsets: the lines start at 0, 9, 14 and 15; the clef takes two units, 9 and 10.
    ShowScore({"ab cd, f", "\xf0\x9d\x84\x9e x", "", "e"});
    constexpr auto kChar = QAccessible::CharBoundary;
    constexpr auto kWord = QAccessible::WordBoundary;
    constexpr auto kLine = QAccessible::LineBoundary;
    constexpr auto kParagraph = QAccessible::ParagraphBoundary;
    const QString clef = QString::fromUtf8("\xf0\x9d\x84\x9e");
    const QString none;
    const std::vector<TBoundaryCase> cases = {
        {0, kChar, "a", 0, none, -1, "b", 1},
        {8, kChar, "\n", 8, "f", 7, clef, 9},
        {9, kChar, clef, 9, "\n", 8, " ", 11},
        {10, kChar, clef, 9, "\n", 8, " ", 11},  // inside the character's two units
        {15, kChar, "e", 15, "\n", 14, none, -1},
        {16, kChar, "", 16, "e", 15, none, -1},  // the end of the text
        {1, kWord, "ab", 0, none, -1, " ", 2},
        {4, kWord, "cd", 3, " ", 2, ",", 5},
        {2, kWord, " ", 2, "ab", 0, "cd", 3},
        {7, kWord, "f", 7, " ", 6, "\n", 8},
        {8, kWord, "\n", 8, "f", 7, clef, 9},
        {12, kWord, "x", 12, " ", 11, "\n", 13},
        {3, kLine, "ab cd, f", 0, none, -1, clef + " x", 9},
        {8, kLine, "ab cd, f", 0, none, -1, clef + " x", 9},  // the line's end
        {13, kLine, clef + " x", 9, "ab cd, f", 0, "", 14},
        {14, kLine, "", 14, clef + " x", 9, "e", 15},
        {16, kLine, "e", 15, "", 14, none, -1},
        {11, kParagraph, clef + " x", 9, "ab cd, f", 0, "", 14},
    };
    for (const TBoundaryCase& test : cases) {
        SCOPED_TRACE("offset " + std::to_string(test.offset) + " boundary " + std::to_string(test.type));
        int start = -2, end = -2;
        EXPECT_EQ(text().textAtOffset(test.offset, test.type, &start, &end), test.at);
        EXPECT_EQ(start, test.atStart);
        EXPECT_EQ(end, test.atStart + test.at.size());
        const auto expectedEnd = [](const QString& text, int start) { return start < 0 ? -1 : start + static_cast<int>(text.size()); };
        EXPECT_EQ(text().textBeforeOffset(test.offset, test.type, &start, &end), test.before);
        EXPECT_EQ(start, test.beforeStart);
        EXPECT_EQ(end, expectedEnd(test.before, test.beforeStart));
        EXPECT_EQ(text().textAfterOffset(test.offset, test.type, &start, &end), test.after);
        EXPECT_EQ(start, test.afterStart);
        EXPECT_EQ(end, expectedEnd(test.after, test.afterStart));
    }
}

TEST_F(MemoAccessible, AWrappedLineReadsAsTheRowsItIsShownIn) {
    std::string line;
    for (int word = 0; word < 60; ++word) line += "word" + std::to_string(word) + " ";
    ShowScore({"first", line});
    ASSERT_TRUE(score().WordWrap());
    ASSERT_GT(area()->RowsOf(1), 2);
    // Row after row, from the line's start, they make up the line; each is shorter.
    QString rows;
    int start = 0, end = 0;
    QString row = text().textAtOffset(6, QAccessible::LineBoundary, &start, &end);
    EXPECT_EQ(start, 6);
    for (int count = 0; !row.isEmpty() && count < 100; ++count) {
        EXPECT_LT(row.size(), static_cast<qsizetype>(line.size()));
        EXPECT_EQ(start, 6 + rows.size());
        rows += row;
        row = text().textAfterOffset(start, QAccessible::LineBoundary, &start, &end);
    }
    EXPECT_EQ(rows, QString::fromStdString(line));
}

TEST_F(MemoAccessible, TheAccessibleCaretFollowsKeysAndClicks) {
    const std::vector<std::string> lines = {"d\xc3\xa9j\xc3\xa0", "\xf0\x9d\x84\x9e ab", "xyz"};
    ShowScore(lines);
    struct TStep {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<TStep> steps = {
        {"End", [&] { Press(Qt::Key_End); }},
        {"Right onto the next line", [&] { Press(Qt::Key_Right); }},
        {"Right over a two-unit character", [&] { Press(Qt::Key_Right); }},
        {"Ctrl+End", [&] { Press(Qt::Key_End, kControl); }},
        {"Up", [&] { Press(Qt::Key_Up); }},
        {"Ctrl+Home", [&] { Press(Qt::Key_Home, kControl); }},
        {"a click on the third row", [&] { Click(area()->viewport(), QPoint(1, RowY(2))); }},
        {"a click on the second row", [&] { Click(area()->viewport(), QPoint(1, RowY(1))); }},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        announcements.clear();
        const TTextPoint before = score().SelCaret();
        step.act();
        ASSERT_NE(score().SelCaret(), before);
        const int offset = OffsetOf(lines, score().SelCaret());
        EXPECT_EQ(text().cursorPosition(), offset);
        EXPECT_EQ(announcements, std::vector<TAnnouncement>{CaretAt(offset)});
    }
    // A selection by Shift and the keys is told with the caret at its end.
    announcements.clear();
    Press(Qt::Key_End, kShift);
    int start = 0, end = 0;
    EXPECT_EQ(text().selectionCount(), 1);
    text().selection(0, &start, &end);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 10);
    EXPECT_EQ(announcements, (std::vector<TAnnouncement>{{QAccessible::TextSelectionChanged, 5, "10"}, CaretAt(10)}));
    // Its end too.
    announcements.clear();
    Press(Qt::Key_Left);
    EXPECT_EQ(text().selectionCount(), 0);
    EXPECT_EQ(announcements, (std::vector<TAnnouncement>{{QAccessible::TextSelectionChanged, 5, "5"}, CaretAt(5)}));
}

TEST_F(MemoAccessible, TheCaretAndTheSelectionSetByAReaderAreTheMemos) {
    ShowScore({"d\xc3\xa9j\xc3\xa0", "\xf0\x9d\x84\x9e ab", "xyz"});
    struct TCase {
        int anchor;
        int caret;
        TTextPoint memoAnchor;
        TTextPoint memoCaret;
    };
    const std::vector<TCase> cases = {
        {2, 2, {0, 3}, {0, 3}},
        {5, 5, {1, 0}, {1, 0}},        // after the line break
        {7, 7, {1, 4}, {1, 4}},        // after the two units of a character
        {14, 14, {2, 3}, {2, 3}},      // the end
        {1, 9, {0, 1}, {1, 6}},        // across a line
        {12, 3, {2, 1}, {0, 4}},       // backwards
        {-5, 400, {0, 0}, {2, 3}},     // outside the text: its ends
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::to_string(test.anchor) + " to " + std::to_string(test.caret));
        if (test.anchor == test.caret)
            text().setCursorPosition(test.anchor);
        else
            text().setSelection(0, test.anchor, test.caret);
        EXPECT_EQ(score().SelAnchor(), test.memoAnchor);
        EXPECT_EQ(score().SelCaret(), test.memoCaret);
        EXPECT_EQ(text().selectionCount(), test.anchor == test.caret ? 0 : 1);
    }
    // The selection goes, the caret stays.
    text().setSelection(0, 1, 9);
    text().removeSelection(0);
    EXPECT_EQ(score().SelAnchor(), (TTextPoint{1, 6}));
    EXPECT_EQ(score().SelCaret(), (TTextPoint{1, 6}));
    // Typing goes where a reader put the caret.
    text().setCursorPosition(1);
    Press(Qt::Key_Q, Qt::NoModifier, "q");
    EXPECT_EQ(score().Lines[0], "dq\xc3\xa9j\xc3\xa0");
}

TEST_F(MemoAccessible, EditsOfAReaderReachTheLinesAsTheUsersOwn) {
    ShowScore({"ab", "c\xc3\xa9"});
    int changes = 0;
    score().OnChange = [&](TObject*) { ++changes; };
    editable().insertText(1, QString::fromUtf8("X\nY\xe4\xb8\xad"));
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"aX", "Y\xe4\xb8\xad" "b", "c\xc3\xa9"}));
    EXPECT_EQ(announcements.front(), (TAnnouncement{QAccessible::TextInserted, 1, QString::fromUtf8("X\nY\xe4\xb8\xad")}));
    editable().deleteText(1, 4);
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"a\xe4\xb8\xad" "b", "c\xc3\xa9"}));
    editable().replaceText(2, 5, "Z");
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"a\xe4\xb8\xad" "Z\xc3\xa9"}));
    EXPECT_EQ(changes, 3);
    // The text then is the lines.
    ExpectTextOf(score().Lines.Lines());
}

TEST_F(MemoAccessible, TheUsersEditsAreToldWithTheTextTheyTookAndGave) {
    ShowScore({"ab", "cd"});
    text().setCursorPosition(4);
    announcements.clear();
    struct TCase {
        const char* what;
        std::function<void()> act;
        std::vector<TAnnouncement> told;
    };
    const std::vector<TCase> cases = {
        {"typing", [&] { Press(Qt::Key_X, Qt::NoModifier, "x"); },
         {{QAccessible::TextInserted, 4, "x"}, CaretAt(5)}},
        {"Return", [&] { Press(Qt::Key_Return); }, {{QAccessible::TextInserted, 5, "\n"}, CaretAt(6)}},
        {"Backspace", [&] { Press(Qt::Key_Backspace); }, {{QAccessible::TextRemoved, 5, {}, "\n"}, CaretAt(5)}},
        {"Backspace", [&] { Press(Qt::Key_Backspace); }, {{QAccessible::TextRemoved, 4, {}, "x"}, CaretAt(4)}},
        {"typing over a selection", [&] {
             text().setSelection(0, 1, 4);
             announcements.clear();
             Press(Qt::Key_Y, Qt::NoModifier, "y");
         },
         {{QAccessible::TextUpdated, 1, "y", "b\nc"}, {QAccessible::TextSelectionChanged, 2, "2"}, CaretAt(2)}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.what);
        announcements.clear();
        test.act();
        EXPECT_EQ(announcements, test.told);
    }
    EXPECT_EQ(score().Lines.Lines(), (std::vector<std::string>{"ayd"}));
}

// Where a character is on screen and which is at a point agree, for characters of one and
// two units; a stretch far below is scrolled into view without moving the caret.
TEST_F(MemoAccessible, CharactersAreFoundOnScreenAndScrolledTo) {
    std::vector<std::string> lines = {"ab \xf0\x9d\x84\x9e\xc3\xa9z", "second"};
    for (int line = 0; line < 200; ++line) lines.push_back("line " + std::to_string(line));
    ShowScore(lines);
    for (const int offset : {0, 1, 3, 5, 7, 9, 12}) {
        SCOPED_TRACE(offset);
        const QRect rect = text().characterRect(offset);
        ASSERT_FALSE(rect.isEmpty());
        EXPECT_EQ(text().offsetAtPoint(rect.topLeft() + QPoint(1, rect.height() / 2)), offset);
    }
    // Neither a row out of view nor a point outside the area has a place.
    const int far = OffsetOf(lines, {150, 2});
    EXPECT_TRUE(text().characterRect(far).isEmpty());
    EXPECT_EQ(text().offsetAtPoint(area()->viewport()->mapToGlobal(QPoint(-5, -5))), -1);

    text().scrollToSubstring(far, far + 3);
    Application->ProcessMessages();
    const QRect rect = text().characterRect(far);
    ASSERT_FALSE(rect.isEmpty());
    EXPECT_EQ(text().offsetAtPoint(rect.topLeft() + QPoint(1, rect.height() / 2)), far);
    EXPECT_EQ(score().SelCaret(), TTextPoint{});
}

// Edits and pastes far from the end, in a text of many lines: the offsets of every later
// line move along with them, and a change the area did not make is caught up with.
TEST_F(MemoAccessible, OffsetsStayRightThroughEditsOfManyLines) {
    std::vector<std::string> lines;
    for (int line = 0; line < 3000; ++line) lines.push_back(std::string(line % 7, 'x') + "\xc3\xa9" + std::to_string(line));
    ShowScore(lines);
    std::string pasted;
    for (int line = 0; line < 1000; ++line) pasted += "p\xf0\x9d\x84\x9e" + std::to_string(line) + "\n";
    struct TStep {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<TStep> steps = {
        {"typing", [&] {
             text().setCursorPosition(40);
             Press(Qt::Key_Q, Qt::NoModifier, "q");
         }},
        {"Return", [&] { Press(Qt::Key_Return); }},
        {"Backspace at a line's start", [&] {
             Press(Qt::Key_Backspace);
             Press(Qt::Key_Home);
             Press(Qt::Key_Backspace);
         }},
        {"a paste of many lines", [&] {
             Clipboard().SetAsText(pasted);
             Press(Qt::Key_V, kControl);
         }},
        {"a selection of many lines deleted", [&] {
             text().setSelection(0, 5000, 30000);
             Press(Qt::Key_Delete);
         }},
        {"a line the program adds", [&] {
             score().Lines.Add("added");
             Application->ProcessMessages();
         }},
        {"a reader's edit", [&] { editable().replaceText(100, 20000, "r\nr"); }},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        // Each edit finds the offsets of every line worked out.
        ASSERT_GT(text().characterCount(), 0);
        const std::int64_t stamp = static_cast<std::int64_t>(score().Lines.ChangeStamp());
        step.act();
        ASSERT_NE(static_cast<std::int64_t>(score().Lines.ChangeStamp()), stamp);
        const QString expected = Joined(score().Lines.Lines());
        ASSERT_EQ(text().characterCount(), expected.size());
        for (int start = 0; start < expected.size(); start += 113) {
            for (const int length : {1, 60, 5000}) {
                const int end = std::min<int>(start + length, static_cast<int>(expected.size()));
                ASSERT_EQ(text().text(start, end), expected.mid(start, end - start)) << start << " to " << end;
            }
        }
        const int caret = OffsetOf(score().Lines.Lines(), score().SelCaret());
        EXPECT_EQ(text().cursorPosition(), caret);
    }
}

}  // namespace
