#pragma once
// Text offered to other programs (the X11 primary selection) that is made only when one of
// them asks for it. Selecting in a huge score offers its selection at every move of the
// caret; copying the selection each time would cost the whole selection per key. Once
// made, the text is served as the clipboard's is: its UTF-8 bytes, with no UTF-16 copy.

#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QMimeData>

class QtLazyText : public QMimeData {
public:
    /// holds: whether the text can still be made; text: makes it, in UTF-8.
    QtLazyText(std::function<bool()> holds, std::function<std::string()> text);

    /// Offers other text in place of this one.
    void Offer(std::function<bool()> holds, std::function<std::string()> text);
    /// Makes the text now, before what it is made from changes; then it holds for good.
    void Keep();

    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override;

private:
    bool Holds() const;

    std::function<bool()> holds_;
    std::function<std::string()> text_;
    std::optional<QByteArray> kept_;
};
