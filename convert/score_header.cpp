#include "convert/score_header.h"

void AddScoreHeader(TMemo& memoMusicXml) { memoMusicXml.Clear(); }
void AddScoreClosing(TStrings&) {}
