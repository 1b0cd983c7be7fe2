// The operator's answers to a controller are awaited off the thread that presses: the press
// returns before any confirmation, the writes to one controller go out in the order of the
// presses, and a confirmation that never comes is recorded and reported under the key's name
// without becoming one of the control's own reports. The answer's sending line is written off
// that thread too, before the answer leaves; one the trail will not take keeps it from leaving.
#include "demo_on_modbus.h"
#include "support/held_trail.h"
#include "machine_process.h"
#include "peer_fixture.h"
#include "platform/module_state.h"
#include "runtime/hmi_runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> linesOf(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The audited way to a faulty_server.py that confirms every write, through `trail`.
struct HeldPanel {
    // By default the held line does not make the answer too late to send: the write timeout outlasts the hold.
    explicit HeldPanel(std::shared_ptr<qph::test::HeldTrail> held, int writeTimeoutMs = 10000) : trail(std::move(held))
    {
        server.start();
        std::string toml = projectToml(server.port());
        const std::string timeout = "write_timeout_ms = 300";
        toml.replace(toml.find(timeout), timeout.size(), "write_timeout_ms = " + std::to_string(writeTimeoutMs));
        modbus = openChannels(toml);
        access = std::make_shared<runtime::AuditedVariableAccess>(
            std::make_shared<RoutingVariableAccess>(modbus, plantConfiguration()), trail, nullptr, nullptr, nullptr,
            nullptr, [this](const std::string &, const Variant &, runtime::WriteOutcome, const std::string &reason) {
                std::lock_guard lock(trail->mutex);
                late.push_back(reason);
                trail->changed.notify_all();
            });
    }
    MachineProcess server{peerScript("faulty_server.py"), {}};
    std::shared_ptr<qph::test::HeldTrail> trail;
    std::vector<std::string> late; // under the trail's mutex; outlives the writers that fill it
    std::shared_ptr<ModbusVariableAccess> modbus;
    std::shared_ptr<VariableAccess> access;
};

int linesWith(const std::vector<std::string> &lines, const std::string &text)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
        return line.find(text) != std::string::npos;
    }));
}

// The demo plant's Modbus project against a server that takes every write and never confirms it.
TEST(DeferredAnswer, PressReturnsBeforeAConfirmationThatNeverComesAndItsFailureIsReportedUnderTheKey)
{
    // The control's module-wide state (its report count among it) belongs to this thread.
    std::thread([] {
        MachineProcess server(peerScript("faulty_server.py"), {"--fault", "silent-write"});
        server.start();
        std::string folder;
        auto project = demoOnPort(server.port(), folder);
        ASSERT_FALSE(folder.empty());

        std::mutex mutex;
        int settled = 0;
        std::vector<std::pair<std::string, std::string>> failures; // key, why
        runtime::HmiRuntime runtime(std::move(project), runtime::HmiRuntime::Options::quiet());
        runtime.setWriteObserver([&](const std::string &, const Variant &, runtime::WriteOutcome) {
            std::lock_guard lock(mutex);
            ++settled;
        });
        runtime.setAnswerFailureObserver([&](const std::string &key, const std::string &why) {
            std::lock_guard lock(mutex);
            failures.emplace_back(key, why);
        });
        StartedControl page(runtime.createVariableAccess());
        ASSERT_TRUE(page.control.state().BitsVS & 8) << "the server's machine asks for the OK";
        const Int16 reportsBefore = ModuleState::current().MeldungAnzahl;
        const std::size_t siteReportsBefore = page.site.reports.size();

        page.control.Antwort1_Click();
        {
            // The server never confirms, so an outcome known here was not awaited by the press.
            std::lock_guard lock(mutex);
            EXPECT_EQ(settled, 0) << "the press waited for the write's outcome";
        }
        ASSERT_TRUE(within(5s, [&] {
            std::lock_guard lock(mutex);
            return !failures.empty();
        }));
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(settled, 1);
            EXPECT_EQ(failures[0].first, "Antwort1");
            EXPECT_NE(failures[0].second.find("write to register 6 unconfirmed"), std::string::npos)
                << failures[0].second;
        }
        EXPECT_EQ(ModuleState::current().MeldungAnzahl, reportsBefore) << "the late failure became a report";
        EXPECT_EQ(page.site.reports.size(), siteReportsBefore);

        std::vector<std::string> trail = linesOf(folder + "/audit.log");
        std::erase_if(trail, [](const std::string &line) { return line.find(" write \"") == std::string::npos || line.find(" sending write \"") != std::string::npos; });
        ASSERT_EQ(trail.size(), 1u);
        EXPECT_NE(trail[0].find("\" 8 unconfirmed: \""), std::string::npos) << trail[0];
        EXPECT_EQ(linesWith(linesOf(folder + "/reports.log"), "answer \"Antwort1\" unconfirmed: \""), 1);
        // Sent once, and never again once it has failed.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(server.count("write 6 8"), 1);
        std::filesystem::remove_all(folder);
    }).join();
}

// Presses in quick turn, each handed over before the last is confirmed: the server takes them in
// the order of the presses, and each is recorded delivered.
TEST(DeferredAnswer, WritesToOneControllerGoOutInTheOrderOfThePresses)
{
    MachineProcess server(peerScript("faulty_server.py"), {});
    server.start();
    AuditedPanel panel(projectToml(server.port()));
    ASSERT_TRUE(panel.modbus->waitForImages(2s));
    const std::vector<int> pressed = {8, 32, 40, 0, 8};
    for (int word : pressed) {
        Variant value{Int16(word)}, ignored;
        panel.access->WriteVariable(member("bits_zs"), value, ignored);
    }
    ASSERT_TRUE(within(5s, [&] { return panel.audited("delivered") == int(pressed.size()); }))
        << panel.audited("delivered") << " delivered";
    std::vector<int> received;
    for (const std::string &line : server.log())
        if (line.rfind("write 6 ", 0) == 0)
            received.push_back(std::stoi(line.substr(8)));
    EXPECT_EQ(received, pressed);
    std::vector<int> audited;
    for (const std::string &line : panel.auditLines()) {
        const auto value = line.find("\" ") + 2;
        audited.push_back(std::stoi(line.substr(value)));
    }
    EXPECT_EQ(audited, pressed) << "the trail's lines follow the presses";
}

// The trail holds the sending line: the press has returned meanwhile, and nothing reaches the
// controller until the line is taken; then the answer leaves, and its outcome names that line.
TEST(DeferredAnswer, APressReturnsWhileItsSendingLineIsHeldAndTheAnswerLeavesOnlyAfterIt)
{
    HeldPanel panel(std::make_shared<qph::test::HeldTrail>());
    ASSERT_TRUE(panel.modbus->waitForImages(2s));
    Variant ok(Int16(8)), ignored;
    panel.access->WriteVariable(member("bits_zs"), ok, ignored); // a held press would stay here for 5 s
    {
        std::lock_guard lock(panel.trail->mutex);
        EXPECT_FALSE(panel.trail->released) << "the press waited for the trail";
    }
    ASSERT_TRUE(panel.trail->awaits([&] { return panel.trail->entered; }));
    EXPECT_NE(panel.trail->sendingThread, std::this_thread::get_id()) << "the line was written on the pressing thread";
    // Time for an answer sent ahead of its line to reach the server.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(panel.server.count("write 6 8"), 0) << "the answer left before its sending line";
    panel.trail->release();
    ASSERT_TRUE(panel.trail->awaits([&] { return panel.trail->lines.size() == 2; }));
    EXPECT_EQ(panel.trail->lines, (std::vector<std::string>{"sending 8", "write 8 delivered for seq 1"}));
    EXPECT_TRUE(within(2s, [&] { return panel.server.count("write 6 8") == 1; }));
}

// A line held past the write timeout: the answer would arrive late, so it is not sent at all, and
// its refusal names the sending line that was written.
TEST(DeferredAnswer, AnAnswerWhoseLineTookLongerThanTheWriteTimeoutIsNotSent)
{
    HeldPanel panel(std::make_shared<qph::test::HeldTrail>(), 150);
    ASSERT_TRUE(panel.modbus->waitForImages(2s));
    Variant ok(Int16(8)), ignored;
    panel.access->WriteVariable(member("bits_zs"), ok, ignored);
    ASSERT_TRUE(panel.trail->awaits([&] { return panel.trail->entered; }));
    std::this_thread::sleep_for(300ms);
    panel.trail->release();
    ASSERT_TRUE(panel.trail->awaits([&] { return !panel.late.empty(); }));
    {
        std::lock_guard lock(panel.trail->mutex);
        EXPECT_EQ(panel.trail->lines, (std::vector<std::string>{"sending 8", "write 8 refused for seq 1"}));
        EXPECT_NE(panel.late[0].find("not sent within 150 ms"), std::string::npos) << panel.late[0];
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(panel.server.count("write 6"), 0) << "a late answer reached the controller";
}

// A trail that will not take the sending line: the answer never leaves, it is recorded as refused
// (with no sending line to name) and reported as a late failure with the trail's reason.
TEST(DeferredAnswer, AnAnswerWhoseSendingLineIsRefusedNeverLeavesAndIsReportedRefused)
{
    auto trail = std::make_shared<qph::test::HeldTrail>();
    trail->released = trail->refuses = true;
    HeldPanel panel(trail);
    ASSERT_TRUE(panel.modbus->waitForImages(2s));
    Variant ok(Int16(8)), ignored;
    EXPECT_NO_THROW(panel.access->WriteVariable(member("bits_zs"), ok, ignored));
    ASSERT_TRUE(trail->awaits([&] { return !panel.late.empty(); }));
    {
        std::lock_guard lock(trail->mutex);
        EXPECT_EQ(trail->lines, (std::vector<std::string>{"sending refused", "write 8 refused"}));
        EXPECT_EQ(panel.late, std::vector<std::string>{"The audit trail held cannot be written; the write was refused"});
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(panel.server.count("write 6"), 0) << "a refused answer reached the controller";
}

} // namespace
} // namespace qph::modbus::test
