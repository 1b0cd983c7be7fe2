// A trail changed while the service was down, as only root could change it: the service finds
// every kind of change at its next start against its own record of where the trail ended, says
// so on standard error, in a line of the trail and to the panel that opens it.
#include "runtime/audit/hash_chain.h"
#include "runtime/files/value_text.h"
#include "trail_service/client/service_trail.h"
#include "service_process.h"

#include "protocol/handshake.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qph;
using namespace qph::runtime;
using namespace qph::trail_service;

namespace {

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);
using Lines = std::vector<std::string>;

// The lines from `from` on sealed again after the line before them, as a forger who knows the
// chain's rule would.
void reseal(Lines &lines, std::size_t from)
{
    std::string head = from == 0 ? HashChain::kStart : std::string(splitSealed(lines[from - 1])->hash);
    for (std::size_t i = from; i < lines.size(); ++i) {
        const auto sealed = splitSealed(lines[i]);
        const std::string text(sealed ? sealed->text : std::string_view(lines[i]));
        head = chainHash(head, text);
        lines[i] = text + " sha256:" + head;
    }
}

std::string replaced(std::string line, const std::string &from, const std::string &to)
{
    const auto at = line.find(from);
    return at == std::string::npos ? line : line.replace(at, from.size(), to);
}

void writeLines(const std::filesystem::path &path, const Lines &lines)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto &line : lines)
        out << line << '\n';
}

TEST(ServiceRewriteCheck, EveryChangeWhileTheServiceWasDownIsReportedAtItsNextStart)
{
    const struct {
        const char *change;
        std::function<void(Lines &)> tamper; // on the trail's lines; null: the file is removed
        const char *found;                   // in what the service reports; "" for nothing
    } cases[] = {
        {"nothing", [](Lines &) {}, ""},
        {"edit", [](Lines &l) { l[2] = replaced(l[2], "delivered", "refused: \"x\""); }, "line 3 was changed"},
        {"delete a middle line", [](Lines &l) { l.erase(l.begin() + 2); }, "line 3 "},
        {"delete the last lines", [](Lines &l) { l.resize(l.size() - 2); }, "it was rewritten, cut or replaced"},
        {"truncate to nothing", [](Lines &l) { l.clear(); }, "the trail is empty, where the service last wrote seq 4"},
        {"forged append with the chain recomputed",
         [](Lines &l) {
             l.push_back(replaced(l[1], "seq 2 ", "seq 5 "));
             reseal(l, l.size() - 1);
         },
         "the trail ends at seq 5"},
        {"full recompute",
         [](Lines &l) {
             l[1] = replaced(l[1], "8 machine", "4 machine");
             reseal(l, 1);
         },
         "it was rewritten, cut or replaced"},
        {"forged continuation",
         [](Lines &l) {
             l[0] = "seq 1 2027-01-04T14:05:01.020+01:00 continues the trail whose last line has sha256:" +
                    std::string(64, 'a');
             reseal(l, 0);
         },
         "it was rewritten, cut or replaced"},
        {"file removed", nullptr, "the trail's file is gone"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        Service service;
        {
            ASSERT_TRUE(service.process.start()) << service.process.said();
            ServiceTrail trail(service.socket(), "line-3", "/plant/project");
            ASSERT_TRUE(trail.beginSession("1.0", "/plant/project", "/plant/run"));
            const auto seq = trail.sending(kBitsZs, Variant(Int16(8)), "anyone");
            ASSERT_TRUE(seq);
            ASSERT_TRUE(trail.record(kBitsZs, Variant(Int16(8)), WriteOutcome::Delivered, {}, "anyone", seq));
            ASSERT_TRUE(trail.endSession());
            EXPECT_EQ(trail.status().finding, "");
        }
        ASSERT_EQ(service.process.stop(), 0) << service.process.said();
        const auto path = service.trail();
        if (c.tamper) {
            Lines lines = service.lines();
            ASSERT_EQ(lines.size(), 4u);
            c.tamper(lines);
            writeLines(path, lines);
        } else {
            std::filesystem::remove(path);
        }
        const std::size_t before = service.lines().size();
        ASSERT_TRUE(service.process.start());
        ServiceTrail trail(service.socket(), "line-3", "/plant/project");
        ASSERT_TRUE(trail.reserve()) << trail.status().problem;
        const std::string finding = trail.status().finding;
        if (!*c.found) {
            EXPECT_EQ(finding, "");
            EXPECT_EQ(service.lines().size(), before);
            continue;
        }
        EXPECT_NE(finding.find(c.found), std::string::npos) << finding;
        EXPECT_NE(service.process.said().find(finding), std::string::npos) << service.process.said();
        ASSERT_EQ(service.lines().size(), before + 1);
        EXPECT_EQ(service.lastLine().record, "rewritten: " + quotedText(finding));
        // Reported once: the next start finds the trail as the service left it.
        trail.endSession();
        ASSERT_EQ(service.process.stop(), 0);
        ASSERT_TRUE(service.process.start());
        ServiceTrail again(service.socket(), "line-3", "/plant/project");
        ASSERT_TRUE(again.reserve());
        const bool broken = std::string_view(c.found).starts_with("line ");
        // A chain still broken in the middle is told again, but only the end is checked against the record.
        EXPECT_EQ(again.status().finding.empty(), !broken) << again.status().finding;
    }
}

TEST(ServiceRewriteCheck, ATrailReplacedWhileTheServiceRunsIsReportedBeforeTheNextLine)
{
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    ServiceTrail trail(service.socket(), "line-3", "/plant/project");
    ASSERT_TRUE(trail.beginSession("1.0", "/plant/project", "/plant/run"));
    ASSERT_TRUE(trail.sending(kBitsZs, Variant(Int16(8)), "anyone"));
    Lines lines = service.lines();
    lines.pop_back();
    // A new file in its place, as a rename over it makes one.
    const auto path = service.trail();
    writeLines(path.string() + ".new", lines);
    std::filesystem::rename(path.string() + ".new", path);
    ASSERT_TRUE(trail.reserve());
    EXPECT_NE(trail.status().finding.find("it was replaced while the service ran"), std::string::npos)
        << trail.status().finding << "\n" << service.process.said();
}

TEST(ServiceRewriteCheck, ALineTornByACrashOfTheServiceIsClosedAndNoRewrite)
{
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    {
        ServiceTrail trail(service.socket(), "line-3", "/plant/project");
        ASSERT_TRUE(trail.beginSession("1.0", "/plant/project", "/plant/run"));
        ASSERT_TRUE(trail.sending(kBitsZs, Variant(Int16(8)), "anyone"));
    }
    ASSERT_EQ(service.process.stop(), 0);
    // The service died in the middle of its next line, 20 KiB of it on the disk.
    std::ofstream(service.trail(), std::ios::app) << "seq 3 2027-01-04T14:05:09.120+01:00 sending write \""
                                                  << std::string(20 * 1024, 'x');
    ASSERT_TRUE(service.process.start());
    ServiceTrail trail(service.socket(), "line-3", "/plant/project");
    ASSERT_TRUE(trail.reserve());
    EXPECT_EQ(trail.status().finding, "") << service.process.said();
    EXPECT_EQ(service.lastLine().kind, TrailLine::Kind::Torn);
    EXPECT_EQ(trail.sending(kBitsZs, Variant(Int16(4)), "anyone"), std::optional<std::uint64_t>(4));
    std::ifstream file(service.trail());
    const ChainCheck chain = checkChain(file);
    EXPECT_EQ(chain.brokenLine, 0u) << chain.why;
    ASSERT_EQ(chain.torn.size(), 1u);
    EXPECT_GT(chain.torn[0].bytes, 20u * 1024);
}

} // namespace
