#pragma once
// The text the program puts on the system clipboard: its UTF-8 bytes, kept once and handed
// to every request as they are, with no UTF-16 copy of the whole and no fresh copy per
// request.

#include <string>

#include <QByteArray>
#include <QMimeData>

class QtClipboardData final : public QMimeData {
public:
    // Takes the text over. Text that is not well-formed UTF-8 is kept with every byte that
    // is not UTF-8 replaced by U+FFFD, as Qt's own text conversion gives it; well-formed
    // text is kept byte for byte.
    explicit QtClipboardData(std::string text);

    // The bytes served for every text format.
    const QByteArray& Bytes() const { return bytes_; }

    // text/plain;charset=utf-8 and text/plain; the xcb plugin offers the latter to other
    // programs as UTF8_STRING, STRING and TEXT as well.
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    // The bytes themselves, shared, whatever type is asked for: the base class turns them
    // into a QString only for a caller that wants one.
    QVariant retrieveData(const QString& mimeType, QMetaType preferredType) const override;

private:
    QByteArray bytes_;
};
