#include "convert/score_body.h"

void WriteScoreBody(TStrings&, const TGarageInfo*, std::int32_t, std::int32_t) {}
