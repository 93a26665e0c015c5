#include "platform/clipboard.h"

#include "platform/widgetset.h"

namespace {

// With no widget set there is no system clipboard; the program keeps its own.
std::string& OwnClipboard() {
    static std::string text;
    return text;
}

}  // namespace

std::string TClipboard::AsText() const { return WidgetSet ? WidgetSet->ClipboardText() : OwnClipboard(); }

void TClipboard::SetAsText(const std::string& text) {
    if (WidgetSet)
        WidgetSet->SetClipboardText(text);
    else
        OwnClipboard() = text;
}

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}
