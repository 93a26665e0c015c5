#pragma once
// The Standard MIDI File writer: builds the file whole in a fixed image, then writes the
// image over the output path.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "midi/step_table.h"

// Shows a message to the user (the window's status report).
using TErrorReport = std::function<void(const std::string& message)>;

// What one file is made from; the conversion owns all of it.
struct TMidiSource {
    const TStepTable& NoteInfo;
    std::int32_t Beats;
    std::int32_t BeatsType;
    std::int32_t Fifths;
    const std::string& FileName;
};

// Builds the image from source and writes it over source.FileName. A full image is
// reported through report ("Data is too big"); so is a file that cannot be created or
// written whole, and the conversion goes on.
void ProduceMidi(const TMidiSource& source, const TErrorReport& report);
