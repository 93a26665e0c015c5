// The step table that the conversion fills and the MIDI writer walks.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/step_table.h"
#include "platform/errors.h"

namespace {

// Steps in the order ForEachUsedStep visits them, so a test can compare the walk's order and not
// just its contents.
std::vector<std::int32_t> UsedSteps(const TStepTable& table) {
    std::vector<std::int32_t> steps;
    table.ForEachUsedStep([&](std::int32_t step) { steps.push_back(step); });
    return steps;
}

// Notes in the order ForEach gives them; the tests expect ascending order with each note once.
std::vector<std::int32_t> Members(const TNotes& notes) {
    std::vector<std::int32_t> members;
    notes.ForEach([&](std::int32_t note) { members.push_back(note); });
    return members;
}

class StepTableTest : public ::testing::Test {
protected:
    std::unique_ptr<TStepTable> table = std::make_unique<TStepTable>();
};

// Step 64 is added twice and comes back once. The note-on at 65 marks its step used just as a
// note-off does, and the walk runs in ascending order up to NoteInfoLastStep.
TEST_F(StepTableTest, WalksTheStepsInUseInAscendingOrder) {
    for (std::int32_t step : {NoteInfoLastStep, 64, 0, 63, 64, 9999}) table->AddNoteOff(step, 60);
    table->AddNoteOn(65, 0);
    EXPECT_EQ(UsedSteps(*table), (std::vector<std::int32_t>{0, 63, 64, 65, 9999, NoteInfoLastStep}));

    // Note-ons at 9999 leave its note-off set as {60}. An untouched step such as 1 still indexes
    // to empty sets.
    for (std::int32_t note : {127, 64, 0, 63, 64}) table->AddNoteOn(9999, note);
    EXPECT_EQ(Members((*table)[9999].NotesOn), (std::vector<std::int32_t>{0, 63, 64, 127}));
    EXPECT_EQ(Members((*table)[9999].NotesOff), std::vector<std::int32_t>{60});
    EXPECT_TRUE((*table)[65].NotesOff.Empty());
    EXPECT_TRUE((*table)[1].NotesOn.Empty());
}

// Steps must lie in 0..NoteInfoLastStep and notes in 0..127. The case {5, -1} checks that a
// refused add at a valid step leaves that step unused.
TEST_F(StepTableTest, OutOfRangeIsRefusedAndLeavesNothing) {
    const struct {
        std::int32_t step, note;
    } cases[] = {{-1, 60}, {NoteInfoLastStep + 1, 60}, {INT_MIN, 60}, {INT_MAX, 60},
                 {5, -1}, {5, 128}, {-1, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " " << c.note);
        EXPECT_THROW(table->AddNoteOn(c.step, c.note), ERangeError);
        EXPECT_THROW(table->AddNoteOff(c.step, c.note), ERangeError);
    }
    EXPECT_TRUE(UsedSteps(*table).empty());
    EXPECT_TRUE((*table)[5].NotesOn.Empty());
    // Indexing keeps to the same step range as adding.
    EXPECT_THROW((*table)[-1], ERangeError);
    EXPECT_THROW((*table)[NoteInfoLastStep + 1], ERangeError);
}

// Visits steps 0, 997, 1994 and so on; at 997 the note-on is 997 % 128 = 101 and the note-off is
// 26.
TEST_F(StepTableTest, ClearEmptiesEveryEntry) {
    for (std::int32_t step = 0; step <= NoteInfoLastStep; step += 997) {
        table->AddNoteOn(step, step % 128);
        table->AddNoteOff(step, 127 - step % 128);
    }
    table->Clear();
    EXPECT_TRUE(UsedSteps(*table).empty());
    for (std::int32_t step = 0; step <= NoteInfoLastStep; step += 997) {
        EXPECT_TRUE((*table)[step].NotesOn.Empty()) << step;
        EXPECT_TRUE((*table)[step].NotesOff.Empty()) << step;
    }
    // Clear also resets which steps count as used: after it, one add gives a walk of just 997.
    table->AddNoteOn(997, 1);
    EXPECT_EQ(UsedSteps(*table), std::vector<std::int32_t>{997});
    EXPECT_EQ(Members((*table)[997].NotesOn), std::vector<std::int32_t>{1});
}

}  // namespace
