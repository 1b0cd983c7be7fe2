// The operator's answers to a controller are awaited off the thread that presses: the press
// returns before any confirmation, the writes to one controller go out in the order of the
// presses, and a confirmation that never comes is recorded and reported under the key's name
// without becoming one of the control's own reports.
#include "demo_on_modbus.h"
#include "machine_process.h"
#include "peer_fixture.h"
#include "platform/module_state.h"
#include "runtime/hmi_runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

} // namespace
} // namespace qph::modbus::test
