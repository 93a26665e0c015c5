#pragma once
// The system clipboard's text.

#include <string>

class TClipboard {
public:
    // The clipboard's text; empty when it holds none.
    std::string AsText() const;
    void SetAsText(const std::string& text);
};

TClipboard& Clipboard();
