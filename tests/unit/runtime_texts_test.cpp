#include "runtime/text_catalogue.h"

#include <gtest/gtest.h>

#include <stdexcept>

using qph::runtime::TextCatalogue;

namespace {

const char *kTable =
    "id,de,en,ar\r\n"
    "@QuenloParameterHandling.10,Auftrag,Order,\xD8\xA7\xD9\x84\xD8\xB7\xD9\x84\xD8\xA8\r\n"
    "\"@QuenloParameterHandling.State.3\",\"Warten, bitte \"\"OK\"\"\",\"Waiting, press \"\"OK\"\"\",\n"
    "@QuenloParameterHandling.Err.1,\"Zeile eins\nZeile zwei\",Line one,\n"
    "@x.only_de,Nur deutsch\n"
    "@x.blank,,,\n";

TEST(RuntimeTexts, CellsInTheirLanguage)
{
    const auto texts = TextCatalogue::fromText(kTable);
    EXPECT_EQ(texts.languages(), (std::vector<std::string>{"de", "en", "ar"}));
    struct Case {
        const char *id, *language, *text;
    } cases[] = {
        {"@QuenloParameterHandling.10", "de", "Auftrag"},
        {"@QuenloParameterHandling.10", "en", "Order"},
        {"@QuenloParameterHandling.10", "ar", "\xD8\xA7\xD9\x84\xD8\xB7\xD9\x84\xD8\xA8"},
        // Quoted cells keep their commas and doubled quotes.
        {"@QuenloParameterHandling.State.3", "de", "Warten, bitte \"OK\""},
        {"@QuenloParameterHandling.State.3", "en", "Waiting, press \"OK\""},
        {"@QuenloParameterHandling.Err.1", "de", "Zeile eins\nZeile zwei"},
        // An empty or missing cell falls back to the first language.
        {"@QuenloParameterHandling.State.3", "ar", "Warten, bitte \"OK\""},
        {"@x.only_de", "en", "Nur deutsch"},
        {"@x.blank", "ar", ""}, // known, and empty in every language
    };
    for (const auto &c : cases) {
        const auto text = texts.lookup(c.id, c.language);
        ASSERT_TRUE(text) << c.id << " " << c.language;
        EXPECT_EQ(*text, c.text) << c.id << " " << c.language;
    }
}

TEST(RuntimeTexts, UnknownIdentifierHasNoText)
{
    const auto texts = TextCatalogue::fromText(kTable);
    EXPECT_FALSE(texts.lookup("@QuenloParameterHandling.State.99", "de"));
    EXPECT_FALSE(texts.lookup("@quenloparameterhandling.10", "de")); // identifiers are exact
    EXPECT_FALSE(texts.lookup("", "de"));
}

TEST(RuntimeTexts, ByteOrderMarkOfASpreadsheetIsIgnored)
{
    const auto texts = TextCatalogue::fromText("\xEF\xBB\xBFid,de\r\na,b\r\n");
    EXPECT_EQ(texts.lookup("a", "de").value_or("?"), "b");
}

TEST(RuntimeTexts, MalformedTablesAreRefusedWithTheirRow)
{
    const char *bad[] = {
        "",                          // no header
        "name,de\na,b\n",            // first column is not id
        "id\na\n",                   // no language
        "id,de\na,b\na,c\n",         // identifier twice
        "id,de\na,b,c\n",            // more cells than languages
        "id,de\n\"a,b\n",            // unterminated quote
    };
    for (const char *table : bad)
        EXPECT_THROW(TextCatalogue::fromText(table), std::runtime_error) << table;
    try {
        TextCatalogue::fromText("id,de\na,b\na,c\n", "texts.csv");
        ADD_FAILURE() << "a duplicate identifier was taken";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("texts.csv: row 3"), std::string::npos) << e.what();
    }
}

} // namespace
