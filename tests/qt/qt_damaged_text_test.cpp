// The control's characters are the ones Qt shows: each well-formed sequence its code point, each
// damaged byte a U+FFFD of its own, so a cut never lands inside what the operator sees as one.
#include "automation/text.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qph {
namespace {

std::vector<char32_t> asTheControlReadsIt(const std::string &text)
{
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = utf8CharAt(text, pos);
        out.push_back(c.codePoint);
        pos += c.length;
    }
    return out;
}

std::vector<char32_t> asQtShowsIt(const std::string &text)
{
    const QList<uint> ucs4 = QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4();
    return std::vector<char32_t>(ucs4.begin(), ucs4.end());
}

TEST(QtText, DamagedBytesAreCharactersAsQtShowsThem)
{
    std::vector<std::string> texts = {
        "St\xC3\xB6rung \xE2\x82\xAC \xF0\x9F\x9A\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80",
        "\xC0\x80",  "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80", "\xED\xBF\xBF x",
        "\x80\x80",  "\xC3",         "\xE2\x82",         "\xF0\x9F\x9A", "\xE2\x82" "A",
        "\xF8\x88\x80\x80\x80",      "\xFE\xFF",
    };
    // Short texts of the bytes that matter: ASCII, continuation bytes, every kind of lead.
    const std::string bytes = "a\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xED\xEF\xF0\xF1\xF4\xF5\xFF";
    std::mt19937 random(17);
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        for (std::size_t length = 1 + random() % 6; text.size() < length;)
            text += bytes[random() % bytes.size()];
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        SCOPED_TRACE(QByteArray::fromStdString(text).toHex(' ').toStdString());
        EXPECT_EQ(asTheControlReadsIt(text), asQtShowsIt(text));
        EXPECT_EQ(utf8Characters(text), asQtShowsIt(text).size());
    }
}

} // namespace
} // namespace qph
