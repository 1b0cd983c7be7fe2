// A controller named by a host name whose name server never answers: reading the project waits
// for the lookups a bounded time in all, the channel reports the silent lookup, and neither a read
// nor the channel's end waits for it. Each lookup against the silent server takes glibc about ten
// seconds; the bounds below only catch a wait for one.
#include "channel_fixture.h"
#include "runtime/project_file/project_reader.h"
#include "silent_name_server.h"

#include <gtest/gtest.h>

#include <iostream>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Made by the first test, before any thread: the namespace goes to threads started later.
const SilentNameServer &silentNameServer()
{
    static const SilentNameServer server;
    return server;
}

class NameLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!silentNameServer().skipReason().empty())
            GTEST_SKIP() << "needs a name server that never answers: " << silentNameServer().skipReason();
    }
};

std::string controller(const std::string &host, const char *designation)
{
    return "[[modbus.controllers]]\nhost = \"" + host + "\"\nport = 1502\nhandshake = { designation = \"" +
           designation + "\", register = 0 }\n";
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST_F(NameLookup, ReadingTheProjectWaitsForAllSilentNamesOnceAndBounded)
{
    struct Case {
        std::vector<std::string> hosts;
        std::string refused; // empty: accepted
    } cases[] = {
        {{"plc-a.silent.test", "plc-b.silent.test", "plc-c.silent.test"}, ""},
        {{"127.0.0.1", "plc-a.silent.test"}, ""},
        // Unanswered, a name stands for itself: the same name twice is still one controller.
        {{"plc-a.silent.test", "PLC-A.silent.test"},
         "project.toml:5: modbus.controllers[2]: controller PLC-A.silent.test:1502 and project.toml:1: "
         "modbus.controllers[1] (plc-a.silent.test:1502) are one controller: both reach name:plc-a.silent.test "
         "port 1502 unit 1"},
    };
    const char *designations[] = {"M1", "M2", "M3"};
    for (const Case &c : cases) {
        std::string text;
        for (std::size_t i = 0; i < c.hosts.size(); ++i)
            text += controller(c.hosts[i], designations[i]);
        const auto start = Clock::now();
        std::string refused;
        try {
            EXPECT_EQ(parseChannelsText(text, "project.toml").size(), c.hosts.size());
        } catch (const qph::runtime::ProjectFileError &error) {
            refused = error.what();
        }
        const double took = secondsSince(start);
        EXPECT_EQ(refused, c.refused) << c.hosts[0] << " beside " << c.hosts[1];
        // The bound is one second in all, not one for each name.
        EXPECT_LT(took, 2.5) << c.hosts[0] << " beside " << c.hosts[1];
        std::cout << c.hosts.size() << " controllers read in " << took << " s\n";
    }
}

TEST_F(NameLookup, TheChannelReportsTheSilentLookupAndEndsWithoutWaitingForIt)
{
    std::string toml = projectToml(1502);
    toml.replace(toml.find("127.0.0.1"), 9, "plc-a.silent.test");
    auto start = Clock::now();
    auto access = openChannels(toml);
    EXPECT_LT(secondsSince(start), 2.5);

    // The connect timeout (100 ms) ends each wait for the lookup; the reads answer at once
    // meanwhile, with the reason.
    ErrorInfo failure;
    const bool reported = within(2s, [&] {
        const auto read = Clock::now();
        failure = failureOf([&] { readMember(*access, "status"); });
        EXPECT_LT(secondsSince(read), 0.5);
        return failure.description.find("no answer to the lookup of plc-a.silent.test within 100 ms") !=
               std::string::npos;
    }, 20ms);
    EXPECT_TRUE(reported) << failure.description;

    Variant word(Int16(8)), ignored;
    start = Clock::now();
    EXPECT_NE(failureOf([&] { access->WriteVariable(member("bits_zs"), word, ignored); }).number, 0);
    EXPECT_LT(secondsSince(start), 0.5);

    // Its lookup is still running on a thread of its own; the end does not wait for it.
    start = Clock::now();
    access.reset();
    EXPECT_LT(secondsSince(start), 1.0);
}

} // namespace
} // namespace qph::modbus::test
