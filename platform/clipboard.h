#pragma once
// The system clipboard's text.

#include <string>

class TClipboard {
public:
    // The clipboard's text; empty when it holds none.
    std::string AsText() const;
    // Puts text on the clipboard. The text is taken over, not copied: a huge selection is
    // held once.
    void SetAsText(std::string text);
};

TClipboard& Clipboard();
