/*
 * Checks how a CSV table of texts is parsed, looked up by identifier and language, and refused
 * when malformed or too large. Every test hands a table held in memory to the same parser; the
 * good ones are then queried, the bad ones must throw. Error messages are mostly compared word for
 * word, so rewording one in the parser means changing it here too. Rows are counted from 1 with
 * the header as row 1, and a quoted line end does not start a new row.
 */
#include "repeated_characters.h"
#include "runtime/project_file/project_limits.h"
#include "runtime/project/text_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using qph::runtime::TextCatalogue;

namespace {

// One table for several rules at once: CRLF and bare LF row ends mixed, quoted cells holding
// commas, doubled quotes or a line feed, a text given in one language only, and a row with no text
// at all.
const char *kTable =
    "id,de,en,ar\r\n"
    "@QuenloParameterHandling.10,Auftrag,Order,\xD8\xA7\xD9\x84\xD8\xB7\xD9\x84\xD8\xA8\r\n"
    "\"@QuenloParameterHandling.State.3\",\"Warten, bitte \"\"OK\"\"\",\"Waiting, press \"\"OK\"\"\",\n"
    "@QuenloParameterHandling.Err.1,\"Zeile eins\nZeile zwei\",Line one,\n"
    "@x.only_de,Nur deutsch,,\n"
    "@x.blank,,,\n";

TEST(RuntimeTexts, CellsInTheirLanguage)
{
    const auto texts = TextCatalogue::fromText(kTable);
    // The languages keep the header's order, which matters because the first one is the fallback
    // for empty cells.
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
        // An empty cell falls back to the first language.
        {"@QuenloParameterHandling.State.3", "ar", "Warten, bitte \"OK\""},
        {"@x.only_de", "en", "Nur deutsch"},
        {"@x.blank", "ar", ""}, // known, and empty in every language
    };
    for (const auto &c : cases) {
        const auto text = texts.lookup(c.id, c.language);
        // Stops before an empty result is dereferenced. It also separates a known identifier with
        // an empty text, as @x.blank has, from an unknown one, which yields no value.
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
    // If the mark stayed, the first header cell would be those three bytes followed by "id", and
    // the table would be refused for not naming its columns.
    const auto texts = TextCatalogue::fromText("\xEF\xBB\xBFid,de\r\na,b\r\n");
    EXPECT_EQ(texts.lookup("a", "de").value_or("?"), "b");
}

TEST(RuntimeTexts, MalformedTablesAreRefusedWithTheirRowAndWhatWouldBeRight)
{
    struct Case {
        // As a C string, a table ends at its first zero byte, so the UTF-16 case hands over just
        // FF FE and "i"; the leading mark has to be enough to recognise it. The ISO-8859-1 case
        // reports row 3 although its bad byte is on the fourth physical line, because the quoted
        // line end belongs to row 2.
        const char *table, *message;
    } cases[] = {
        {"", "texts.csv: row 1: the first row must name the columns: id, then one language code each (as \"id,de,en\")"},
        {"name,de\na,b\n", "texts.csv: row 1: the first row must name the columns: id, then one language code each (as \"id,de,en\")"},
        {"id\na\n", "texts.csv: the table has no language column"},
        {"id,de\na,b\na,c\n", "texts.csv: row 3: identifier \"a\" appears twice"},
        {"id,de\na,b,c\n", "texts.csv: row 2 has 3 cells; the header has 2 (id and one per language), an empty text is an empty cell"},
        {"id,de,en\na,b\n", "texts.csv: row 2 has 2 cells; the header has 3 (id and one per language), an empty text is an empty cell"},
        {"id;de;en\na;b;c\n", "texts.csv: row 1: the table is separated by semicolons; separate its cells by commas"},
        {"id\tde\na\tb\n", "texts.csv: row 1: the table is separated by tabs; separate its cells by commas"},
        // "Träger" as ISO-8859-1, behind a quoted cell that holds a line end.
        {"id,de\n\"a\nb\",x\nc,Tr\xE4ger\n", "texts.csv: row 3, column 2: not UTF-8 (byte \\xE4); save the table as UTF-8"},
        {"\xFF\xFEi\0d\0", "texts.csv: the table is UTF-16; save it as UTF-8"},
    };
    for (const Case &c : cases) {
        try {
            // The second argument is the name that opens each message; the lookup tests leave it
            // out.
            TextCatalogue::fromText(c.table, "texts.csv");
            ADD_FAILURE() << "taken: " << c.table;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The quote opened in row 2 is still open when the input ends. The kind of exception is
    // checked here, not its wording.
    EXPECT_THROW(TextCatalogue::fromText("id,de\n\"a,b\n"), std::runtime_error); // unterminated quote
}

TEST(RuntimeTexts, EachLimitIsReachedAndRefusedJustOverNamingRowAndLength)
{
    using namespace qph::runtime::limits;
    struct Case {
        const char *what;
        std::size_t most;
        // Builds a table whose measured part has size n and is otherwise valid, so that only the
        // limit under test can refuse it. For the text case, n - 1 characters and one line end
        // make n.
        std::function<std::string(std::size_t n)> table;
        const char *over;
    } cases[] = {
        {"rows", kTextRows,
         [](std::size_t n) {
             std::string table = "id,de\n";
             // Numbered identifiers keep the rows distinct, since a duplicate would be refused for
             // another reason. With the header as row 1, text 50001 stands in row 50002, as the
             // message says.
             for (std::size_t i = 0; i < n; ++i)
                 table += "@t." + std::to_string(i) + ",x\n";
             return table;
         },
         "texts.csv: row 50002: 50001 rows of texts, over the limit of 50000"},
        {"languages", kLanguages,
         [](std::size_t n) {
             std::string header = "id", row = "@t";
             // Header and row grow together, so their cell counts agree. The identifier adds one
             // cell: 33 languages make 34 cells against a limit of 33.
             for (std::size_t i = 0; i < n; ++i) {
                 header += ",l" + std::to_string(i);
                 row += ",x";
             }
             return header + "\n" + row + "\n";
         },
         "texts.csv: row 1: 34 cells, over the limit of 33 (the identifier and 32 languages)"},
        {"a language code", kLanguageCode, [](std::size_t n) { return "id,de," + characters(n) + "\n"; },
         "texts.csv: row 1, column 3: 36 characters, over the limit of 35"},
        {"an identifier", kName, [](std::size_t n) { return "id,de\n@t,x\n" + characters(n) + ",x\n"; },
         "texts.csv: row 3, column 1: 257 characters, over the limit of 256"},
        // A quoted text with a line end in it is one text; its line end is one character.
        {"a text", kText, [](std::size_t n) { return "id,de\n@t,\"" + characters(n - 1) + "\n\"\n"; },
         "texts.csv: row 2, column 2: 4097 characters, over the limit of 4096"},
    };
    for (const Case &c : cases) {
        // The limit itself is still allowed, and one more is refused below; together they catch a
        // comparison that is off by one in either direction.
        EXPECT_NO_THROW(TextCatalogue::fromText(c.table(c.most), "texts.csv")) << c.what << " at the limit";
        try {
            TextCatalogue::fromText(c.table(c.most + 1), "texts.csv");
            ADD_FAILURE() << c.what << " over the limit taken";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), c.over);
        }
    }
}

} // namespace
