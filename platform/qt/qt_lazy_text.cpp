#include "platform/qt/qt_lazy_text.h"

#include <utility>

#include "platform/qt/qt_clipboard_data.h"

namespace {

const QString kPlainText = QStringLiteral("text/plain");

// The text's bytes as the clipboard serves them.
QByteArray BytesOf(std::string text) { return QtClipboardData(std::move(text)).Bytes(); }

}  // namespace

QtLazyText::QtLazyText(std::function<bool()> holds, std::function<std::string()> text) {
    Offer(std::move(holds), std::move(text));
}

void QtLazyText::Offer(std::function<bool()> holds, std::function<std::string()> text) {
    holds_ = std::move(holds);
    text_ = std::move(text);
    kept_.reset();
}

void QtLazyText::Keep() {
    if (!kept_ && holds_()) kept_ = BytesOf(text_());
}

bool QtLazyText::Holds() const { return kept_ || holds_(); }

QStringList QtLazyText::formats() const { return Holds() ? QStringList{kPlainText} : QStringList{}; }

bool QtLazyText::hasFormat(const QString& type) const { return type == kPlainText && Holds(); }

// The bytes whatever type is asked for: the base class turns them into a QString only for
// a caller that wants one.
QVariant QtLazyText::retrieveData(const QString& type, QMetaType) const {
    if (type != kPlainText) return {};
    if (kept_) return *kept_;
    return holds_() ? QVariant(BytesOf(text_())) : QVariant();
}
