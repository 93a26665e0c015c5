#pragma once
// The body of the score: measures, rests, backups, notes, ties and carried notes.

#include <cstdint>

#include "convert/garage_info.h"
#include "platform/strings.h"

// Writes the measures of the stored notes (their Start, Stop and Length in steps) into
// lines, which hold the header with measure 1 open; ends with exactly one measure open.
// Sets up and keeps the score loop's working state (MeasureNumber, Cursor, PendingRest,
// CarriedLength) for this one call.
void WriteScoreBody(TStrings& lines, const TGarageInfo* allNotes, std::int32_t allNotesCount,
                    std::int32_t beats);
