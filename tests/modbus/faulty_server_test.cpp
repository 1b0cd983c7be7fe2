// The channel against a server that breaks the protocol on purpose (faulty_server.py, raw frames):
// no answer goes out while the block reads fail, a reply that answers no request of ours is never
// shown or counted, a write whose confirmation is lost is unconfirmed, not refused, and a server
// that breaks every connection is not hammered with new ones.
#include "machine_process.h"
#include "peer_fixture.h"

#include <gtest/gtest.h>

#include <iostream>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;

bool mentions(const std::vector<Report> &reports, const std::string &text)
{
    for (const Report &report : reports)
        if (report.description.find(text) != std::string::npos)
            return true;
    return false;
}

// Item 1 as the operator met it: the page shows request 1 with its OK key, then every block read
// fails with an exception while writes still work. Each press is refused before anything is
// sent, reported under the key's name and audited as refused.
TEST(ModbusFaultyServer, NoAnswerGoesOutWhileTheBlockReadsFail)
{
    for (const char *code : {"4", "6"}) {
        std::thread([code] {
            MachineProcess server(peerScript("faulty_server.py"),
                                  {"--fault", "read-exception", "--exception", code, "--good", "10"});
            server.start();
            AuditedPanel panel(projectToml(server.port()));
            ASSERT_TRUE(panel.modbus->waitForImages(2s));
            StartedControl page(panel.access);
            ParameterH &control = page.control;
            std::vector<Report> &reports = page.site.reports;
            ASSERT_TRUE((control.state().BitsVS & 8) && !(control.state().BitsZS & 8)) << "request 1 asks for the OK";

            ASSERT_TRUE(within(2s, [&] {
                reports.clear();
                control.Timer_Timer();
                return mentions(reports, "block read failed");
            }));
            EXPECT_EQ(page.shown("Auftrag"), "@QuenloParameterHandling.Order.1");

            constexpr int kPresses = 3;
            for (int press = 0; press < kPresses; ++press) {
                reports.clear();
                control.Antwort1_Click();
                ASSERT_EQ(reports.size(), 1u);
                EXPECT_TRUE(reports[0].message.ends_with("Antwort1")) << reports[0].message;
                EXPECT_NE(reports[0].description.find("write to register 6 refused: no current values (block read "
                                                      "failed: "),
                          std::string::npos)
                    << reports[0].description;
                std::this_thread::sleep_for(30ms);
                control.Timer_Timer();
            }
            server.stop();
            const ChannelStats stats = panel.stats();
            const int received = server.count("write ");
            std::cout << "[ no image ] exception " << code << ": " << kPresses << " presses, " << stats.writesSent
                      << " answers sent, " << received << " received, audited " << panel.audited("refused")
                      << " refused, " << panel.audited("delivered") << " delivered\n";
            EXPECT_EQ(stats.writesSent, 0u);
            EXPECT_EQ(received, 0);
            EXPECT_EQ(panel.audited("refused"), kPresses);
            EXPECT_EQ(panel.audited("delivered"), 0);
        }).join();
    }
}

// The image is current again, but the value the answer was decided from is older than the failed
// reads: the machine may have moved on meanwhile, so the answer is refused until it is read anew.
TEST(ModbusFaultyServer, AnswerDecidedBeforeAFailedReadIsRefusedAfterTheReadsRecover)
{
    MachineProcess server(peerScript("faulty_server.py"),
                          {"--fault", "read-exception", "--exception", "6", "--good", "5", "--bad", "5"});
    server.start();
    AuditedPanel panel(projectToml(server.port()));
    ASSERT_TRUE(panel.modbus->waitForImages(2s));
    const Int16 zs = readMember(*panel.access, "bits_zs");
    ASSERT_TRUE(within(3s, [&] { return panel.stats().pollFailures >= 5 && panel.modbus->channels()[0]->read().ok; }));

    const ErrorInfo error = panel.write(member("bits_zs"), Variant(Int16(zs + 8)));
    EXPECT_EQ(error.description, "Controller 127.0.0.1:" + std::to_string(server.port()) +
                                     ": write to register 6 refused: the value it was decided from is older than a "
                                     "failed block read");
    EXPECT_EQ(panel.write(member("bits_zs"), Variant(Int16(readMember(*panel.access, "bits_zs") + 8))).number, 0);
    server.stop();
    EXPECT_EQ(server.count("write 6 8"), 1);
    EXPECT_EQ(panel.audited("refused"), 1);
    EXPECT_EQ(panel.audited("delivered"), 1);
}

// Answers the OK that the server's machine asks for, through the audited access, once; gives what
// the write raised.
ErrorInfo answerOK(AuditedPanel &panel)
{
    EXPECT_TRUE(panel.modbus->waitForImages(2s));
    return panel.write(member("bits_zs"), Variant(Int16(readMember(*panel.access, "bits_zs") + 8)));
}

struct Fault {
    const char *name;
    std::string readFault, writeFault; // what the channel says is wrong with the frame
};
const Fault kFaults[] = {
    {"unit", "unit id 2 instead of 1", "unit id 2 instead of 1"},
    {"protocol", "protocol id 1 instead of 0", "protocol id 1 instead of 0"},
    {"byte-count", "byte count 22 for 12 registers", "a confirmation of 9 at register 6 for 8 at register 6"},
};

// One read reply in three is wrong and carries values the machine never published: each is
// reported and resets the link, and no read ever answers with its values.
TEST(ModbusFaultyServer, ReplyThatAnswersNoRequestIsReportedAndNeverShown)
{
    for (const Fault &fault : kFaults) {
        MachineProcess server(peerScript("faulty_server.py"), {"--fault", fault.name, "--on", "reads", "--every", "3"});
        server.start();
        AuditedPanel panel(projectToml(server.port()));
        const std::string invalid = "Controller 127.0.0.1:" + std::to_string(server.port()) + ": invalid reply (" +
                                    fault.readFault + "), link reset";
        int shown = 0, foreign = 0;
        bool reported = false;
        const auto until = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < until) {
            const ErrorInfo error = failureOf([&] {
                const Int16 status = readMember(*panel.access, "status");
                const std::string designation = toString(panel.access->ReadVariable("parameter<.maschinenbez_1>"));
                ++shown;
                foreign += status != 3 || designation != "M1";
            });
            reported = reported || error.description == invalid;
            std::this_thread::sleep_for(1ms);
        }
        const ChannelStats stats = panel.stats();
        std::cout << "[ invalid  ] " << fault.name << ": " << shown << " reads answered, " << foreign
                  << " with foreign values; " << stats.invalidReplies << " invalid replies, " << stats.connects
                  << " connections\n";
        EXPECT_GT(shown, 0) << fault.name;
        EXPECT_EQ(foreign, 0) << fault.name;
        EXPECT_TRUE(reported) << fault.name << ": no read said " << invalid;
        EXPECT_GE(stats.invalidReplies, 2u) << fault.name;
        EXPECT_GE(stats.connects, stats.invalidReplies) << fault.name << ": each invalid reply resets the link";
    }
}

// The machine takes the answer but confirms it in a frame that answers no request of ours: the
// answer may have arrived, so it is audited unconfirmed, never delivered.
TEST(ModbusFaultyServer, WriteConfirmedInAnInvalidFrameIsUnconfirmed)
{
    for (const Fault &fault : kFaults) {
        MachineProcess server(peerScript("faulty_server.py"), {"--fault", fault.name, "--on", "writes"});
        server.start();
        AuditedPanel panel(projectToml(server.port()));
        const ErrorInfo error = answerOK(panel);
        server.stop();
        const ChannelStats stats = panel.stats();
        std::cout << "[ invalid  ] " << fault.name << " in a confirmation: " << stats.writesSent << " sent, "
                  << server.count("write 6 8") << " received, audited " << panel.audited("unconfirmed")
                  << " unconfirmed, " << panel.audited("delivered") << " delivered\n";
        EXPECT_EQ(error.description, "Controller 127.0.0.1:" + std::to_string(server.port()) +
                                         ": write to register 6 unconfirmed: invalid reply (" + fault.writeFault + ")");
        EXPECT_EQ(server.count("write 6 8"), 1) << fault.name;
        EXPECT_EQ(stats.writesConfirmed, 0u) << fault.name;
        EXPECT_EQ(stats.invalidReplies, 1u) << fault.name;
        EXPECT_EQ(panel.audited("unconfirmed"), 1) << fault.name;
        EXPECT_EQ(panel.audited("delivered"), 0) << fault.name;
    }
}

// The server saves the answer and closes the connection before it confirms: the machine has it,
// so the trail says unconfirmed, not refused.
TEST(ModbusFaultyServer, WriteWhoseConfirmationIsLostIsUnconfirmedNotRefused)
{
    MachineProcess server(peerScript("faulty_server.py"), {"--fault", "lose-write"});
    server.start();
    AuditedPanel panel(projectToml(server.port()));
    const ErrorInfo error = answerOK(panel);
    server.stop();
    std::cout << "[ lost     ] " << panel.stats().writesSent << " sent, " << server.count("write 6 8")
              << " received, audited " << panel.audited("unconfirmed") << " unconfirmed, " << panel.audited("refused")
              << " refused\n";
    EXPECT_EQ(error.description.rfind("Controller 127.0.0.1:" + std::to_string(server.port()) +
                                          ": write to register 6 unconfirmed: ",
                                      0),
              0u)
        << error.description;
    EXPECT_EQ(server.count("write 6 8"), 1);
    ASSERT_EQ(panel.auditLines().size(), 1u);
    EXPECT_EQ(panel.audited("unconfirmed"), 1) << panel.auditLines()[0];
}

// Each connection answers two requests and breaks. The delay before the next one keeps doubling
// (to 1000 ms here), since no connection lives long enough to start it afresh.
TEST(ModbusFaultyServer, BackOffHoldsAgainstAServerThatBreaksEveryConnection)
{
    MachineProcess server(peerScript("faulty_server.py"), {"--fault", "break", "--good", "2"});
    server.start();
    AuditedPanel panel(projectToml(server.port()) + "reconnect_max_ms = 1000\n");
    std::this_thread::sleep_for(1s);
    const std::uint64_t first = panel.stats().connects;
    std::this_thread::sleep_for(2s);
    const std::uint64_t all = panel.stats().connects;
    std::cout << "[ back-off ] " << all << " connections in 3 s (the server counted " << server.count("connection ")
              << "), " << double(all - first) / 2 << " per second in the last 2 s\n";
    EXPECT_GE(first, 3u) << "the channel gave up";
    EXPECT_LE(all - first, 3u);
}

} // namespace
} // namespace qph::modbus::test
