// The undo history of a text area, driven as the widget drives it: the user's edits are
// SetSelText calls inside a TUserEdit, with no display. The expected steps and carets are
// those of Qt's own plain text editor for the same keys.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/memo_history.h"

// Places read as line:column in a failure.
void PrintTo(const TTextPoint& place, std::ostream* out) { *out << place.line << ':' << place.column; }

namespace {

using TAction = std::function<void(TMemo&)>;
using TLines = std::vector<std::string>;

// The anchor is the fixed end and the caret the moving one, so an anchor after the caret makes a
// selection made backwards.
TAction Select(TTextPoint anchor, TTextPoint caret) {
    return [=](TMemo& memo) { memo.SetSelection(anchor, caret); };
}
// Collapses the selection to one point, as a click does.
TAction Caret(TTextPoint caret) { return Select(caret, caret); }

// A typed text (a key's text, or Return as "\n").
TAction Type(std::string text) {
    // The text is captured by copy, so the action can sit in a case table and run later; the
    // TUserEdit lives only while SetSelText runs and marks it as typing.
    return [=](TMemo& memo) {
        TMemo::TUserEdit edit(memo, TMemo::TEditKind::kTyping);
        memo.SetSelText(text);
    };
}

// A paste, a drop or a cut (with ""), in place of the selection.
TAction Paste(std::string text) {
    // With no kind given, the edit forms a step that joins neither typing nor another paste, as
    // the cases below show.
    return [=](TMemo& memo) {
        TMemo::TUserEdit edit(memo);
        memo.SetSelText(text);
    };
}

// Backspace and Delete as the widget does them: the selection, or else the byte (or line
// end) before or after the caret.
TAction EraseKey(bool forward) {
    return [=](TMemo& memo) {
        TTextPoint anchor = memo.SelAnchor();
        const TTextPoint caret = memo.SelCaret();
        if (anchor == caret) {
            // Lines is indexed only when it holds lines; in an empty memo the length is 0, so
            // Delete at {0, 0} selects up to {1, 0} and Backspace leaves the selection empty.
            const std::size_t length = memo.Lines.Count() == 0 ? 0 : memo.Lines[caret.line].size();
            // The selection grows by one byte, so a multibyte character takes several presses; at
            // a line's end Delete reaches the next line's start and takes the line end.
            if (forward)
                anchor = caret.column < length ? TTextPoint{caret.line, caret.column + 1} : TTextPoint{caret.line + 1, 0};
            else if (caret.column > 0)
                anchor = {caret.line, caret.column - 1};
            else if (caret.line > 0)
                anchor = {caret.line - 1, memo.Lines[caret.line - 1].size()};
            // The selection is set before the TUserEdit exists, so only SetSelText falls inside
            // the user's edit; an existing selection is erased as it stands.
            memo.SetSelection(anchor, caret);
        }
        TMemo::TUserEdit edit(memo, TMemo::TEditKind::kTyping);
        memo.SetSelText("");
    };
}
// Each is built once and then runs the same erase on whatever memo it gets.
const TAction Backspace = EraseKey(false);
const TAction Delete = EraseKey(true);

// Actions within one user's action, as a move by drag and drop is a cut and a paste.
TAction Together(std::vector<TAction> actions) {
    // The outer TUserEdit groups every inner action, their own TUserEdits included, into one step,
    // as the move cases show.
    return [=](TMemo& memo) {
        TMemo::TUserEdit edit(memo);
        for (const TAction& action : actions) action(memo);
    };
}

// Runs outside any TUserEdit, as the widget's undo and redo keys do.
const TAction Undo = [](TMemo& memo) { memo.Undo(); };
const TAction Redo = [](TMemo& memo) { memo.Redo(); };

// The memo holds lines, put in by the program, with the caret at its end.
void Fill(TMemo& memo, const TLines& lines) {
    for (const std::string& line : lines) memo.Lines.Add(line);
    // The caret goes to the end of the last line, e.g. {1, 2} for {"ab", "cd"}; with no lines it
    // is the default point, and Lines is never indexed.
    const TTextPoint end = lines.empty() ? TTextPoint{} : TTextPoint{memo.Lines.Count() - 1, lines.back().size()};
    memo.SetSelection(end, end);
}

// Each case starts from a fresh memo filled with before, runs the actions in order, then checks
// lines, caret, that nothing is selected, and both undo and redo.
struct TEditCase {
    const char* name;
    TLines before;
    std::vector<TAction> actions;
    TLines after;
    TTextPoint caret;
    bool canUndo;
    bool canRedo;
};

TEST(MemoHistory, EditSequencesLeaveTheLinesAndCaretOfQtsEditor) {
    // Consecutive typing at the caret joins into one step, while Return, a move of the caret
    // elsewhere, each paste and an erase crossing a line end start new ones. An undo leaves the
    // caret at the end of the text it puts back, e.g. {0, 2} after undoing two Deletes from {0,
    // 0}. A redo leaves it at the end of the text it puts in.
    const TEditCase cases[] = {
        {"typed characters are one step", {}, {Type("a"), Type("b"), Type("c"), Undo}, {}, {0, 0}, false, true},
        {"redo types them again", {}, {Type("a"), Type("bc"), Undo, Redo}, {"abc"}, {0, 3}, true, false},
        {"typing into a line", {"xy"}, {Caret({0, 1}), Type("a"), Type("b"), Undo}, {"xy"}, {0, 1}, false, true},
        {"Return is a step of its own", {}, {Type("a"), Type("b"), Type("\n"), Type("c"), Type("d"), Undo},
         {"ab", ""}, {1, 0}, true, true},
        {"Return undone", {}, {Type("ab"), Type("\n"), Type("cd"), Undo, Undo}, {"ab"}, {0, 2}, true, true},
        {"Return typed undone to the start", {}, {Type("ab"), Type("\n"), Type("cd"), Undo, Undo, Undo},
         {}, {0, 0}, false, true},
        {"typing elsewhere starts a step", {"abcdef"}, {Type("x"), Type("y"), Caret({0, 7}), Type("z"), Undo},
         {"abcdefxy"}, {0, 7}, true, true},
        {"typing on where the caret came back joins", {"abc"}, {Type("d"), Caret({0, 0}), Caret({0, 4}), Type("e"), Undo},
         {"abc"}, {0, 3}, false, true},
        {"Backspaces are one step", {"abcdef"}, {Backspace, Backspace, Undo}, {"abcdef"}, {0, 6}, false, true},
        {"Backspace redone", {"abcdef"}, {Backspace, Backspace, Undo, Redo}, {"abcd"}, {0, 4}, true, false},
        {"Deletes are one step", {"abcdef"}, {Caret({0, 0}), Delete, Delete, Undo}, {"abcdef"}, {0, 2}, false, true},
        {"Delete then Backspace at its place", {"abcdef"}, {Caret({0, 4}), Delete, Backspace, Undo},
         {"abcdef"}, {0, 5}, false, true},
        {"Backspace over a line end stands alone", {"ab", "cd"}, {Backspace, Backspace, Backspace, Backspace, Undo},
         {"ab"}, {0, 2}, true, true},
        {"the line end is put back next", {"ab", "cd"}, {Backspace, Backspace, Backspace, Backspace, Undo, Undo},
         {"ab", ""}, {1, 0}, true, true},
        {"then what was before it", {"ab", "cd"}, {Backspace, Backspace, Backspace, Backspace, Undo, Undo, Undo},
         {"ab", "cd"}, {1, 2}, false, true},
        {"Delete over a line end stands alone", {"ab", "cd"}, {Caret({0, 1}), Delete, Delete, Delete, Undo},
         {"acd"}, {0, 2}, true, true},
        {"typing after Backspace is a new step", {"abcdef"}, {Type("x"), Type("y"), Backspace, Type("z"), Undo},
         {"abcdefx"}, {0, 7}, true, true},
        {"Backspace after typing is a new step", {"abcdef"}, {Type("x"), Type("y"), Backspace, Type("z"), Undo, Undo},
         {"abcdefxy"}, {0, 8}, true, true},
        {"typing over a selection is one step with what follows", {"hello world"},
         {Select({0, 6}, {0, 11}), Type("t"), Type("h"), Type("ere"), Undo}, {"hello world"}, {0, 11}, false, true},
        {"typing over a selection redone", {"hello world"},
         {Select({0, 6}, {0, 11}), Type("t"), Type("here"), Undo, Redo}, {"hello there"}, {0, 11}, true, false},
        {"Backspace after typing over a selection", {"hello world"},
         {Select({0, 6}, {0, 11}), Type("t"), Type("o"), Backspace, Undo}, {"hello to"}, {0, 8}, true, true},
        {"a selection made backwards", {" two"}, {Select({0, 4}, {0, 1}), Paste("ZZ"), Undo}, {" two"}, {0, 4}, false, true},
        {"a selection made backwards, redone", {" two"}, {Select({0, 4}, {0, 1}), Paste("ZZ"), Undo, Redo},
         {" ZZ"}, {0, 3}, true, false},
        {"a paste of lines", {"abc"}, {Paste("12\n34")}, {"abc12", "34"}, {1, 2}, true, false},
        {"typing after a paste is a step", {"abc"}, {Paste("12\n34"), Type("x"), Undo}, {"abc12", "34"}, {1, 2}, true, true},
        {"a paste of lines undone", {"abc"}, {Paste("12\n34"), Type("x"), Undo, Undo}, {"abc"}, {0, 3}, false, true},
        {"a paste of lines redone", {"abc"}, {Paste("12\n34"), Type("x"), Undo, Undo, Redo},
         {"abc12", "34"}, {1, 2}, true, true},
        {"CR LF and CR in a paste", {"ab"}, {Caret({0, 1}), Paste("1\r\n2\r3"), Undo, Redo}, {"a1", "2", "3b"}, {2, 1}, true, false},
        {"CR LF and CR undone", {"ab"}, {Caret({0, 1}), Paste("1\r\n2\r3"), Undo}, {"ab"}, {0, 1}, false, true},
        {"a paste ending in a line end", {"ab"}, {Paste("x\n"), Undo, Redo}, {"abx", ""}, {1, 0}, true, false},
        {"a cut across lines", {"one", "two", "three"}, {Select({0, 1}, {2, 2}), Paste("")}, {"oree"}, {0, 1}, true, false},
        {"a cut across lines undone", {"one", "two", "three"}, {Select({0, 1}, {2, 2}), Paste(""), Undo},
         {"one", "two", "three"}, {2, 2}, false, true},
        {"a cut of everything undone", {"one", "two"}, {Select({0, 0}, {1, 3}), Paste(""), Undo},
         {"one", "two"}, {1, 3}, false, true},
        {"a cut of everything redone", {"one", "two"}, {Select({0, 0}, {1, 3}), Paste(""), Undo, Redo},
         {}, {0, 0}, true, false},
        {"pastes join no typing", {}, {Type("a"), Paste("b"), Type("c"), Undo}, {"ab"}, {0, 2}, true, true},
        {"pastes join no typing, undone", {}, {Type("a"), Paste("b"), Type("c"), Undo, Undo}, {"a"}, {0, 1}, true, true},
        {"pastes join each other not", {}, {Paste("a"), Paste("b"), Undo}, {"a"}, {0, 1}, true, true},
        {"typing after an undo joins no step before", {"x"}, {Type("ab"), Type("\n"), Undo, Type("c"), Undo},
         {"xab"}, {0, 3}, true, true},
        {"a new edit drops the steps undone", {}, {Type("a"), Paste("b"), Undo, Type("c")}, {"ac"}, {0, 2}, true, false},
        {"redo after a new edit does nothing", {}, {Type("a"), Paste("b"), Undo, Type("c"), Redo}, {"ac"}, {0, 2}, true, false},
        {"the steps before a new edit stay", {}, {Type("a"), Paste("b"), Undo, Paste("c"), Undo, Undo},
         {}, {0, 0}, false, true},
        {"a move is one step", {"abc def"}, {Together({Select({0, 0}, {0, 3}), Paste(""), Caret({0, 4}), Paste("abc")}), Undo},
         {"abc def"}, {0, 3}, false, true},
        {"a move redone", {"abc def"}, {Together({Select({0, 0}, {0, 3}), Paste(""), Caret({0, 4}), Paste("abc")}), Undo, Redo},
         {" defabc"}, {0, 7}, true, false},
        {"a move across lines", {"ab", "cd"}, {Together({Select({0, 1}, {1, 1}), Paste(""), Caret({0, 0}), Paste("b\nc")}), Undo, Redo, Undo},
         {"ab", "cd"}, {1, 1}, false, true},
        {"the edit after an action is a step", {"abc"}, {Together({Paste("x"), Paste("y")}), Paste("z"), Undo},
         {"abcxy"}, {0, 5}, true, true},
        {"typing joins no action", {}, {Together({Type("a"), Type("b")}), Type("c"), Undo}, {"ab"}, {0, 2}, true, true},
        {"an undo within an action ends its step", {}, {Paste("a"), Together({Paste("x"), Undo, Paste("y")}), Undo},
         {"a"}, {0, 1}, true, true},
        {"undo with no step does nothing", {"x"}, {Undo, Redo}, {"x"}, {0, 1}, false, false},
        {"undo past the first step does nothing", {"x"}, {Type("y"), Undo, Undo}, {"x"}, {0, 1}, false, true},
        {"a selection beyond the text is its end", {"ab"}, {Select({5, 9}, {7, 1}), Paste("c"), Undo, Redo},
         {"abc"}, {0, 3}, true, false},
        {"a selection before the text is its start", {"ab"}, {Select({-3, 9}, {-1, 1}), Paste("c"), Undo},
         {"ab"}, {0, 0}, false, true},
        {"a column beyond its line is the line's end", {"ab", "cd"}, {Select({0, 9}, {1, 1}), Paste(""), Undo, Redo},
         {"abd"}, {0, 2}, true, false},
        {"non-ASCII typing, byte by byte places", {"é"}, {Type("ü"), Type("中"), Undo, Redo}, {"éü中"}, {0, 7}, true, false},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMemo memo;
        Fill(memo, c.before);
        for (const TAction& action : c.actions) action(memo);
        // The lines compare as a whole vector, so an emptied memo must hold no lines at all, not
        // one empty line.
        EXPECT_EQ(memo.Lines.Lines(), c.after);
        EXPECT_EQ(memo.SelCaret(), c.caret);
        EXPECT_EQ(memo.SelAnchor(), c.caret) << "nothing selected";
        EXPECT_EQ(memo.CanUndo(), c.canUndo);
        EXPECT_EQ(memo.CanRedo(), c.canRedo);
    }
}

// What the program does to the text, not through the user's editing.
struct TProgramChange {
    const char* name;
    std::function<void(TMemo&)> change;
    TLines after;
};

TEST(MemoHistory, ProgramChangesEmptyTheHistory) {
    const TProgramChange changes[] = {
        {"Clear", [](TMemo& memo) { memo.Clear(); }, {}},
        {"Lines.Add", [](TMemo& memo) { memo.Lines.Add("x"); }, {"abcd", "x"}},
        {"Lines.SetText", [](TMemo& memo) { memo.Lines.SetText("p\nq"); }, {"p", "q"}},
        {"Lines.Clear", [](TMemo& memo) { memo.Lines.Clear(); }, {}},
        {"Lines.Replace", [](TMemo& memo) { memo.Lines.Replace({0, 0}, {0, 1}, "z"); }, {"zbcd"}},
        {"a SetSelText of the program", [](TMemo& memo) { memo.SetSelText("p"); }, {"abcdp"}},
        {"a SetSelText of the program in place of a selection",
         [](TMemo& memo) {
             memo.SetSelection({0, 0}, {0, 2});
             memo.SetSelText("");
         },
         {"cd"}},
    };
    for (const TProgramChange& c : changes) {
        SCOPED_TRACE(c.name);
        TMemo memo;
        Fill(memo, {"ab"});
        // One typed step and two pastes, with the last undone, so undo and redo are both possible
        // before the change.
        Type("c")(memo);
        Paste("d")(memo);
        Paste("e")(memo);
        Undo(memo);
        ASSERT_TRUE(memo.CanUndo());
        ASSERT_TRUE(memo.CanRedo());

        // The change runs outside any TUserEdit; even SetSelText counts as the program's there.
        c.change(memo);
        EXPECT_FALSE(memo.CanUndo());
        EXPECT_FALSE(memo.CanRedo());
        // With no history left, these calls must leave the program's text as it is.
        memo.Undo();
        memo.Redo();
        EXPECT_EQ(memo.Lines.Lines(), c.after) << "undo and redo change nothing";

        // The user's next edit is the first step: undo goes back to the program's text.
        memo.SetSelection({}, {});
        Type("u")(memo);
        // Only the typed "u" is kept, one byte.
        EXPECT_EQ(memo.UndoKeptBytes(), 1u) << "the old steps are gone";
        Undo(memo);
        EXPECT_EQ(memo.Lines.Lines(), c.after);
        EXPECT_FALSE(memo.CanUndo());
    }
}

// Both Clear and the program's SetSelText release the kept text of the earlier paste.
TEST(MemoHistory, ClearAndTheProgramsSetSelTextGiveTheStepsMemoryBack) {
    TMemo memo;
    Paste("some text")(memo);
    memo.Clear();
    EXPECT_EQ(memo.UndoKeptBytes(), 0u);
    Paste("some text")(memo);
    memo.SetSelText("more");
    EXPECT_EQ(memo.UndoKeptBytes(), 0u);
}

TEST(MemoHistory, UndoAndRedoRunOnChangeWithTheTextAlreadyChanged) {
    TMemo memo;
    std::vector<std::string> seen;
    // The handler reads the text when it is called, so each entry shows the text after the change.
    memo.OnChange = [&](TObject*) { seen.push_back(memo.Lines.Text()); };
    Type("ab")(memo);
    Paste("\ncd")(memo);
    seen.clear();
    memo.Undo();
    memo.Undo();
    memo.Undo();  // nothing left: no change
    memo.Redo();
    memo.Redo();
    memo.Redo();  // nothing left: no change
    // Undoing the paste gives "ab" and undoing the typing gives ""; the redos bring them back in
    // order, and the calls with nothing left add no entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"ab", "", "ab", "ab\ncd"}));
    EXPECT_TRUE(memo.CanUndo()) << "undo and redo keep the history";
}

TEST(MemoHistory, AStepKeepsOnlyTheTextItReplacedAndPutIn) {
    TMemo memo;
    // With a million lines, a copy of the whole text would show in UndoKeptBytes; the two typed
    // bytes join one step and count 2.
    constexpr std::int32_t kLines = 1'000'000;
    for (std::int32_t i = 0; i < kLines; ++i) memo.Lines.Add("line of a huge score");
    memo.SetSelection({kLines / 2, 4}, {kLines / 2, 4});
    Type("x")(memo);
    Type("y")(memo);
    EXPECT_EQ(memo.UndoKeptBytes(), 2u);

    // A whole line cut: its text and one line end.
    memo.SetSelection({kLines - 2, 20}, {kLines - 1, 20});
    Paste("")(memo);
    // The cut keeps the last line's 20 bytes and one line end, 21 bytes, next to the earlier 2.
    EXPECT_EQ(memo.UndoKeptBytes(), 2u + 21u);
    Undo(memo);
    Undo(memo);
    EXPECT_EQ(memo.Lines.Count(), kLines);
    EXPECT_EQ(memo.Lines[kLines / 2], "line of a huge score");
    EXPECT_EQ(memo.Lines[kLines - 1], "line of a huge score");
    EXPECT_EQ(memo.UndoKeptBytes(), 2u + 21u) << "undone steps stay for redo";
}

// The history alone, with a small bound on the text it keeps.
TEST(MemoHistory, OldestStepsGoWhenTheHistoryKeepsTooMuch) {
    TStrings lines;
    // The history runs on a bare TStrings, with a bound of 10 bytes on kept text; Edit returns the
    // end of the text it put in, which becomes the next place.
    TMemoHistory history(lines, 10);
    TTextPoint end = history.Edit({}, {}, "1234", TMemoEditKind::kOther);
    end = history.Edit(end, end, "5678", TMemoEditKind::kOther);
    EXPECT_EQ(history.KeptBytes(), 8u);
    end = history.Edit(end, end, "90", TMemoEditKind::kOther);
    EXPECT_EQ(history.KeptBytes(), 10u) << "at the bound: all kept";
    // 4 + 4 + 2 = 10 fits the bound; one more byte gives 11, so the oldest step "1234" goes,
    // leaving 4 + 2 + 1 = 7.
    end = history.Edit(end, end, "a", TMemoEditKind::kOther);
    EXPECT_EQ(history.KeptBytes(), 7u) << "the oldest went";
    history.Undo();
    history.Undo();
    history.Undo();
    // Three undos take back "a", "90" and "5678"; the dropped first step cannot be undone, so
    // "1234" stays.
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(lines.Lines(), TLines{"1234"});

    // A step larger than the bound alone is kept, and the rest go.
    history.Redo();
    EXPECT_EQ(history.KeptBytes(), 7u);
    history.Edit({}, {0, 8}, "a longer text than ten", TMemoEditKind::kOther);
    EXPECT_EQ(history.KeptBytes(), 8u + 22u);
    EXPECT_TRUE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo()) << "the steps undone went with the new edit";
    // Undo returns the caret it leaves, the end of the restored eight bytes.
    EXPECT_EQ(history.Undo(), (TTextPoint{0, 8}));
    EXPECT_EQ(lines.Lines(), TLines{"12345678"});
    EXPECT_FALSE(history.CanUndo());
}

TEST(MemoHistory, TypingJoinsWithinTheBoundToo) {
    TStrings lines;
    // With a bound of 4, six typed bytes at the running end still join into one 6-byte step, and a
    // single undo empties the lines.
    TMemoHistory history(lines, 4);
    TTextPoint end{};
    for (const char* typed : {"a", "b", "c", "d", "e", "f"}) end = history.Edit(end, end, typed, TMemoEditKind::kTyping);
    EXPECT_EQ(history.KeptBytes(), 6u) << "one step, however long";
    history.Undo();
    EXPECT_TRUE(lines.Lines().empty());
}

}  // namespace
