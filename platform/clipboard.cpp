#include "platform/clipboard.h"

#include <utility>

#include "platform/widgetset.h"

namespace {

// With no widget set there is no system clipboard; the program keeps its own.
std::string& OwnClipboard() {
    static std::string text;
    return text;
}

}  // namespace

std::string TClipboard::AsText() const { return WidgetSet ? WidgetSet->ClipboardText() : OwnClipboard(); }

void TClipboard::SetAsText(std::string text) {
    if (WidgetSet)
        WidgetSet->SetClipboardText(std::move(text));
    else
        OwnClipboard() = std::move(text);
}

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}
