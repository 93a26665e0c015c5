#pragma once
// The parts of the window that a conversion works on, with no display: the two text areas
// and the status bar, and a paste that does to them what the paste button does.

#include <string>
#include <string_view>
#include <utility>

#include "convert/conversion.h"
#include "platform/controls.h"

struct THeadlessWindow {
    TMemo MemoMusicXml;
    TMemo MemoStaffwright;
    TStatusBar StatusBar;

    // What the paste button does before it converts: both areas emptied and shown, and the
    // text pasted into the notes area through the same routine the window's paste takes.
    void Paste(std::string_view text) {
        MemoMusicXml.Clear();
        MemoStaffwright.Clear();
        MemoMusicXml.SetVisible(true);
        MemoStaffwright.SetVisible(true);
        MemoStaffwright.SetSelText(text);
    }

    // The conversion's targets; report takes the MIDI writer's messages (none: dropped).
    TConversionTargets Targets(TErrorReport report = [](const std::string&) {}) {
        return {MemoMusicXml, MemoStaffwright, StatusBar, std::move(report)};
    }

    // A click of the paste button: the paste, then the conversion.
    void Convert(std::string_view text, TErrorReport report = [](const std::string&) {}) {
        Paste(text);
        GarageConvert(Targets(std::move(report)));
    }
};
