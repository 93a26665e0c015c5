// The text the program puts on the clipboard, as other programs are served it: the same
// bytes for every text format, held once, kept whole for a transfer that outlasts the next
// copy; and read back by the program itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/clipboard.h"
#include "platform/qt/qt_clipboard_data.h"
#include "tests/support/widgetset_environment.h"

namespace {

const QString kTextUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QString kText = QStringLiteral("text/plain");

const QMimeData& Served() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_NE(data, nullptr);
    static const QMimeData empty;
    return data ? *data : empty;
}

std::string StringOf(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

// What another program gets in each text format the clipboard offers; checks that it offers
// both UTF-8 text formats.
std::string ServedInEveryFormat() {
    const QMimeData& data = Served();
    EXPECT_TRUE(data.hasFormat(kTextUtf8));
    EXPECT_TRUE(data.hasFormat(kText));
    EXPECT_EQ(data.formats(), (QStringList{kTextUtf8, kText}));
    const std::string served = StringOf(data.data(kTextUtf8));
    for (const QString& format : data.formats()) EXPECT_EQ(StringOf(data.data(format)), served) << format.toStdString();
    return served;
}

struct CopyCase {
    const char* name;
    std::string text;
    std::string served;  // what every text format holds, and what AsText gives back
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class ClipboardCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ClipboardCopy, EveryTextFormatServesTheBytesAndAsTextGivesThemBack) {
    Clipboard().SetAsText(GetParam().text);
    EXPECT_EQ(ServedInEveryFormat(), GetParam().served);
    EXPECT_EQ(Clipboard().AsText(), GetParam().served);
}

const std::string kReplacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardCopy,
    ::testing::Values(
        CopyCase{"Empty", "", ""},
        CopyCase{"ScoreLines", "<note>\n  <pitch>\n</note>", "<note>\n  <pitch>\n</note>"},
        CopyCase{"LineEndsAsTheyAre", "a\r\nb\rc\n\n", "a\r\nb\rc\n\n"},
        CopyCase{"NulBytes", std::string("a\0b\0", 4), std::string("a\0b\0", 4)},
        CopyCase{"TwoThreeAndFourByteCharacters", "g\u00E9\u2029\U0001F600\U0010FFFF", "g\u00E9\u2029\U0001F600\U0010FFFF"},
        CopyCase{"NoncharactersAreCharacters", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90"},
        // Qt's own conversion would drop it; the copy is the selection exactly.
        CopyCase{"AByteOrderMarkAtTheStartStays", "\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"},
        // Bytes that are no UTF-8: each is U+FFFD, as it was when the copy went through
        // Qt's UTF-16, and the text around them stays.
        CopyCase{"AStrayByte", "a\xFF" "b", "a" + kReplacement + "b"},
        CopyCase{"StrayContinuations", "\x80\xBF", kReplacement + kReplacement},
        CopyCase{"ACharacterCutShort", "\xE2\x82" "a\xE2\x82\xAC", kReplacement + kReplacement + "a\u20AC"},
        CopyCase{"ACharacterCutShortAtTheEnd", "a\xF0\x9F\x98", "a" + kReplacement + kReplacement + kReplacement},
        CopyCase{"AnOverlongForm", "\xC0\x80\xE0\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement + kReplacement},
        CopyCase{"ASurrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        CopyCase{"PastTheLastCharacter", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
        CopyCase{"AByteOrderMarkBeforeAStrayByteStays", "\xEF\xBB\xBF\xFF", "\xEF\xBB\xBF" + kReplacement}),
    [](const auto& info) { return std::string(info.param.name); });

// Text of the given size: score lines with a character of two, three and four bytes in
// each, so that parts of any size cut through characters.
std::string ScoreLikeText(std::size_t size) {
    const std::string line = "<step>\u00E9</step><alter>\u2029</alter><!-- \U0001F3B5 -->\n";
    std::string text;
    text.reserve(size + line.size());
    while (text.size() < size) text += line;
    return text;
}

TEST(ClipboardCopyOfMegabytes, IsServedWholeAndExact) {
    const std::string text = ScoreLikeText(std::size_t{21} << 20);
    Clipboard().SetAsText(text);
    EXPECT_TRUE(ServedInEveryFormat() == text);
    EXPECT_TRUE(Clipboard().AsText() == text);
}

// Random bytes, nearly all of them no UTF-8 and cut at every kind of place: served as Qt's
// own conversion of the whole text gives them.
TEST(ClipboardCopyOfMegabytes, BytesThatAreNoUtf8AreServedAsQtConvertsTheWhole) {
    std::mt19937 random(20);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(std::size_t{3} << 20, '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    text[0] = 'x';  // Qt's conversion would drop a byte-order mark at the start
    Clipboard().SetAsText(text);
    const QByteArray converted = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    EXPECT_TRUE(ServedInEveryFormat() == StringOf(converted));
}

// A transfer to another program holds what it was handed while the user copies again.
TEST(ClipboardCopyOfMegabytes, WhatARequestWasHandedOutlastsTheNextCopy) {
    const std::string first = ScoreLikeText(std::size_t{5} << 20);
    Clipboard().SetAsText(first);
    const QByteArray handed = Served().data(kText);
    Clipboard().SetAsText("second");
    Clipboard().SetAsText(std::string(first.size(), 'z'));
    EXPECT_TRUE(StringOf(handed) == first);
    EXPECT_EQ(Clipboard().AsText().size(), first.size());
}

TEST(ClipboardPaste, AnotherProgramsTextIsReadAsUtf8) {
    auto* other = new QMimeData;
    other->setText(QStringLiteral("C\u266F4 \U0001F3B9\nline"));
    QGuiApplication::clipboard()->setMimeData(other);
    EXPECT_EQ(Clipboard().AsText(), "C\u266F4 \U0001F3B9\nline");
    QGuiApplication::clipboard()->setText(QString());
    EXPECT_EQ(Clipboard().AsText(), "");
}

}  // namespace
