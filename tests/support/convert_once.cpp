// Runs one conversion in a process of its own, as one click of one running program does,
// for the tests of conversions that meet on one Desktop.
//
//   convert_once <paste file>
//
// Waits until standard input ends (so that a test can start several at one moment), then
// converts the paste with HOME as it is, and prints what the window would show:
//   file <output path>
//   status <status text>
//   report <message>        one per message the MIDI writer reported
//   score <score line count>
//   error <message>         when the conversion was abandoned

#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>

#include "convert/conversion.h"
#include "platform/errors.h"
#include "tests/support/headless_window.h"
#include "tests/support/test_support.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: convert_once <paste file>\n");
        return 2;
    }
    const std::string paste = ReadFileBytes(argv[1]);
    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }

    THeadlessWindow window;
    std::string out;
    try {
        // As the window's StaffwrightError: the message goes into the status bar.
        window.Convert(paste, [&](const std::string& message) {
            window.StatusBar.SetSimpleText(message);
            out += "report " + message + "\n";
        });
    } catch (const Exception& error) {
        out += "error " + error.Message() + "\n";
    }
    out = "file " + Conversion().FileName + "\nstatus " + window.StatusBar.SimpleText() + "\n" + out +
          "score " + std::to_string(window.MemoMusicXml.Lines.Count()) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
