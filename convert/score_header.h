#pragma once
// The fixed ends of every score.

#include "platform/controls.h"
#include "platform/strings.h"

// Empties the score text area and adds the 90 header lines, which open measure 1.
void AddScoreHeader(TMemo& memoMusicXml);

// Adds the 3 closing lines, which close the open measure, the part and the score.
void AddScoreClosing(TStrings& lines);
