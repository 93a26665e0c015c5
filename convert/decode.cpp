#include "convert/decode.h"

TGarageInfo Decode(std::string_view) { return {}; }
