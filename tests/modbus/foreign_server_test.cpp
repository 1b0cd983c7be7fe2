// The channel against a Modbus server it was not written with: Debian's pymodbus
// (pymodbus_server.py). The page shows what the server holds, the answer arrives exactly once
// and is audited delivered, and the server's exceptions are clear errors on a live link.
#include "machine_process.h"
#include "peer_fixture.h"

#include <gtest/gtest.h>

#include <iostream>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;

TEST(ModbusForeignServer, PanelFollowsPymodbusAndItsAnswerArrivesExactlyOnce)
{
    std::thread([] {
        MachineProcess server(peerScript("pymodbus_server.py"), {});
        server.start();
        AuditedPanel panel(projectToml(server.port()));
        ASSERT_TRUE(panel.modbus->waitForImages(2s));
        StartedControl page(panel.access);
        ParameterH &control = page.control;
        EXPECT_EQ(control.state().MaschinenBez[0], "M1");
        EXPECT_EQ(page.shown("Status"), "@QuenloParameterHandling.State.3");
        EXPECT_EQ(page.shown("Auftrag"), "@QuenloParameterHandling.Order.1");

        // The first press answers; the server keeps bits_zs 8, so the next ones find it answered.
        constexpr int kPresses = 3;
        for (int press = 0; press < kPresses; ++press) {
            control.Antwort1_Click();
            std::this_thread::sleep_for(30ms);
            control.Timer_Timer();
        }
        EXPECT_EQ(control.state().BitsZS, 8);
        // A string goes out with 0x10 and reads back.
        Variant designation("M7"), ignored;
        panel.access->WriteVariable("parameter<.maschinenbez_1>", designation, ignored);
        EXPECT_TRUE(within(1s, [&] { return toString(panel.access->ReadVariable("parameter<.maschinenbez_1>")) == "M7"; }));
        for (const Report &report : page.site.reports)
            EXPECT_NE(report.source, kChannelSource) << report.description;
        server.stop();

        const ChannelStats stats = panel.stats();
        std::cout << "[ pymodbus ] " << kPresses << " presses, " << stats.writesSent << " writes sent, "
                  << server.count("write 6 8") << " answers received, audited " << panel.audited("delivered")
                  << " delivered, " << stats.invalidReplies << " invalid replies\n";
        EXPECT_EQ(server.count("write 6 8"), 1);
        EXPECT_EQ(server.count("write 8 19767 0 0 0"), 1);
        EXPECT_EQ(stats.writesSent, 2u);
        EXPECT_EQ(stats.invalidReplies, 0u);
        EXPECT_EQ(panel.audited("delivered"), 2);
        EXPECT_EQ(panel.auditLines().size(), 2u);
    }).join();
}

// pymodbus holds 16 registers; a tag at register 20 makes the block read reach past them.
TEST(ModbusForeignServer, ExceptionFromPymodbusFailsTheBlockReadOnALiveLink)
{
    MachineProcess server(peerScript("pymodbus_server.py"), {});
    server.start();
    std::string toml = projectToml(server.port());
    toml.replace(toml.find("registers = 4 }"), 15, "registers = 4 }, { name = \"bench<.far>\", register = 20 }");
    AuditedPanel panel(toml);
    const std::string controller = "Controller 127.0.0.1:" + std::to_string(server.port());
    ErrorInfo read;
    ASSERT_TRUE(within(2s, [&] {
        read = failureOf([&] { readMember(*panel.access, "status"); });
        return read.description.find("block read failed") != std::string::npos;
    }));
    EXPECT_EQ(read.description, controller + ": block read failed: Illegal data address");
    Variant word(Int16(8)), ignored;
    EXPECT_EQ(failureOf([&] { panel.access->WriteVariable(member("bits_zs"), word, ignored); }).description,
              controller + ": write to register 6 refused: no current values (block read failed: Illegal data address)");
    server.stop();
    EXPECT_EQ(panel.stats().connects, 1u);
    EXPECT_EQ(server.count("write "), 0);
    EXPECT_EQ(panel.audited("refused"), 1);
}

} // namespace
} // namespace qph::modbus::test
