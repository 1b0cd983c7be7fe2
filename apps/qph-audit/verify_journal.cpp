/*
 * Compares the lines of trail files with the copy of them in the systemd journal, or in an export
 * of it, and reports the seqs on which the two disagree. takeJournalOptions first turns the
 * command line into a JournalSource; compareWithJournal then gathers the journal's lines from
 * either source into one list, settles which panel they belong to, and sorts both sides by seq
 * into maps. The comparison walks the union of those seqs, so a line on one side alone is found as
 * well as a changed one. A failure to read ends the comparison early with its own status.
 */
#include "verify_journal.h"

#include "runtime/audit/hash_chain.h"
#include "runtime/audit/trail_line.h"

#include <nlohmann/json.hpp>
#include <systemd/sd-journal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

using qph::runtime::parseTrailLine;
using qph::runtime::seqOf;
using qph::runtime::TrailLine;

// Has external linkage only because the header, included above, declares it extern: a const at
// namespace scope is otherwise private to its source file.
const char *const kJournalHelp =
    "  --journal           also compare the files with their copy in the system journal\n"
    "  --journal=EXPORT    the same, with a journal exported by `journalctl -o json`\n"
    "  --journal-directory=DIR\n"
    "                      the same, with the journal files of the folder DIR\n"
    "  --panel NAME        the panel whose copy it is (QPH_PANEL); needed where the journal\n"
    "                      holds the lines of more than one panel\n"
    "Each line of the files is named by its seq when the journal's copy lacks it, has it\n"
    "otherwise, or has a line the files lack.\n";

namespace {

constexpr int kAgree = 0;
constexpr int kDiffer = 1;
constexpr int kUnreadable = 2;

struct Copied {
    std::string panel;
    std::string line;
};

// A field of an exported entry: a string, bytes as an array of numbers (a value that is not
// printable UTF-8), or several of either for a field given more than once.
std::vector<std::string> fieldValues(const nlohmann::json &entry, const char *name)
{
    const auto field = entry.find(name);
    if (field == entry.end())
        return {};
    if (field->is_string())
        return {field->get<std::string>()};
    if (!field->is_array())
        return {};
    // The first element decides how the array is read: [72, 105] gives the one value "Hi", while
    // ["a", "b"] gives two values.
    if (!field->empty() && field->front().is_number_integer()) {
        std::string bytes;
        for (const auto &byte : *field)
            bytes += static_cast<char>(byte.is_number_integer() ? byte.get<int>() : '?');
        return {bytes};
    }
    std::vector<std::string> values;
    for (const auto &value : *field)
        if (value.is_string())
            values.push_back(value.get<std::string>());
    return values;
}

// Appends the audit lines of an export to `copied`. Blank lines are passed over, but a line that
// is not a JSON object fails the whole export, so a damaged one is not compared as if it were
// complete.
bool readExport(const std::string &path, std::vector<Copied> &copied, std::ostream &err)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << path << ": cannot be read\n";
        return false;
    }
    std::size_t number = 0;
    for (std::string text; std::getline(in, text);) {
        ++number;
        if (text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const auto entry = nlohmann::json::parse(text, nullptr, false);
        if (entry.is_discarded() || !entry.is_object()) {
            err << path << ": line " << number << " is no JSON object, as `journalctl -o json` writes one per line\n";
            return false;
        }
        // The filter on QPH_KIND that readJournal hands to the journal library is applied by hand
        // here; an entry with the field missing or repeated is passed over.
        const auto kind = fieldValues(entry, "QPH_KIND");
        if (kind.size() != 1 || kind.front() != "audit")
            continue;
        const auto panel = fieldValues(entry, "QPH_PANEL");
        for (const std::string &line : fieldValues(entry, "QPH_LINE"))
            copied.push_back({panel.empty() ? std::string() : panel.front(), line});
    }
    if (in.bad()) {
        err << path << ": cannot be read\n";
        return false;
    }
    return true;
}

// The value of a field in the current entry, empty both for an absent field and for an empty
// value. It is copied because the library's buffer is valid only until the next call that reads
// data.
std::string dataOf(sd_journal *journal, const char *field)
{
    const void *data = nullptr;
    std::size_t size = 0;
    if (sd_journal_get_data(journal, field, &data, &size) < 0)
        return {};
    // The library returns the name with the value: "QPH_LINE=abc" is 12 bytes, of which 9 are
    // skipped and 3 kept. The bytes need not end in a NUL, so the length must come from size.
    const std::size_t name = std::strlen(field) + 1; // "FIELD="
    return size < name ? std::string() : std::string(static_cast<const char *>(data) + name, size - name);
}

// Appends the audit lines of the journal to `copied`; once the journal is open, each way out
// closes it.
bool readJournal(const JournalSource &source, std::vector<Copied> &copied, std::ostream &err)
{
    sd_journal *journal = nullptr;
    const int opened = source.directory.empty() ? sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY)
                                                : sd_journal_open_directory(&journal, source.directory.c_str(), 0);
    if (opened < 0) {
        err << "the system journal" << (source.directory.empty() ? "" : " in " + source.directory)
            << " cannot be opened: " << std::strerror(-opened) << "\n";
        return false;
    }
    const std::string panelMatch = "QPH_PANEL=" + source.panel;
    // Matches on different fields are combined with AND; a size of 0 tells the library to measure
    // the string itself.
    if (sd_journal_add_match(journal, "QPH_KIND=audit", 0) < 0 ||
        (!source.panel.empty() && sd_journal_add_match(journal, panelMatch.data(), panelMatch.size()) < 0)) {
        err << "the system journal cannot be searched\n";
        sd_journal_close(journal);
        return false;
    }
    SD_JOURNAL_FOREACH(journal)
    {
        std::string line = dataOf(journal, "QPH_LINE");
        if (!line.empty())
            copied.push_back({dataOf(journal, "QPH_PANEL"), std::move(line)});
    }
    sd_journal_close(journal);
    return true;
}

// The one panel the copy is of; empty, with the reason told, when it is not plain which.
std::string panelOf(const JournalSource &source, const std::vector<Copied> &copied, std::ostream &err)
{
    // A panel given by the user is not checked against the journal: if the journal has nothing for
    // it, the comparison reports each seq of the files as in the file only.
    if (!source.panel.empty())
        return source.panel;
    std::set<std::string> panels;
    for (const auto &entry : copied)
        panels.insert(entry.panel);
    if (panels.size() == 1)
        return *panels.begin();
    if (panels.empty())
        err << "the journal has no line of any panel's trail (QPH_KIND=audit)\n";
    else {
        err << "the journal has the trails of " << panels.size() << " panels; give one with --panel:";
        for (const auto &panel : panels)
            err << " \"" << panel << "\"";
        err << "\n";
    }
    return {};
}

// Fills `bySeq` from the files in turn, leaving out lines with no readable seq; the map's order
// lets the caller take its first entry as the lowest seq.
bool readFiles(const std::vector<std::string> &files, std::map<std::uint64_t, std::string> &bySeq, std::ostream &err)
{
    for (const std::string &path : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            err << path << ": cannot be read\n";
            return false;
        }
        for (std::string line; std::getline(in, line);)
            if (const auto seq = seqOf(line))
                bySeq.emplace(*seq, line); // a repeated seq is the chain check's to name
        if (in.bad()) {
            err << path << ": cannot be read\n";
            return false;
        }
    }
    return true;
}

} // namespace

// Works in two passes and replaces `args` only on success. nullopt alone does not mean failure, so
// the caller has to look at `problem` as well.
std::optional<JournalSource> takeJournalOptions(std::vector<std::string> &args, std::string &problem)
{
    std::optional<JournalSource> source;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--journal") {
            // emplace() starts a fresh source, so of several journal options the last one wins
            // whole.
            source.emplace();
        } else if (arg.starts_with("--journal=") || arg.starts_with("--journal-directory=")) {
            // Cuts at the first '=', so a path may hold more of them: "--journal=a=b" gives "a=b".
            const std::string given = arg.substr(arg.find('=') + 1);
            if (given.empty()) {
                problem = arg + " needs a file or folder";
                return std::nullopt;
            }
            if (arg.starts_with("--journal="))
                source.emplace().exportFile = given;
            else
                source.emplace().directory = given;
        } else if (arg == "--panel") {
            if (i + 1 == args.size()) {
                problem = "--panel needs the panel's name";
                return std::nullopt;
            }
            rest.push_back(arg);
            rest.push_back(args[++i]);
        } else {
            rest.push_back(arg);
        }
    }
    // --panel may come before --journal: taken once the source is known.
    std::vector<std::string> files;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != "--panel") {
            files.push_back(rest[i]);
            continue;
        }
        if (!source) {
            problem = "--panel goes with --journal";
            return std::nullopt;
        }
        // The first pass has put a value after each --panel, so this step stays within `rest`.
        source->panel = rest[++i];
    }
    args = std::move(files);
    return source;
}

int compareWithJournal(const JournalSource &source, const std::vector<std::string> &files, std::ostream &out,
                       std::ostream &err)
{
    std::vector<Copied> copied;
    if (!(source.exportFile ? readExport(*source.exportFile, copied, err) : readJournal(source, copied, err)))
        return kUnreadable;
    const std::string panel = panelOf(source, copied, err);
    if (panel.empty())
        return kUnreadable;
    std::map<std::uint64_t, std::string> inFiles;
    if (!readFiles(files, inFiles, err))
        return kUnreadable;
    // Every distinct line the journal has for a seq, in the order it got them.
    std::map<std::uint64_t, std::vector<std::string>> inJournal;
    for (const auto &entry : copied) {
        const auto seq = entry.panel == panel ? seqOf(entry.line) : std::nullopt;
        if (!seq)
            continue;
        auto &lines = inJournal[*seq];
        if (std::find(lines.begin(), lines.end(), entry.line) == lines.end())
            lines.push_back(entry.line);
    }
    const std::string name = "the journal's copy of panel \"" + panel + "\"";
    // Files that begin with a genuine continuation leave the lines before it to the files before them.
    std::uint64_t firstCompared = 1;
    if (!inFiles.empty()) {
        const auto &[seq, line] = *inFiles.begin();
        const auto parsed = parseTrailLine(line);
        const auto copy = inJournal.find(seq);
        if (parsed && parsed->kind == TrailLine::Kind::Continuation && copy != inJournal.end() &&
            copy->second == std::vector<std::string>{line}) {
            firstCompared = seq;
            out << name << ": the lines before seq " << seq << " are in the files before these, not compared\n";
        }
    }
    std::set<std::uint64_t> seqs;
    for (const auto &[seq, line] : inFiles)
        seqs.insert(seq);
    for (const auto &[seq, lines] : inJournal)
        if (seq >= firstCompared)
            seqs.insert(seq);
    std::size_t differ = 0;
    for (const std::uint64_t seq : seqs) {
        const auto file = inFiles.find(seq);
        const auto copy = inJournal.find(seq);
        const std::string at = "seq " + std::to_string(seq);
        // Tested first: two lines under one seq count as a difference even when the file's line
        // equals one of them. After this branch a journal entry has exactly one line, so front()
        // is the whole copy.
        if (copy != inJournal.end() && copy->second.size() > 1) {
            ++differ;
            out << at << " has " << copy->second.size() << " different lines in the journal:";
            for (const auto &line : copy->second)
                out << "\n    " << line;
            out << "\n";
            if (file != inFiles.end())
                out << "    the file has: " << file->second << "\n";
        } else if (copy == inJournal.end()) {
            ++differ;
            out << at << " is in the file only: added to it, or the journal never got it (the panel's reports.log "
                         "says so then)\n    the file has: "
                << file->second << "\n";
        } else if (file == inFiles.end()) {
            ++differ;
            out << at << " is missing from the file\n    the journal has: " << copy->second.front() << "\n";
        } else if (file->second != copy->second.front()) {
            ++differ;
            out << at << " was changed\n    the file has:    " << file->second
                << "\n    the journal has: " << copy->second.front() << "\n";
        }
    }
    if (differ != 0) {
        out << differ << (differ == 1 ? " line differs" : " lines differ") << " between the files and " << name << "\n";
        return kDiffer;
    }
    // The range runs from the lowest to the highest seq and may have gaps: with 1, 2 and 5 on both
    // sides it reads "3 lines, seq 1 to 5".
    out << name << " matches the files";
    if (!seqs.empty())
        out << ": " << seqs.size() << (seqs.size() == 1 ? " line" : " lines") << ", seq " << *seqs.begin() << " to "
            << *seqs.rbegin();
    out << "\n";
    return kAgree;
}
