#include "midi/midi_writer.h"

void ProduceMidi(const TMidiSource&, const TErrorReport&) {}
