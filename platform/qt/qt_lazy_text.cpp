#include "platform/qt/qt_lazy_text.h"

#include <utility>

namespace {

const QString kPlainText = QStringLiteral("text/plain");

}  // namespace

QtLazyText::QtLazyText(std::function<bool()> holds, std::function<QString()> text) {
    Offer(std::move(holds), std::move(text));
}

void QtLazyText::Offer(std::function<bool()> holds, std::function<QString()> text) {
    holds_ = std::move(holds);
    text_ = std::move(text);
    kept_.reset();
}

void QtLazyText::Keep() {
    if (!kept_ && holds_()) kept_ = text_();
}

bool QtLazyText::Holds() const { return kept_ || holds_(); }

QStringList QtLazyText::formats() const { return Holds() ? QStringList{kPlainText} : QStringList{}; }

bool QtLazyText::hasFormat(const QString& type) const { return type == kPlainText && Holds(); }

QVariant QtLazyText::retrieveData(const QString& type, QMetaType) const {
    if (type != kPlainText) return {};
    if (kept_) return *kept_;
    return holds_() ? QVariant(text_()) : QVariant();
}
