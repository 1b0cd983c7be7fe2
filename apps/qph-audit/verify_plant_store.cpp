// `qph-audit verify --plant-store CONNINFO --panel NAME FILE...`: the local trail beside the plant
// store's rows of its panel, every line missing, changed or added on either side named by seq.
#include "command_line.h"
#include "commands.h"
#include "list_output.h"
#include "plant_store_reader.h"
#include "trail_file.h"

#include "runtime/audit/hash_chain.h"
#include "runtime/audit/trail_line.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>

namespace qph::audit {

namespace {

using runtime::TrailLine;

// `number` counts from 1 within its file, for messages.
struct LocalLine {
    std::string file;
    std::size_t number = 0;
    std::string text;
};

// What the store's columns must hold for a line, in PlantStoreReader's order.
std::vector<std::pair<std::string, std::string>> columnsOf(const TrailLine &line)
{
    // rowMismatch pairs these with the row's fields by position, so an entry added or moved here
    // must follow the reader's order; the names serve only its message.
    return {{"line_time", line.time},
            {"kind", runtime::kindName(line.kind)},
            {"operator", line.by},
            {"machine", line.machine},
            {"variable", line.variable},
            {"value", line.value},
            {"key", line.key},
            {"order_text", line.order},
            {"state_text", line.state},
            {"language", line.language},
            {"outcome", line.outcome},
            {"reason", line.reason},
            {"for_seq", line.forSeq ? std::to_string(*line.forSeq) : ""},
            {"record", line.record},
            {"hash", line.hash}};
}

// Why a row's own columns do not fit its line; "" when they do.
std::string rowMismatch(const StoreRow &row)
{
    // The row's own line is the measure: it is parsed again and the columns are held against the
    // result, and the first column that differs is the one reported.
    const auto line = runtime::parseTrailLine(row.line);
    if (!line)
        return "its line is no sealed trail line";
    if (line->seq != row.seq)
        return "its line has another seq";
    const auto expected = columnsOf(*line);
    for (std::size_t i = 0; i < expected.size() && i < row.fields.size(); ++i)
        if (expected[i].second != row.fields[i].second)
            return "its column " + expected[i].first + " holds \"" + visible(row.fields[i].second) +
                   "\" where its line has \"" + visible(expected[i].second) + "\"";
    return "";
}

// Consecutive seqs that share a verdict are named together.
class Ranges {
public:
    explicit Ranges(std::string what) : what_(std::move(what)) {}
    void add(std::uint64_t seq)
    {
        // Joins only a seq right after the last one added, so add() must be called in ascending
        // order: 4, 5, 6, 9 becomes "seq 4 to 6" and "seq 9".
        if (!ranges_.empty() && ranges_.back().second + 1 == seq)
            ranges_.back().second = seq;
        else
            ranges_.emplace_back(seq, seq);
    }
    bool empty() const { return ranges_.empty(); }
    void print(std::ostream &out) const
    {
        for (const auto &[first, last] : ranges_)
            out << (first == last ? "seq " + std::to_string(first)
                                  : "seq " + std::to_string(first) + " to " + std::to_string(last))
                << ": " << what_ << "\n";
    }

private:
    std::string what_;
    // First and last seq of each run, both included.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
};

int usage(std::ostream &out, int status)
{
    out << "Usage: qph-audit verify --plant-store CONNINFO --panel NAME FILE...\n"
           "Checks the hash chain of the files as verify FILE... does, then compares their lines with\n"
           "the plant store's rows of panel NAME and names, by seq, every line missing from the store,\n"
           "changed on either side, only in the store, and the lines the store has after the files'\n"
           "last: a local tail that was cut off.\n"
           "Exit status: 0 when every line fits and matches, 1 when one does not, 2 for a file or store\n"
           "that cannot be read or a wrong command line.\n";
    return status;
}

} // namespace

// Runs in three steps: the files are checked as one chain and indexed by seq, the store's rows are
// merged against that index as they arrive, and what is left of the index is sorted out at the
// end. Differences are printed and only set `broken`, so the run goes on past them; a file or
// store that cannot be read ends it early.
int runVerifyPlantStore(int argc, char **argv)
{
    const CommandLine words(argc, argv, {"--plant-store", "--panel"}, {"--help"});
    if (words.flag("--help"))
        return usage(std::cout, kFits);
    const auto store = words.value("--plant-store");
    const auto panel = words.value("--panel");
    if (!words.problem.empty() || !store || !panel || words.files.empty()) {
        std::cerr << "qph-audit verify: "
                  << (!words.problem.empty() ? words.problem
                      : !panel               ? std::string("--panel NAME says whose rows to compare")
                                             : std::string("give --plant-store CONNINFO and the trail's files"))
                  << "\n";
        return usage(std::cerr, kUsage);
    }

    bool broken = false;
    std::map<std::uint64_t, LocalLine> local;
    std::size_t withoutSeq = 0;
    // These two carry the end of one file's chain into the next, so the files must be given in the
    // order the trail was written.
    std::optional<std::string> previous;
    std::optional<std::uint64_t> previousSeq;
    for (const auto &file : words.files) {
        std::ifstream in(file, std::ios::binary);
        // The file is read twice: checkChain consumes the stream, and these lines are kept for the
        // comparison.
        const auto lines = readTrailFile(file);
        if (!in || !lines) {
            std::cerr << file << ": cannot be read\n";
            return kUsage;
        }
        const auto check = runtime::checkChain(in, previous, previousSeq);
        if (check.brokenLine != 0) {
            std::cout << file << ": line " << check.brokenLine << " does not fit the chain: it " << check.why << "\n";
            broken = true;
        }
        previous = check.head;
        previousSeq = check.lastSeq;
        for (std::size_t i = 0; i < lines->size(); ++i) {
            const auto seq = runtime::seqOf((*lines)[i]);
            if (!seq) {
                ++withoutSeq;
                continue;
            }
            // The first line with a seq stays in the index, and a later one, even an identical
            // one, makes the result kBroken.
            const auto [at, fresh] = local.try_emplace(*seq, LocalLine{file, i + 1, (*lines)[i]});
            if (!fresh) {
                std::cout << "seq " << *seq << ": twice in the files, " << at->second.file << " line "
                          << at->second.number << " and " << file << " line " << i + 1 << "\n";
                broken = true;
            }
        }
    }

    // With no local lines both are 0, and a row with a higher seq falls to cutOff.
    const std::uint64_t localFirst = local.empty() ? 0 : local.begin()->first;
    const std::uint64_t localLast = local.empty() ? 0 : local.rbegin()->first;
    std::uint64_t storeLast = 0;
    Ranges missing("missing from the plant store");
    Ranges added("only in the plant store, not in the files");
    Ranges cutOff("in the plant store after the files' last line (seq " + std::to_string(localLast) +
                  "): the files' end was cut off");
    Ranges notYet("not in the plant store yet: the panel has not sent it, or it was removed from the store's end");
    Ranges before("in the plant store before the files' first line: give the older files of the trail to compare it");
    std::size_t matching = 0;
    // The cursor of the merge, which relies on both sides ascending. Files with seq 3, 4, 6
    // against rows 1, 3, 5, 6, 7 give 1 before, 3 matching, 4 missing, 5 added, 6 matching and 7
    // cut off, if the shared lines are equal.
    auto l = local.begin();
    // The rows come in seq order, one page at a time, and are compared as they come.
    const auto compare = [&](StoreRow &&row) {
        storeLast = row.seq;
        for (; l != local.end() && l->first < row.seq; ++l)
            missing.add(l->first);
        if (l == local.end() || l->first != row.seq) {
            (row.seq > localLast ? cutOff : row.seq < localFirst ? before : added).add(row.seq);
            // The cursor stays, since its line may still meet a later row.
            return;
        }
        // rowMismatch runs only when the two lines are equal, which is why what it finds is put
        // down to the store.
        if (l->second.text != row.line) {
            std::cout << "seq " << row.seq << ": changed\n"
                      << "  " << l->second.file << " line " << l->second.number << ": " << visible(l->second.text)
                      << "\n  the plant store: " << visible(row.line) << "\n";
            broken = true;
        } else if (const std::string why = rowMismatch(row); !why.empty()) {
            std::cout << "seq " << row.seq << ": changed in the plant store: " << why << "\n";
            broken = true;
        } else {
            // Reached only when both the text and the compared columns agree.
            ++matching;
        }
        ++l;
    };
    try {
        PlantStoreReader reader(*store);
        reader.forEachRow(*panel, compare);
        // No row came. An unknown panel name is an error of the command line, while a known panel
        // without rows goes on, and its local lines end up in notYet.
        if (storeLast == 0) {
            const auto known = reader.panels();
            if (std::find(known.begin(), known.end(), *panel) == known.end()) {
                std::cerr << "qph-audit verify: the plant store knows no panel \"" << visible(*panel) << "\"";
                for (std::size_t i = 0; i < known.size(); ++i)
                    std::cerr << (i == 0 ? "; it knows \"" : ", \"") << visible(known[i]) << "\"";
                std::cerr << "\n";
                return kUsage;
            }
        }
    } catch (const std::runtime_error &error) {
        // Differences printed before the failure stay on standard output, but the status says that
        // the comparison was not finished.
        std::cerr << "qph-audit verify: " << error.what() << "\n";
        return kUsage;
    }
    // The lines after the store's last row: not sent yet, or removed from the store's end.
    for (; l != local.end(); ++l)
        notYet.add(l->first);
    // Only these three make the result kBroken. Rows before the files' first line can come from
    // older files left out, and lines after the store's last row from a panel that has not sent
    // them, so both are named below without changing the status.
    for (const Ranges *wrong : {&missing, &added, &cutOff}) {
        wrong->print(std::cout);
        broken = broken || !wrong->empty();
    }
    before.print(std::cout);
    notYet.print(std::cout);
    if (withoutSeq != 0)
        std::cout << withoutSeq << " lines of the files have no seq (torn rests, lines of an older panel): "
                  << "the plant store has none of them\n";
    std::cout << "panel \"" << visible(*panel) << "\": " << matching << " lines of the files match the plant store";
    if (!local.empty())
        std::cout << " (the files hold seq " << localFirst << " to " << localLast << ", the store up to seq "
                  << storeLast << ")";
    std::cout << "\n";
    return broken ? kBroken : kFits;
}

} // namespace qph::audit
