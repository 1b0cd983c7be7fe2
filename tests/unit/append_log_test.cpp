// The audit trail and the report log under faults: whole lines only, nothing followed elsewhere,
// nothing waited on, and a log removed or replaced under a running panel is opened again.
#include "automation/runtime_error.h"
#include "child_process.h"
#include "protocol/handshake.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/error_reporter.h"
#include "runtime/tags/tag_store.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace qph;
using namespace qph::runtime;

namespace {

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);
const std::string kTime = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
// The hash each line of the audit trail ends in.
const std::string kSeal = " sha256:[0-9a-f]{64}";
// How an audit line begins: its seq, then its time with the offset from UTC.
const std::string kAuditStart = R"(seq \d+ \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )";

// The folder of `path` held open, as the panel holds its run folder.
safe_open::Folder folderOf(const std::string &path)
{
    int error = 0;
    return safe_open::Folder::open(std::filesystem::path(path).parent_path().string(), error);
}
std::string nameOf(const std::string &path) { return std::filesystem::path(path).filename().string(); }

// Either log, opened by its path or beneath its held folder, kept open between records as the
// panel keeps it: `open` gives its next record, true when the log says it took it.
struct LogKind {
    const char *file;
    std::string seal; // what ends each of its lines
    std::string start; // what each of its lines begins with
    std::function<std::function<bool()>(const std::string &path)> open;
};
const LogKind kLogs[] = {
    {"audit.log", kSeal, kAuditStart,
     [](const std::string &path) {
         return [trail = std::make_shared<AuditTrail>(path)] {
             return trail->record(kBitsZs, Variant(Int16(32)), WriteOutcome::Delivered);
         };
     }},
    {"reports.log", "", kTime,
     [](const std::string &path) {
         return [reports = std::make_shared<ReportLog>(path, false)] {
             return reports->write("report 9 \"Subscript out of range\"");
         };
     }},
    {"audit.log", kSeal, kAuditStart,
     [](const std::string &path) {
         return [trail = std::make_shared<AuditTrail>(folderOf(path), nameOf(path))] {
             return trail->record(kBitsZs, Variant(Int16(32)), WriteOutcome::Delivered);
         };
     }},
    {"reports.log", "", kTime,
     [](const std::string &path) {
         return [reports = std::make_shared<ReportLog>(folderOf(path), nameOf(path), false)] {
             return reports->write("report 9 \"Subscript out of range\"");
         };
     }},
};

std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An operator's answer through the audited panel store: true when it reached the store.
bool answerDelivered(const std::string &trail)
{
    auto tags = std::make_shared<TagStore>(std::vector<TagDefinition>{{kBitsZs, TagType::Integer, Variant(Int16(0))}});
    AuditedVariableAccess access(std::make_shared<PanelVariableAccess>(tags), std::make_shared<AuditTrail>(trail));
    Variant value(Int16(8)), result;
    try {
        access.WriteVariable(kBitsZs, value, result);
    } catch (const AutomationError &) {
    }
    return tags->read(kBitsZs) == Variant(Int16(8));
}

TEST(AppendLogs, AShortWriteIsTakenBackAndTheAnswerRefused)
{
    for (const auto &log : kLogs) {
        TempDir run;
        const std::string before = "2026-12-24 17:42:24.031 an earlier line\n";
        const std::string path = run.write(log.file, before);
        // The file may grow by a few bytes only, so the next line fits in part.
        const int code = inChildProcess(
            [&] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{before.size() + 20, RLIM_INFINITY};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return 1;
                if (log.open(path)())
                    return 2;
                return answerDelivered(run.str() + "/audit.log") ? 3 : 0;
            },
            10);
        EXPECT_EQ(code, 0) << log.file << ": 2 a short record taken, 3 an answer sent that cannot be recorded";
        EXPECT_EQ(run.read(log.file), before) << log.file;
    }
}

TEST(AppendLogs, ATornLastLineIsClosedAndMarkedAtTheNextOpen)
{
    const struct {
        const char *before;
        const char *kept; // what stays before the new record, as a pattern
    } cases[] = {
        {"", ""},
        {"2026-12-24 17:42:24.031 whole\n", "2026-12-24 17:42:24\\.031 whole\n"},
        {"2026-12-24 17:42:24.031 write \"Ch1.M1_T_rezept<.mM1_",
         "2026-12-24 17:42:24\\.031 write \"Ch1\\.M1_T_rezept<\\.mM1_\n"},
    };
    for (const auto &log : kLogs) {
        for (const auto &c : cases) {
            TempDir run;
            const std::string path = run.write(log.file, c.before);
            const std::string torn = std::string(c.before).ends_with('\n') || !*c.before
                                         ? ""
                                         : log.start + AppendLog::kTornMark + log.seal + "\n";
            ASSERT_TRUE(log.open(path)()) << log.file;
            ASSERT_TRUE(log.open(path)()) << log.file; // opened again: nothing more to repair
            const std::string text = run.read(log.file);
            EXPECT_TRUE(std::regex_match(text, std::regex(c.kept + torn + "(" + log.start + "[^\n]+\n){2}")))
                << log.file << ":\n" << text;
        }
    }
}

TEST(AppendLogs, ALogRemovedOrReplacedDuringARunTakesTheNextRecordAtItsPath)
{
    const struct {
        const char *what;
        std::function<void(const TempDir &run, const std::string &path)> change;
        const char *kept; // what the file at the path holds before the next record
        bool continues;   // the new file begins by naming the last hash of the one before
    } cases[] = {
        {"removed", [](const TempDir &, const std::string &path) { std::filesystem::remove(path); }, "", true},
        {"renamed away",
         [](const TempDir &, const std::string &path) { std::filesystem::rename(path, path + ".1"); }, "", true},
        {"replaced by another file",
         [](const TempDir &run, const std::string &path) {
             std::filesystem::rename(run.write("other", "other\n"), path);
         },
         "other\n", false},
    };
    for (const auto &c : cases) {
        TempDir run;
        const std::string path = run.str() + "/audit.log";
        AuditTrail trail(path);
        ASSERT_TRUE(trail.record(kBitsZs, Variant(Int16(8)), WriteOutcome::Delivered)) << c.what;
        c.change(run, path);
        ASSERT_TRUE(trail.reserve()) << c.what;
        ASSERT_TRUE(trail.record(kBitsZs, Variant(Int16(32)), WriteOutcome::Delivered)) << c.what;
        const std::string continuation = c.continues ? kAuditStart + "continues the trail whose last line has" + kSeal + kSeal + "\n" : "";
        EXPECT_TRUE(std::regex_match(run.read("audit.log"), std::regex(std::string(c.kept) + continuation + kAuditStart +
                                                                       "write \"[^\"]+\" 32 delivered by \"anyone\"" + kSeal + "\n")))
            << c.what << ":\n" << run.read("audit.log");
    }
}

TEST(AppendLogs, ALinkOrAnotherUsersFileInTheLogsPlaceIsRefusedAndLeftAsItIs)
{
    const struct {
        const char *what;
        bool existingTarget, afterARecord, otherUser;
    } cases[] = {
        {"a symlink", true, false, false},
        {"a symlink to nothing yet", false, false, false},
        {"a symlink swapped in during a run", true, true, false},
        {"a file of another user", true, false, true},
    };
    for (const auto &log : kLogs) {
        for (const auto &c : cases) {
            if (c.otherUser && ::geteuid() != 0)
                continue; // only root can give a file away
            TempDir run, elsewhere;
            const std::string path = run.str() + "/" + log.file;
            const std::string target = elsewhere.str() + "/target";
            if (c.existingTarget)
                elsewhere.write("target", "target\n");
            const auto record = log.open(path);
            if (c.afterARecord) {
                ASSERT_TRUE(record());
            }
            if (c.otherUser) {
                std::filesystem::rename(target, path);
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            } else {
                std::filesystem::remove(path);
                std::filesystem::create_symlink(target, path);
            }
            EXPECT_FALSE(record()) << log.file << ": " << c.what;
            if (std::string(log.file) == "audit.log") {
                EXPECT_FALSE(answerDelivered(path)) << c.what;
            }
            const std::string place = c.otherUser ? path : target;
            EXPECT_EQ(std::filesystem::exists(place), c.existingTarget) << log.file << ": " << c.what;
            EXPECT_EQ(fileText(place), c.existingTarget ? "target\n" : "") << log.file << ": " << c.what;
        }
    }
}

TEST(AppendLogs, AFifoInTheLogsPlaceIsRefusedAtOnce)
{
    for (const auto &log : kLogs) {
        for (const bool withReader : {false, true}) {
            TempDir run;
            const std::string path = run.str() + "/" + log.file;
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            // A reader lets a non-blocking open for writing succeed; the FIFO keeps nothing still.
            const int reader = withReader ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
            const int code = inChildProcess([&] { return log.open(path)() ? 1 : 0; });
            EXPECT_EQ(code, 0) << log.file << (withReader ? " with a reader" : "") << ": 1 taken, -14 blocked";
            if (reader >= 0)
                ::close(reader);
        }
    }
}

} // namespace
