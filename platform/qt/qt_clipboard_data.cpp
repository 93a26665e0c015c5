#include "platform/qt/qt_clipboard_data.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include <QStringDecoder>

namespace {

const QString kTextUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QString kText = QStringLiteral("text/plain");

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// True when the eight bytes at bytes are all ASCII: a score is nearly all ASCII.
bool IsAscii8(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

// True when text is well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF. Exactly the text that Qt's conversion to UTF-16 and back leaves as it is, but
// for a byte-order mark at the start, which it drops and the copy keeps.
bool IsUtf8(std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    while (at < end) {
        if (end - at >= 8 && IsAscii8(at)) {
            at += 8;
            continue;
        }
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The length the lead byte gives, and the range of the byte after it, which rules
        // out the overlong forms, the surrogates and what lies past U+10FFFF.
        std::ptrdiff_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (end - at < length || at[1] < low || at[1] > high) return false;
        for (std::ptrdiff_t i = 2; i < length; ++i)
            if (!IsContinuation(at[i])) return false;
        at += length;
    }
    return true;
}

// The text with every byte that is not UTF-8 replaced by U+FFFD, as Qt's conversion gives
// it, a part at a time: the whole is never held in UTF-16. A part ends before a byte that
// can start a character, so no character is cut in two.
std::string WithInvalidBytesReplaced(std::string_view text) {
    constexpr std::size_t kPart = std::size_t{1} << 16;
    constexpr int kLongestTail = 3;  // continuation bytes after a lead byte
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    std::string replaced;
    replaced.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(at + kPart, text.size());
        for (int back = 0; back < kLongestTail && end < text.size() && IsContinuation(text[end]); ++back) --end;
        const QString part = decoder(QByteArrayView(text.data() + at, static_cast<qsizetype>(end - at)));
        const QByteArray bytes = part.toUtf8();
        replaced.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        at = end;
    }
    return replaced;
}

// The bytes of text in a QByteArray, which Qt's clipboard shares with every request and
// every transfer in progress: it may outlive this data, so it owns its bytes. The string's
// pages go back to the system as they are copied, so that a huge copy is not held twice
// over: only pages wholly inside the string's bytes, which are never read again.
QByteArray ByteArrayOf(std::string text) {
    constexpr std::size_t kPart = std::size_t{4} << 20;
    QByteArray bytes(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    char* const target = bytes.data();
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto source = reinterpret_cast<std::uintptr_t>(text.data());
    std::uintptr_t released = (source + pageSize - 1) & ~(pageSize - 1);
    for (std::size_t at = 0; at < text.size(); at += kPart) {
        const std::size_t length = std::min(kPart, text.size() - at);
        std::memcpy(target + at, text.data() + at, length);
        const std::uintptr_t copied = (source + at + length) & ~(pageSize - 1);
        if (copied > released) {
            // Should the system refuse, the pages simply stay until the string goes.
            ::madvise(reinterpret_cast<void*>(released), copied - released, MADV_DONTNEED);
            released = copied;
        }
    }
    return bytes;
}

}  // namespace

QtClipboardData::QtClipboardData(std::string text)
    : bytes_(ByteArrayOf(IsUtf8(text) ? std::move(text) : WithInvalidBytesReplaced(text))) {}

QStringList QtClipboardData::formats() const { return {kTextUtf8, kText}; }

bool QtClipboardData::hasFormat(const QString& mimeType) const { return mimeType == kTextUtf8 || mimeType == kText; }

QVariant QtClipboardData::retrieveData(const QString& mimeType, QMetaType) const {
    return hasFormat(mimeType) ? QVariant(bytes_) : QVariant();
}
