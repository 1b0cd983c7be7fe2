// Checks the hash chain of audit trails: `qph-audit verify FILE...` names the first line of each
// file that does not fit the lines before it. Files given together are taken in their order, the
// oldest first, so a rotated trail is checked across its files.
#include "commands.h"
#include "plant_store_setup.h"
#include "runtime/audit/hash_chain.h"
#include "trail_keeper_note.h"
#include "verify_journal.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// These must stay equal to the constants in commands.h, since `main` returns the status of those
// subcommands unchanged beside its own.
constexpr int kFits = 0;
constexpr int kBroken = 1;
constexpr int kUsage = 2;

int usage(std::ostream &out, int status)
{
    out << "Usage: qph-audit verify [--journal[=EXPORT]] [--panel NAME] FILE...\n"
           "       qph-audit verify --plant-store CONNINFO --panel NAME FILE...\n"
           "       qph-audit list [OPTION...] FILE... | --plant-store CONNINFO\n"
           "Checks the hash chain of the panel's audit trail.\n"
           "\n"
           "Every line of audit.log ends in the SHA-256 of the line before it and its own text, so a\n"
           "line changed, removed or put in between no longer fits. Give the files of a rotated trail\n"
           "oldest first (audit.log.2 audit.log.1 audit.log): each must continue the one before it.\n"
           "A line a crash cut short is closed by the line after it, whose hash covers it; verify names\n"
           "it and its length.\n"
           "Each line begins with \"seq N\", one more than the line before it, across restarts and\n"
           "rotation: a line whose seq skips or repeats is named. Lines from before seq numbers still\n"
           "fit, and the trail goes on after them at seq 1.\n"
           "A file not owned by the trail service's account (qph-trail), or one others may write, is\n"
           "kept by the panel's own account, which could compute every hash again: verify says so.\n"
           "\n"
           "  verify FILE...  check the files; name the first line that does not fit\n"
           "  verify --plant-store CONNINFO --panel NAME FILE...\n"
           "                  also compare them with the plant store's rows of that panel\n"
        << kJournalHelp
        << "\n  setup-plant-store, add-plant-panel  make the plant's store (see their --help)\n"
           "  list            list the lines of trail files or the plant store (list --help)\n"
           "  --help          print this help and exit\n"
           "  --version       print the version and exit\n"
           "\n"
           "Exit status: 0 when every line fits, 1 when a line does not or differs from the journal's\n"
           "copy, 2 for a file or journal that cannot be read or a wrong command line.\n";
    return status;
}

} // namespace

// Picks the subcommand by its first word and hands over the words after it; a plain `verify` is
// carried out here. The chain check carries its state from file to file, and the journal, when
// asked for, is compared last.
int main(int argc, char **argv)
{
    // Counts only as the sole word. Further words make it fall through to the usage error below,
    // with status 2.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return usage(std::cout, kFits);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "qph-audit " << QPH_VERSION << "\n";
        return kFits;
    }
    if (argc >= 2 && std::strcmp(argv[1], "setup-plant-store") == 0)
        return setupPlantStore(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "add-plant-panel") == 0)
        return addPlantPanel(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "list") == 0)
        return qph::audit::runList(argc - 2, argv + 2);
    // Compares 13 characters, the length of "--plant-store", so "--plant-store=CONNINFO" matches
    // too. The option has to be the first word after `verify` to be seen here.
    if (argc >= 3 && std::strcmp(argv[1], "verify") == 0 && std::strncmp(argv[2], "--plant-store", 13) == 0)
        return qph::audit::runVerifyPlantStore(argc - 2, argv + 2);
    if (argc < 3 || std::strcmp(argv[1], "verify") != 0)
        return usage(std::cerr, kUsage);
    std::vector<std::string> files(argv + 2, argv + argc);
    std::string problem;
    // Takes `files` by name because it removes its own options from it: what is left is checked as
    // files, and an empty rest is a usage error.
    const auto journal = takeJournalOptions(files, problem);
    if (!problem.empty() || files.empty()) {
        std::cerr << (problem.empty() ? "" : "qph-audit: " + problem + "\n");
        return usage(std::cerr, kUsage);
    }
    // The files alone, as the chain check below takes them.
    std::vector<char *> kept{argv[0], argv[1]};
    // The pointers lead into the strings of `files`, which must therefore not be changed or
    // resized while `argv` is in use. The two words put in front keep the first file at index 2.
    for (std::string &file : files)
        kept.push_back(file.data());
    argc = static_cast<int>(kept.size());
    argv = kept.data();
    int status = kFits;
    // Both are empty for the first file, which has nothing before it. After that they hold the
    // last hash and seq of the file before, so that a line missing between audit.log.1 and
    // audit.log shows up as a break.
    std::optional<std::string> previous;
    std::optional<std::uint64_t> previousSeq;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << argv[i] << ": cannot be read\n";
            return kUsage;
        }
        const auto check = qph::runtime::checkChain(in, previous, previousSeq);
        // Reaching the end of the file is normal and does not set this; a read error does, and a
        // result from half a file must not be reported as a fit.
        if (in.bad()) {
            std::cerr << argv[i] << ": cannot be read\n";
            return kUsage;
        }
        // Lines count from 1, so 0 stands for no broken line.
        if (check.brokenLine != 0) {
            std::cout << argv[i] << ": line " << check.brokenLine << " does not fit the chain: it " << check.why
                      << "\n";
            status = kBroken;
            // The files after it would have to continue a hash that is not established, so they
            // are not checked. The journal comparison below still runs.
            break;
        }
        std::cout << argv[i] << ": " << check.lines << " lines fit the chain";
        // A torn line is reported without changing the status, because the line after it covers it
        // with its hash.
        for (const auto &torn : check.torn)
            std::cout << "; line " << torn.line << " is torn (" << torn.bytes << " bytes, no record), closed by line "
                      << torn.line + 1;
        std::cout << "; the last has sha256:" << check.head << "\n";
        sayKeeper(std::cout, argv[i]);
        // Only the first file can hold the trail's start and only the last its end. For
        // audit.log.2 audit.log.1 audit.log, the start is asked of audit.log.2 and the end of
        // audit.log; the middle file is held by its neighbours. Both are remarks and leave the
        // status as it is.
        if (i == 2 && check.startMissing)
            std::cout << argv[i] << ": cannot prove the trail's start: it begins at seq 1 without a panel's start line\n";
        if (i == argc - 1 && check.endMissing)
            std::cout << argv[i] << ": cannot prove the trail's end: its last line is no panel's end line (\"panel closed\"): "
                                    "the panel still runs, ended without one, or lines after it were removed\n";
        // Set only after a file that fits, ready for the next turn of the loop.
        previous = check.head;
        previousSeq = check.lastSeq;
    }
    if (!journal)
        return status;
    const int compared = compareWithJournal(*journal, files, std::cout, std::cerr);
    // A comparison that went well must not hide a broken chain, so `status` stands then: broken
    // and 0 gives 1. Otherwise the comparison's own result wins, so broken and 2 gives 2.
    return compared == kFits ? status : compared;
}
