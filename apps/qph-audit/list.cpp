// `qph-audit list`: the lines of local trails or of the plant store, filtered, as a table for the
// terminal or as CSV.
#include "command_line.h"
#include "commands.h"
#include "list_output.h"
#include "listed_line.h"
#include "plant_store_reader.h"
#include "trail_file.h"

#include <clocale>
#include <iostream>
#include <stdexcept>

namespace qph::audit {

namespace {

// Lines go out as they are read when CSV is asked for; the table needs all its rows to align.
class Listing {
public:
    // The headings go in before any line does, so a listing that matches nothing still shows its
    // columns.
    Listing(const ListFilter &filter, bool csv) : filter_(filter), csv_(csv)
    {
        if (csv_)
            printCsvRecord(std::cout, csvHeadings());
        else
            rows_.push_back(tableHeadings());
    }

    void add(ListedLine listed)
    {
        // Completing comes before filtering for two reasons: a write's own line may lack the
        // machine or operator the filter asks for, and a sending line must be remembered even when
        // it is itself left out. With --outcome refused, a sending line that has no outcome is
        // dropped below, yet its refused answer still shows the machine.
        context_.complete(listed);
        if (!filter_.matches(listed))
            return;
        if (csv_)
            printCsvRecord(std::cout, csvCells(listed));
        else
            rows_.push_back(tableCells(listed));
    }

    // Must be called once after the last `add`, also when reading broke off: until then a table
    // exists only in `rows_`.
    void finish()
    {
        if (!csv_)
            printTable(std::cout, rows_);
        std::cout.flush();
    }

private:
    // Held by reference, so the filter must outlive the listing, as it does in `runList`.
    const ListFilter &filter_;
    const bool csv_;
    AnswerContext context_;
    std::vector<std::vector<std::string>> rows_;
};

// A line that is no sealed trail line (a torn rest, a damaged line) is named, never silently dropped.
bool addLine(Listing &listing, const std::string &panel, const std::string &trail, const std::string &text,
             const std::string &where)
{
    std::string problem;
    auto line = runtime::parseTrailLine(text, &problem);
    if (!line) {
        std::cerr << where << ": left out: " << problem << "\n";
        return false;
    }
    listing.add({panel, trail, std::move(*line)});
    return true;
}

// Hands `status` back so that a caller can print the help and leave in one statement.
int usage(std::ostream &out, int status)
{
    out << "Usage: qph-audit list [OPTION...] FILE...\n"
           "       qph-audit list --plant-store CONNINFO [OPTION...]\n"
           "Lists the lines of local trail files (the files of a rotated trail oldest first, as one\n"
           "trail; the panel column shows the file) or of the plant store, as aligned columns or CSV.\n"
           "A write's line shows the machine and key of the sending line it answers.\n"
           "\n"
           "  --since TIME      lines at or after TIME\n"
           "  --until TIME      lines up to the end of TIME: a bare date takes in its whole day,\n"
           "                    2027-01-04T14:05 its whole minute, a time with seconds that second\n"
           "  --panel NAME      lines of that panel (of that file, for local files)\n"
           "  --machine NAME    answers to that machine\n"
           "  --operator NAME   lines of that operator\n"
           "  --outcome WHAT    writes delivered, refused or unconfirmed\n"
           "  --csv             RFC 4180 CSV, every field uncut; a cell that begins with = + - @, a\n"
           "                    tab or CR gets an apostrophe before it, so a spreadsheet shows it\n"
           "                    as text and never runs it as a formula\n"
           "\n"
           "TIME is a date, 2027-01-04, or a date and time, 2027-01-04T14:05[:09[.123]], in this\n"
           "computer's time zone, or with Z or an offset (+01:00) in that one. A bare date for\n"
           "--since begins at its midnight.\n"
           "In the table, wide texts are cut with \"…\" and control characters shown as \\n, \\x1b.\n"
           "\n"
           "Exit status: 0 when every line could be read, 1 when some were left out (each named on\n"
           "standard error), 2 for a file or store that cannot be read or a wrong command line.\n";
    return status;
}

} // namespace

// Settles the options first, then the source, and lists last, so that a wrong command line ends
// with status 2 before anything is written to standard output.
int runList(int argc, char **argv)
{
    const CommandLine words(argc, argv, {"--since", "--until", "--panel", "--machine", "--operator", "--outcome",
                                         "--plant-store"},
                            {"--csv", "--help"});
    // Asked before `problem` is looked at, so --help wins over a mistake that follows it. A
    // mistake before it ends the parsing, and then the flag is not set.
    if (words.flag("--help"))
        return usage(std::cout, kFits);
    const auto store = words.value("--plant-store");
    // The two sides are equal when both a store and files are given and when neither is, so
    // exactly one source gets past this test.
    if (!words.problem.empty() || (store.has_value() == !words.files.empty())) {
        std::cerr << "qph-audit list: "
                  << (!words.problem.empty() ? words.problem
                      : store               ? std::string("files and --plant-store cannot be listed together")
                                            : std::string("give trail files or --plant-store"))
                  << "\n";
        return usage(std::cerr, kUsage);
    }
    ListFilter filter;
    // Each option is paired with the address of the bound it sets, so one loop body serves both. A
    // bound whose option is not given stays empty and asks for nothing.
    for (const auto &[option, bound] : {std::pair{"--since", &filter.since}, {"--until", &filter.until}}) {
        const auto text = words.value(option);
        if (!text)
            continue;
        // A text stands for a span, not a moment: --since takes its begin and --until its end,
        // which `ListFilter::matches` leaves out. With --until 2027-01-04T14:05, a line of
        // 14:05:59 is listed and one of 14:06:00 is not.
        const auto span = spanOf(*text);
        if (!span) {
            std::cerr << "qph-audit list: " << option << " " << *text
                      << " is no date or time (2027-01-04, 2027-01-04T14:05:09, 2027-01-04T14:05+01:00)\n";
            return kUsage;
        }
        *bound = std::string_view(option) == "--since" ? span->begin : span->end;
    }
    filter.panel = words.value("--panel").value_or("");
    filter.machine = words.value("--machine").value_or("");
    filter.operatorName = words.value("--operator").value_or("");
    filter.outcome = words.value("--outcome").value_or("");
    // A misspelt outcome would match no line and look like an empty trail, so it is refused here.
    if (!filter.outcome.empty() && !isOutcome(filter.outcome)) {
        std::cerr << "qph-audit list: --outcome is delivered, refused or unconfirmed, not " << filter.outcome << "\n";
        return kUsage;
    }
    // The table measures its cells by the terminal cells each character takes.
    std::setlocale(LC_CTYPE, "C.UTF-8");

    // Every file read before any line is listed, so that one that cannot be read leaves no half listing.
    std::vector<std::vector<std::string>> files;
    for (const auto &file : words.files) {
        auto lines = readTrailFile(file);
        if (!lines) {
            std::cerr << file << ": cannot be read\n";
            return kUsage;
        }
        files.push_back(std::move(*lines));
    }

    // Made only after the options and local files have passed, since with --csv the constructor
    // already writes to standard output.
    Listing listing(filter, words.flag("--csv"));
    bool allRead = true;
    if (store) {
        try {
            PlantStoreReader reader(*store);
            // Handing the panel to the store saves fetching the rows of others; the filter tests
            // it again at no harm.
            const auto panel = filter.panel.empty() ? std::nullopt : std::optional(filter.panel);
            reader.forEachRow(panel, [&](StoreRow &&row) {
                const std::string where = "plant store: panel " + visible(row.panel) + " seq " + std::to_string(row.seq);
                // The call stands to the left of `&&` so that it runs for every row; with
                // `allRead` first, one unreadable line would keep all later ones from being
                // listed. The panel's name is also the trail, because seqs of different panels may
                // be equal.
                allRead = addLine(listing, row.panel, row.panel, row.line, where) && allRead;
            });
        } catch (const std::runtime_error &error) {
            // The rows taken before the failure are still printed, but the status says that the
            // store could not be read to its end.
            listing.finish();
            std::cerr << "qph-audit list: " << error.what() << "\n";
            return kUsage;
        }
    } else {
        // Every file gets the same empty trail name, so a write in audit.log finds its sending
        // line in audit.log.1, provided the older file is named first. Line numbers in messages
        // count from 1 in each file.
        for (std::size_t f = 0; f < files.size(); ++f)
            for (std::size_t i = 0; i < files[f].size(); ++i)
                allRead = addLine(listing, words.files[f], "", files[f][i],
                                  words.files[f] + ": line " + std::to_string(i + 1)) &&
                          allRead;
    }
    listing.finish();
    return allRead ? kFits : kBroken;
}

} // namespace qph::audit
