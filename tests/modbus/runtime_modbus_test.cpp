// The HMI runtime with a project whose machines are on Modbus: the demo plant's second
// configuration, its plant configuration from the tag store, and every operator answer to a
// controller in the audit trail, delivered or refused; an answer the trail cannot take is not sent.
#include "channel_fixture.h"
#include "demo_on_modbus.h"
#include "machine_process.h"
#include "runtime/hmi_runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;

TEST(RuntimeModbus, DemoPlantOnModbusAuditsEveryAnswerDeliveredOrRefused)
{
    MachineProcess machine({"--machines", "3"});
    machine.start();
    std::string folder;
    auto project = demoOnPort(machine.port(), folder);
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(project.modbus.size(), 3u);
    EXPECT_FALSE(project.simulator.enabled);
    std::shared_ptr<VariableAccess> access;
    {
        runtime::HmiRuntime runtime(std::move(project), runtime::HmiRuntime::Options::quiet());
        access = runtime.createVariableAccess();
        EXPECT_EQ(runtime.linkState("M3").value().kind, LinkState::Kind::Up);
        EXPECT_FALSE(runtime.linkState("M4")) << "a machine on no controller has no link";
    }
    EXPECT_EQ(toString(access->ReadVariable("parameter<.maschinenbez_2>")), "M2"); // from the store
    for (const char *designation : {"M2", "M3"}) // units 2 and 3 of the same controller
        EXPECT_NO_THROW(access->ReadVariable(qph::protocol::HandshakeName(designation, qph::protocol::StateSuffix))) << designation;
    ASSERT_TRUE(within(5s, [&] { return (readMember(*access, "bits_vs") & 8) != 0; }));
    Variant ok(Int16(readMember(*access, "bits_zs") + 8)), ignored;
    access->WriteVariable(member("bits_zs"), ok, ignored);
    // The answer is awaited off the caller's thread: its line comes with the confirmation.
    const std::string trail = folder + "/audit.log";
    const auto writeLines = [&] {
        std::ifstream audit(trail);
        std::vector<std::string> lines;
        for (std::string line; std::getline(audit, line);)
            if (line.find(" write \"") != std::string::npos && line.find(" sending write \"") == std::string::npos)
                lines.push_back(line);
        return lines;
    };
    ASSERT_TRUE(within(5s, [&] { return machine.count(": OK, bits_zs 8") == 1 && !writeLines().empty(); }));

    machine.kill();
    ASSERT_TRUE(within(2s, [&] {
        try {
            readMember(*access, "bits_vs");
            return false;
        } catch (const AutomationError &) {
            return true;
        }
    }));
    Variant again(Int16(8));
    EXPECT_THROW(access->WriteVariable(member("bits_zs"), again, ignored), AutomationError);

    const std::vector<std::string> lines = writeLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string name = "write \"" + member("bits_zs") + "\" 8 ";
    EXPECT_NE(lines[0].find(name + "delivered"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(name + "refused: \"Controller 127.0.0.1:" + std::to_string(machine.port()) + " unreachable"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(machine.count(": OK, bits_zs 8"), 1);
    std::filesystem::remove_all(folder);
}

// The run folder's audit.log is a folder, so the trail can take no line: an answer for the
// controller and a write to the panel's own store are both refused before anything is sent. The
// answer's press returns at once (its line is written on the controller's writer thread), and
// its refusal is reported under its key; the store's write fails where it is made.
TEST(RuntimeModbus, AnAnswerTheAuditTrailCannotTakeNeverReachesTheController)
{
    MachineProcess machine({"--machines", "3"});
    machine.start();
    std::string folder;
    auto project = demoOnPort(machine.port(), folder);
    ASSERT_FALSE(folder.empty());
    const std::string trail = folder + "/audit.log";
    const std::string cannot = "The audit trail " + trail + " cannot be written; the write was refused";
    std::filesystem::create_directory(trail);
    runtime::HmiRuntime runtime(std::move(project), runtime::HmiRuntime::Options::quiet());
    std::mutex mutex; // the answer's outcome comes on the writer's thread
    std::vector<std::string> observed, late;
    runtime.setWriteObserver([&](const std::string &name, const Variant &, runtime::WriteOutcome outcome) {
        std::lock_guard lock(mutex);
        observed.push_back(name + " " + runtime::outcomeName(outcome));
    });
    runtime.setAnswerFailureObserver([&](const std::string &key, const std::string &why) {
        std::lock_guard lock(mutex);
        late.push_back(key + ": " + why);
    });
    auto access = runtime.createVariableAccess();
    ASSERT_TRUE(within(5s, [&] { return (readMember(*access, "bits_vs") & 8) != 0; }));

    Variant answer(Int16(readMember(*access, "bits_zs") + 8)), ignored;
    EXPECT_NO_THROW(access->WriteVariable(member("bits_zs"), answer, ignored)) << "the press waited for the trail";
    ASSERT_TRUE(within(5s, [&] {
        std::lock_guard lock(mutex);
        return !late.empty();
    }));
    Variant name("M9");
    try {
        access->WriteVariable("parameter<.maschinenbez_2>", name, ignored);
        ADD_FAILURE() << "the tag store was written";
    } catch (const AutomationError &error) {
        EXPECT_EQ(error.number(), err::PathFileAccess);
        EXPECT_EQ(error.info().description, cannot);
        EXPECT_EQ(error.info().source, "VariableAccess");
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(late, std::vector<std::string>{"Antwort1: " + cannot});
        EXPECT_EQ(observed, (std::vector<std::string>{member("bits_zs") + " refused", "parameter<.maschinenbez_2> refused"}));
    }
    EXPECT_EQ(toString(access->ReadVariable("parameter<.maschinenbez_2>")), "M2");
    machine.stop();
    EXPECT_EQ(machine.count("M1 answers 0, unexpected 0"), 1);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace qph::modbus::test
