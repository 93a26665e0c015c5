#pragma once
// The body of the score: measures, rests, backups, notes, ties and carried notes.

#include <cstdint>
#include <span>

#include "convert/garage_info.h"
#include "platform/strings.h"

// Writes the measures of the stored notes (their Start, Stop and Length in steps) into
// lines, which hold the header with measure 1 open; ends with exactly one measure open.
// Sets up and keeps the score loop's working state (MeasureNumber, Cursor, PendingRest,
// CarriedLength) for this one call.
//
// A bar is beats × 12 steps. With beats 0 and at least one note there is no barline: the
// first note's cut raises EDivByZero, leaving the lines written for that note so far.
// beats below 0 raises ERangeError before anything is written.
void WriteScoreBody(TStrings& lines, std::span<const TGarageInfo> allNotes, std::int32_t beats);
