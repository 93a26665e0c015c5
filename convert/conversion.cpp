#include "convert/conversion.h"

TConversionState& Conversion() {
    static TConversionState state;
    return state;
}

void GarageConvert(const TConversionTargets&) {}
