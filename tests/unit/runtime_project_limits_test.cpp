/*
 * Pins the size limits of project files at their edges: a document at a limit must be read, and
 * one just past it must be refused with the expected message. Small builders make the long
 * strings, lists, dotted keys and filler, and tables of cases feed them to ProjectFile, or to
 * checkText where only the count of values matters. One test goes through Project::parse to show
 * that loading a project refuses an oversized name too. The last test compares the documented
 * limits with the reader's constants in both directions, so a limit, its message here and its
 * documented row change together.
 */
#include "repeated_characters.h"
#include "runtime/project/project.h"
#include "runtime/project_file/project_limits.h"
#include "runtime/project_file/project_reader.h"
#include "runtime/project_file/text_scan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace qph::runtime;

namespace {

// `count` entries for an inline list: "\"a\", \"a\", ...".
std::string entries(std::size_t count, const std::string &entry)
{
    // The separator goes before each entry but the first, so no comma trails: entries(3, "1")
    // gives "1, 1, 1". A count of 0 gives an empty text, which leaves "[]" once the caller adds
    // the brackets.
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? ", " : "") + entry;
    return text;
}

// `count` tables of an array, one a line: "[[pages]]\n[[pages]]\n...".
std::string headers(std::size_t count, const std::string &header)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += header + "\n";
    return text;
}

// Nothing is escaped, so the text must hold no quote, backslash or line break of its own, or the
// document would no longer be the TOML the case needs.
std::string quoted(const std::string &text) { return "\"" + text + "\""; }

// Each limit once: the document with `n` of what it limits, the limit, and the error just over it.
struct LimitCase {
    // Labels the case in failure output; the test does not look it up in the reader.
    const char *setting;
    // The largest n that must still be read; most + 1 is the n that must fail.
    std::size_t most;
    // Builds the whole document from n alone, so the texts at the limit and one past it differ in
    // nothing but the size under test.
    std::function<std::string(std::size_t n)> document;
    // The full message for n = most + 1, line number included. The figures are written out, so
    // changing a constant in limits breaks its cases until the messages follow.
    const char *over;
};

const LimitCase kCases[] = {
    {"project.name", limits::kName, [](std::size_t n) { return "[project]\nname = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: project.name: 257 characters, over the limit of 256"},
    {"project.run_folder", limits::kPath,
     [](std::size_t n) { return "[project]\nrun_folder = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: project.run_folder: 1025 characters, over the limit of 1024"},
    {"texts.table", limits::kPath, [](std::size_t n) { return "[texts]\ntable = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: texts.table: 1025 characters, over the limit of 1024"},
    {"texts.languages", limits::kLanguages,
     [](std::size_t n) { return "[texts]\nlanguages = [\n" + entries(n, "\"de\"\n") + "]\n"; },
     "project.toml:35: texts.languages: 33 entries, over the limit of 32"},
    {"texts.languages[]", limits::kLanguageCode,
     [](std::size_t n) { return "[texts]\nlanguages = [\"de\", " + quoted(characters(n)) + "]\n"; },
     "project.toml:2: texts.languages[2]: 36 characters, over the limit of 35"},
    {"texts.language", limits::kLanguageCode,
     [](std::size_t n) { return "[texts]\nlanguage = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: texts.language: 36 characters, over the limit of 35"},
    {"texts.right_to_left", limits::kLanguages,
     [](std::size_t n) { return "[texts]\nright_to_left = [" + entries(n, "\"ar\"") + "]\n"; },
     "project.toml:2: texts.right_to_left: 33 entries, over the limit of 32"},
    {"texts.right_to_left[]", limits::kLanguageCode,
     [](std::size_t n) { return "[texts]\nright_to_left = [" + quoted(characters(n)) + "]\n"; },
     "project.toml:2: texts.right_to_left[1]: 36 characters, over the limit of 35"},
    {"texts.right_to_left_tag", limits::kName,
     [](std::size_t n) { return "[texts]\nright_to_left_tag = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: texts.right_to_left_tag: 257 characters, over the limit of 256"},
    {"fonts.family", limits::kName, [](std::size_t n) { return "[fonts]\nfamily = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: fonts.family: 257 characters, over the limit of 256"},
    {"fonts.classes", limits::kFontClasses,
     [](std::size_t n) {
         // The names c0, c1 and so on must differ, since TOML refuses a key defined twice in one
         // table and the case would then fail for another reason.
         std::string text = "[fonts.classes]\n";
         for (std::size_t i = 0; i < n; ++i)
             text += "c" + std::to_string(i) + " = { size = 12 }\n";
         return text;
     },
     "project.toml:1: fonts.classes: 257 entries, over the limit of 256"},
    {"fonts.classes.*.family", limits::kName,
     [](std::size_t n) { return "[fonts.classes]\nCaption = { family = " + quoted(characters(n)) + " }\n"; },
     "project.toml:2: fonts.classes.Caption.family: 257 characters, over the limit of 256"},
    {"files.code_page", limits::kName, [](std::size_t n) { return "[files]\ncode_page = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: files.code_page: 257 characters, over the limit of 256"},
    {"files.drives", 26,
     [](std::size_t n) {
         std::string text = "[files.drives]\n";
         // The first 26 keys are a to z. The 27th is A, which TOML takes as a different key from
         // a, so the table really has 27 entries and the refusal is about their count, not about a
         // duplicate. The keys stay letters up to n = 52.
         for (std::size_t i = 0; i < n; ++i)
             text += std::string(1, char(i < 26 ? 'a' + i : 'A' + i - 26)) + " = \"d\"\n";
         return text;
     },
     "project.toml:1: files.drives: 27 entries, over the limit of 26"},
    {"files.drives.*", limits::kPath,
     [](std::size_t n) { return "[files]\ndrives = { C = " + quoted(characters(n)) + " }\n"; },
     "project.toml:2: files.drives.C: 1025 characters, over the limit of 1024"},
    {"tags", limits::kTags, [](std::size_t n) { return headers(n, "[[tags]]"); },
     "project.toml:10001: tags: 10001 entries, over the limit of 10000"},
    {"tags[].name", limits::kName, [](std::size_t n) { return "[[tags]]\nname = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: tags[1].name: 257 characters, over the limit of 256"},
    {"tags[].value", limits::kText,
     [](std::size_t n) { return "[[tags]]\nname = \"t\"\ntype = \"string\"\nvalue = " + quoted(characters(n)) + "\n"; },
     "project.toml:4: tags[1].value: 4097 characters, over the limit of 4096"},
    {"pages", limits::kPages, [](std::size_t n) { return headers(n, "[[pages]]"); },
     "project.toml:1001: pages: 1001 entries, over the limit of 1000"},
    // The page name of a million characters that once took 1.5 GB to paint stops here too.
    {"pages[].name", limits::kPageName,
     [](std::size_t n) { return "[[pages]]\nname = " + quoted(characters(n, "\xF0\x9D\x84\x9E")) + "\n"; },
     "project.toml:2: pages[1].name: 129 characters, over the limit of 128"},
    {"pages[].slots", limits::kSlotsPerPage,
     [](std::size_t n) { return "[[pages]]\nslots = [" + entries(n, "{ maschine = 1 }") + "]\n"; },
     "project.toml:2: pages[1].slots: 33 entries, over the limit of 32"},
    {"pages[].form", limits::kPath, [](std::size_t n) { return "[[pages]]\nform = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: pages[1].form: 1025 characters, over the limit of 1024"},
    {"simulator.machines", limits::kSimulatedMachines,
     [](std::size_t n) { return "[simulator]\nmachines = [" + entries(n, "\"M1\"") + "]\n"; },
     "project.toml:2: simulator.machines: 33 entries, over the limit of 32"},
    {"simulator.machines[]", limits::kDesignation,
     [](std::size_t n) { return "[simulator]\nmachines = [" + quoted(characters(n)) + "]\n"; },
     "project.toml:2: simulator.machines[1]: 33 characters, over the limit of 32"},
    {"simulator.log_file", limits::kWindowsPath,
     [](std::size_t n) { return "[simulator]\nlog_file = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: simulator.log_file: 261 characters, over the limit of 260"},
    {"modbus.controllers", limits::kControllers, [](std::size_t n) { return headers(n, "[[modbus.controllers]]"); },
     "project.toml:257: modbus.controllers: 257 entries, over the limit of 256"},
    {"modbus.controllers[].host", limits::kHost,
     [](std::size_t n) { return "[[modbus.controllers]]\nhost = " + quoted(characters(n)) + "\n"; },
     "project.toml:2: modbus.controllers[1].host: 254 characters, over the limit of 253"},
    {"modbus.controllers[].handshake.designation", limits::kDesignation,
     [](std::size_t n) { return "[[modbus.controllers]]\nhandshake = { designation = " + quoted(characters(n)) + " }\n"; },
     "project.toml:2: modbus.controllers[1].handshake.designation: 33 characters, over the limit of 32"},
    {"modbus.controllers[].tags", limits::kVariablesPerController,
     [](std::size_t n) { return "[[modbus.controllers]]\n" + headers(n, "[[modbus.controllers.tags]]"); },
     "project.toml:127: modbus.controllers[1].tags: 126 entries, over the limit of 125"},
    {"modbus.controllers[].tags[].name", limits::kName,
     [](std::size_t n) { return "[[modbus.controllers]]\ntags = [{ name = " + quoted(characters(n)) + " }]\n"; },
     "project.toml:2: modbus.controllers[1].tags[1].name: 257 characters, over the limit of 256"},
    // What the table does not name: any other string, list or key.
    {"tags[].type", limits::kName,
     [](std::size_t n) { return "[[tags]]\nname = \"t\"\ntype = " + quoted(characters(n)) + "\n"; },
     "project.toml:3: tags[1].type: 257 characters, over the limit of 256"},
    {"any other list", limits::kEntries, [](std::size_t n) { return "[texts]\nlist = [" + entries(n, "1") + "]\n"; },
     "project.toml:2: texts.list: 1001 entries, over the limit of 1000"},
    {"a key", limits::kName, [](std::size_t n) { return "[fonts.classes]\n" + quoted(characters(n)) + " = {}\n"; },
     "project.toml:2: fonts.classes: a key of 257 characters, over the limit of 256"},
};

// A dotted key of `parts` parts: "a.a.a".
std::string dotted(std::size_t parts)
{
    // The first part is there before the loop, so the loop adds parts - 1 more, and 0 gives the
    // same key as 1. For 100000 parts the key is 199999 bytes long.
    std::string key = "a";
    for (std::size_t i = 1; i < parts; ++i)
        key += ".a";
    return key;
}

// `count` values in lines that keep within the other limits: "f0 = [1, 1, ...]", a key and 999
// entries each, then the rest.
std::string values(std::size_t count)
{
    std::string text;
    // A full line uses up 1000 values, its key and 999 entries, which keeps the list under its own
    // limit of 1000 entries. A count of 2500 writes f0 and f1 here and leaves 500.
    for (std::size_t i = 0; count >= 1000; ++i, count -= 1000)
        text += "f" + std::to_string(i) + " = [" + entries(999, "1") + "]\n";
    // The key takes one of the values left, so 500 gives g with 499 entries and 1 gives g with an
    // empty list. A multiple of 1000 writes no such line, which matters to the line number
    // expected further down.
    if (count > 0)
        text += "g = [" + entries(count - 1, "1") + "]\n";
    return text;
}

} // namespace

TEST(ProjectLimits, EachLimitIsReachedAndRefusedJustOverNamingLineSettingAndLength)
{
    for (const LimitCase &c : kCases) {
        // ProjectFile asks for less than Project::parse does: a tag without a name is read here,
        // while Project::parse reports it as missing. That is why a document can hold just the one
        // thing being limited.
        EXPECT_NO_THROW(ProjectFile(c.document(c.most), "project.toml")) << c.setting << " at its limit";
        try {
            ProjectFile(c.document(c.most + 1), "project.toml");
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << c.setting << " over its limit is accepted";
        } catch (const ProjectFileError &e) {
            // Comparing the whole message also holds the reader to the path it prints, where list
            // positions count from 1, as in tags[1].name.
            EXPECT_EQ(std::string(e.what()), c.over) << c.setting;
        }
    }
}

// The TOML reader descends by recursion: a key of 100000 parts, 200 KB of file, ended the panel
// on its stack before any setting was read. A case without an error is read.
TEST(ProjectLimits, KeysAndValuesNestAtMostEightDeep)
{
    const std::string parts9 = "project.toml:1: a dotted key of 9 parts, over the limit of 8";
    // Lists and inline tables count towards one depth. In x = [{ a = [{ b = [{ c = [{ d = 1 }] }]
    // }] }] four lists and four tables make 8, which is read; d = [] in place of d = 1 opens a
    // ninth and is refused.
    const std::string nested9 = "project.toml:1: lists and tables nested 9 deep, over the limit of 8";
    struct Case {
        // The error is empty where the text must be read. Quoted parts count as one part whatever
        // dots they hold, so a . b . "c.d" . 'e' . f . g . h . i has 8 parts, not 9.
        std::string toml, error;
    } cases[] = {
        {dotted(8) + " = 1\n", ""},
        {dotted(9) + " = 1\n", parts9},
        {R"t(a . b . "c.d" . 'e' . f . g . h . i = 1)t", ""},
        {R"t(a . b . "c.d" . 'e' . f . g . h . i . j = 1)t", parts9},
        {"[" + dotted(8) + "]\n", ""},
        {"[" + dotted(9) + "]\n", parts9},
        {"[[" + dotted(9) + "]]\n", parts9},
        {"x = { y = { " + dotted(9) + " = 1 } }\n", parts9},
        {dotted(100000) + " = 1\n", "project.toml:1: a dotted key of 100000 parts, over the limit of 8"},
        {"x = [[[[[[[[1]]]]]]]]\n", ""},
        {"x = [[[[[[[[[1]]]]]]]]]\n", nested9},
        {"x = [{ a = [{ b = [{ c = [{ d = 1 }] }] }] }]\n", ""},
        {"x = [{ a = [{ b = [{ c = [{ d = [] }] }] }] }]\n", nested9},
        {"x = [\n  [\n    [[[[[[[1]]]]]]]\n  ]\n]\n", "project.toml:3: lists and tables nested 9 deep, over the limit of 8"},
        // Deep only together: a table header, a dotted key and an inline table.
        {"[a.b.c.d.e.f.g]\nh = {}\n", ""},
        {"[a.b.c.d.e.f.g.h]\ni = {}\n", "project.toml:2: a.b.c.d.e.f.g.h.i: nested deeper than the limit of 8"},
        // What only looks deep: dots and brackets in strings and comments, numbers and dates.
        {R"t(a = "x.y.z.a.b.c.d.e.f.g [[[[[[[[[[")t" "\n" R"t(b = 'x.y.z.a.b.c.d.e.f.g [[[[[[[[[[')t", ""},
        {R"t(a = "\"[[[[[[[[[[.......... \\")t", ""},
        {"a = \"\"\"\n[[[[[[[[[[\n.a.a.a.a.a.a.a.a.a\n\"\"\"\n", ""},
        {"a = '''\n[[[[[[[[[[ ''\n'''\n", ""},
        {R"t(a = """ "" \""" x.x.x.x.x.x.x.x.x \)t" "\n" R"t( y.y.y.y.y.y.y.y.y""""")t", ""},
        {"# a.b.c.d.e.f.g.h.i.j [[[[[[[[[[\n[t] # [[[[[[[[[[ a.a.a.a.a.a.a.a.a\n", ""},
        {R"t("a.b.c.d.e.f.g.h.i.j" = 1)t" "\n" R"t('[[[[[[[[[[' = 2)t", ""},
        {"a = 1.5e3\nb = [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5]\nc = 1979-05-27T07:32:00.999999-07:00\n", ""},
        // The line of a deep key after strings that span lines.
        {"a = \"\"\"\none\ntwo\"\"\"\nb = '''\nthree'''\n" + dotted(9) + " = 1\n",
         "project.toml:6: a dotted key of 9 parts, over the limit of 8"},
    };
    for (const Case &c : cases) {
        try {
            ProjectFile(c.toml, "project.toml");
            // Reached when the text was read, so a case that expects an error fails here by
            // comparing it with an empty text. The cut to 200 characters keeps the key of 100000
            // parts out of the output.
            EXPECT_EQ("", c.error) << c.toml.substr(0, 200);
        } catch (const ProjectFileError &e) {
            EXPECT_EQ(e.what(), c.error) << c.toml.substr(0, 200);
        }
    }
}

// The TOML reader keeps some 100 bytes for each value, and a file of 16 MiB of them took 700 MB
// before it could be refused: every part of a key and every entry of a list counts, in the text.
TEST(ProjectLimits, TheWholeFileHoldsAtMostItsLimitOfValues)
{
    struct Case {
        const char *toml;
        // What the snippet adds to the count, worked out by hand. The long list gives 1 for the
        // key x, 5 for its entries, 2 for those of [3, 4] and 3 for a, b and c: 11 in all. The
        // trailing comma adds nothing, nor do commas inside strings and comments.
        std::size_t values;
    } cases[] = {
        {"a = 1\n", 1},
        {"a.b.c = 1\n", 3},
        {"[t]\n[[u.v]]\n[[u.v]]\n", 5},
        {"x = [1, 2, [3, 4], { a = 5, b.c = 6 }, \"7, 8\", ]\n", 1 + 5 + 2 + 3},
        {"y = []\nz = [ # [1, 2]\n  1,\n  2\n]\n", 1 + 1 + 2},
        {"s = \"\"\"a = [1, 2]\"\"\"\n# b = [1, 2]\n", 1},
    };
    // The snippet's own size shifts the filler and so the line of the value too many; the check
    // therefore compares just the end of the message and leaves out file and line.
    const std::string over = ": " + std::to_string(limits::kValues + 1) + " values, over the limit of " +
                             std::to_string(limits::kValues);
    for (const Case &c : cases) {
        // The filler makes up the difference, so filler and snippet together come to exactly
        // kValues. A snippet counted one too high or too low by the reader fails here or in the
        // check below.
        EXPECT_NO_THROW(checkText(values(limits::kValues - c.values) + c.toml, "project.toml")) << c.toml;
        try {
            // One more filler value, with the snippet unchanged, puts the total at kValues + 1.
            checkText(values(limits::kValues - c.values + 1) + c.toml, "project.toml");
            ADD_FAILURE() << c.toml << " over the limit is read";
        } catch (const ProjectFileError &e) {
            EXPECT_TRUE(std::string(e.what()).ends_with(over)) << e.what();
        }
    }
    // The same edge through ProjectFile, to show that a full read accepts what the count allows
    // and applies the same limit.
    EXPECT_NO_THROW(ProjectFile(values(limits::kValues), "project.toml"));
    try {
        ProjectFile(values(limits::kValues) + "z = 1\n", "project.toml");
        ADD_FAILURE() << "read";
    } catch (const ProjectFileError &e) {
        // With kValues a multiple of 1000, the filler fills kValues / 1000 lines and z stands on
        // the next. Any other kValues would add the g line and move z down by one, so this
        // expectation depends on that.
        EXPECT_EQ(e.what(), "project.toml:" + std::to_string(limits::kValues / 1000 + 1) + over);
    }
}

// The fault as it was seen: the project refuses such a page name as it loads, before any window
// is made for it.
TEST(ProjectLimits, AMillionCharacterPageNameIsRefusedAtLoad)
{
    try {
        // The slots are valid, so the name is the only thing to refuse. The message gives the full
        // length of 1000000, not just the first length over the limit.
        Project::parse("[[pages]]\nname = \"" + std::string(1000000, 'x') + "\"\nslots = [{ maschine = 1 }]\n", "/tmp",
                       "project.toml");
        ADD_FAILURE() << "loaded";
    } catch (const ProjectFileError &e) {
        EXPECT_STREQ(e.what(), "project.toml:2: pages[1].name: 1000000 characters, over the limit of 128");
    }
}

// docs/project.md's "Limits" states what the reader refuses: every setting of kSettingLimits with
// its number and measure, no setting the reader does not limit so, and the rows for the rest.
TEST(ProjectLimits, TheDocumentationStatesEachLimitAsTheReaderHasIt)
{
    // If the file cannot be opened, the text stays empty and the search for the heading stops the
    // test below.
    std::ifstream file(QPH_PROJECT_DOCS);
    std::stringstream text;
    text << file.rdbuf();
    const std::string docs = text.str();
    const std::size_t begin = docs.find("\n## Limits\n");
    ASSERT_NE(begin, std::string::npos);
    // The search starts one past begin because begin itself matches "\n## ". Subheadings with
    // three signs do not match, so their tables stay in the section. Without a later heading the
    // length runs past the end, and substr cuts it there.
    const std::string section = docs.substr(begin, docs.find("\n## ", begin + 1) - begin);

    std::map<std::string, std::string> documented; // a setting or a row's name, to its limit
    // Takes rows of at least three cells and keeps the first two. Just one space is stripped on
    // each side of a cell, so a limit padded to align its column would keep the extra spaces and
    // compare unequal.
    const std::regex row(R"(^\| ([^|]+) \| ([^|]+) \| [^\n]*$)");
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);) {
        std::smatch cells;
        if (!std::regex_match(line, cells, row) || line.starts_with("|---"))
            continue;
        const std::string names = cells[1], limit = cells[2];
        if (limit == "Limit") // a table's head
            continue;
        // Tests the first character only, because a plain row name may hold backticks further on,
        // as "languages, the columns after `id`" does. Such a name is kept whole.
        if (!names.starts_with('`')) {
            documented[names] = limit;
            continue;
        }
        // One row may name several settings that share a limit; each name in backticks gets its
        // own entry, and a second mention of a setting is reported.
        const std::regex setting("`([^`]+)`");
        for (auto it = std::sregex_iterator(names.begin(), names.end(), setting); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(documented.emplace((*it)[1], limit).second) << (*it)[1] << " is documented twice";
    }

    // Collects the names the reader does limit, for the check in the other direction at the end.
    std::set<std::string> limited;
    for (const limits::SettingLimit &limit : limits::kSettingLimits) {
        const std::string setting(limit.setting);
        limited.insert(setting);
        // Looking up a setting without a row inserts an empty text, so a missing row shows as a
        // mismatch here. The name is in limited already, so the last loop does not report it
        // again.
        EXPECT_EQ(documented[setting], std::to_string(limit.most) +
                                           (limit.measure == limits::Measure::Characters ? " characters" : " entries"))
            << setting;
    }
    // Limits that belong to no single setting. The names must match the first cell of their
    // documented rows letter for letter.
    const std::pair<const char *, std::string> rest[] = {
        {"any other string", std::to_string(limits::mostOtherwise(limits::Measure::Characters)) + " characters"},
        {"any key", std::to_string(limits::kName) + " characters"},
        {"any other list or table", std::to_string(limits::mostOtherwise(limits::Measure::Entries)) + " entries"},
        {"values: each part of a key and each entry of a list, in the whole file", std::to_string(limits::kValues)},
        {"tables and lists within each other",
         std::to_string(limits::kNesting) + " deep; a dotted key of " + std::to_string(limits::kNesting) + " parts"},
        {"rows below the header", std::to_string(limits::kTextRows)},
        {"languages, the columns after `id`", std::to_string(limits::kLanguages)},
        {"an identifier", std::to_string(limits::kName) + " characters"},
        {"a language code, in the header", std::to_string(limits::kLanguageCode) + " characters"},
        {"a text", std::to_string(limits::kText) + " characters"},
    };
    for (const auto &[name, limit] : rest) {
        limited.insert(name);
        EXPECT_EQ(documented[name], limit) << name;
    }
    // Catches what the loops above cannot: a row left behind for a setting that is no longer
    // limited, or one with a misspelt name.
    for (const auto &[name, limit] : documented)
        EXPECT_TRUE(limited.count(name)) << name << " is documented with " << limit << " but not limited so";
}
