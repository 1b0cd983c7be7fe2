// The channel table of a project file, and text in registers.
#include "runtime/modbus/modbus_toml.h"
#include "runtime/modbus/register_text.h"

#include <gtest/gtest.h>

namespace qph::modbus {
namespace {

const char *const kController = "[[modbus.controllers]]\nhost = \"10.0.0.5\"\nport = 1502\n";

TEST(ModbusConfig, HandshakeTakesSevenRegistersInPollOrderAndTimingsInherit)
{
    // stale_after_ms has to stand before kController: after the [[modbus.controllers]] header the
    // key would belong to the controller, and inheritance would go untested.
    auto controllers = parseChannelsText(std::string("[modbus]\nstale_after_ms = 3000\n") + kController +
                                             "unit = 3\nwrite_timeout_ms = 250\n"
                                             "handshake = { designation = \"P2\", register = 100 }\n"
                                             "tags = [ { name = \"bez\", register = 110, type = \"string\", "
                                             "registers = 4 } ]\n",
                                         "project.toml");
    ASSERT_EQ(controllers.size(), 1u);
    const ControllerConfig &c = controllers[0];
    EXPECT_EQ(c.label(), "10.0.0.5:1502 unit 3");
    // Three sources of a timing: 3000 is inherited from [modbus], 250 is the controller's own, and
    // 100 is the default, since neither table sets response_timeout_ms.
    EXPECT_EQ(c.timing.staleAfter.count(), 3000);
    EXPECT_EQ(c.timing.writeTimeout.count(), 250);
    EXPECT_EQ(c.timing.responseTimeout.count(), 100);
    // Seven handshake tags plus "bez". The assertion ends the test on a mismatch, which keeps the
    // indexing below within bounds.
    ASSERT_EQ(c.tags.size(), 8u);
    // The position in this list is also the offset from the handshake's register: "status" at
    // index 2 is read from 102, "bits_zs" at index 6 from 106.
    const char *members[] = {"apparat", "auftrag", "status", "button1", "button2", "bits_vs", "bits_zs"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(c.tags[std::size_t(i)].name, std::string("Ch1.P2_T_rezept<.mP2_mw_ph_") + members[i] + ">");
        EXPECT_EQ(c.tags[std::size_t(i)].address, 100 + i);
        EXPECT_EQ(c.tags[std::size_t(i)].type, TagType::Int16);
    }
    EXPECT_EQ(c.tags[7].type, TagType::String);
    EXPECT_EQ(c.firstAddress(), 100);
    // The string at 110 fills four registers, so the block runs from 100 to 113, which is 14. The
    // unmapped registers 107 to 109 are counted because one read spans them.
    EXPECT_EQ(c.blockLength(), 14);
    EXPECT_FALSE(c.acceptAnyUnit); // every reply must echo the unit id unless the project says so
    const auto gateway = parseChannelsText(std::string("[modbus]\n") + kController + "accept_any_unit = true\n"
                                               "handshake = { designation = \"P2\", register = 100 }\n",
                                           "project.toml");
    ASSERT_EQ(gateway.size(), 1u);
    EXPECT_TRUE(gateway[0].acceptAnyUnit);
}

// The heartbeat need not be a variable of the project, but every block read must reach it.
TEST(ModbusConfig, HeartbeatIsReadWithTheBlock)
{
    // One heartbeat lies behind the handshake's registers 10 to 16 and one before them, so the
    // block has to grow at either end.
    for (int address : {40, 3}) {
        const auto controllers = parseChannelsText(
            std::string(kController) + "handshake = { designation = \"M1\", register = 10 }\nheartbeat = { register = " +
                std::to_string(address) + ", stale_after_ms = 1500 }\n",
            "project.toml");
        ASSERT_EQ(controllers.size(), 1u);
        // Must be an assertion, because the next lines dereference the heartbeat.
        ASSERT_TRUE(controllers[0].heartbeat);
        EXPECT_EQ(controllers[0].heartbeat->address, address);
        EXPECT_EQ(controllers[0].heartbeat->staleAfter.count(), 1500);
        EXPECT_EQ(controllers[0].firstAddress(), std::min(address, 10));
        // Registers 10 to 40 make 31; registers 3 to 16 make 14.
        EXPECT_EQ(controllers[0].blockLength(), address == 40 ? 31 : 14);
    }
}

TEST(ModbusConfig, ProjectWithoutModbusHasNoChannels)
{
    // Goes through ProjectFile and readChannels, since parseChannelsText refuses a [project] table
    // as an unknown key.
    const runtime::ProjectFile file("[project]\nname = \"demo\"\n", "project.toml");
    EXPECT_TRUE(readChannels(file.root({"project", "modbus"})).empty());
}

TEST(ModbusConfig, UnusableTablesAreRefusedWithFileLineAndSetting)
{
    struct Case {
        std::string rest; // after host and port
        std::string message;
    } cases[] = {
        {"colour = 1\nhandshake = { designation = \"M1\", register = 0 }\n",
         "project.toml:4: modbus.controllers[1]: unknown key \"colour\""},
        {"handshake = { designation = \"M1\", register = 0, unit = 2 }\n",
         "project.toml:4: modbus.controllers[1].handshake: unknown key \"unit\""},
        {"tags = [ { name = \"a\", register = 1, size = 2 } ]\n",
         "project.toml:4: modbus.controllers[1].tags[1]: unknown key \"size\""},
        {"unit = 300\nhandshake = { designation = \"M1\", register = 0 }\n",
         "project.toml:4: modbus.controllers[1].unit: 300 is outside 0 to 255"},
        {"unit = 250\nhandshake = { designation = \"M1\", register = 0 }\n",
         "project.toml:4: modbus.controllers[1].unit: a Modbus TCP unit id is 0 to 247 or 255"},
        {"", "project.toml:1: modbus.controllers[1]: maps no process variable (give handshake or tags)"},
        {"tags = [ { name = \"a\", register = 0 }, { name = \"b\", register = 0 } ]\n",
         "project.toml:1: modbus.controllers[1]: \"a\" and \"b\" share register 0"},
        {"tags = [ { name = \"a\", register = 0 }, { name = \"b\", register = 125 } ]\n",
         "project.toml:1: modbus.controllers[1]: registers 0 to 125 do not fit into one read of 125 registers"},
        {"tags = [ { name = \"a\", register = 70000 } ]\n",
         "project.toml:4: modbus.controllers[1].tags[1].register: 70000 is outside 0 to 65535"},
        {"tags = [ { name = \"a\", register = 1, type = \"float\" } ]\n",
         "project.toml:4: modbus.controllers[1].tags[1].type: \"float\" is neither \"int16\" nor \"string\""},
        {"tags = [ { name = \"a\", register = 1, type = \"string\" } ]\n",
         "project.toml:4: modbus.controllers[1].tags[1].registers: missing"},
        {"tags = [ { name = \"\", register = 1 } ]\n",
         "project.toml:4: modbus.controllers[1].tags[1].name: not a non-empty string"},
        {"tags = { name = \"a\", register = 1 }\n", "project.toml:4: modbus.controllers[1].tags: not an array of tables"},
        {"tags = [ \"a\" ]\n", "project.toml:4: modbus.controllers[1].tags[1]: not a table"},
        {"handshake = \"M1\"\n", "project.toml:4: modbus.controllers[1].handshake: not a table"},
        {"response_timeout_ms = 500\nhandshake = { designation = \"M1\", register = 0 }\n",
         "project.toml:1: modbus.controllers[1]: response_timeout_ms must be shorter than write_timeout_ms"},
        {"poll_interval_ms = \"fast\"\nhandshake = { designation = \"M1\", register = 0 }\n",
         "project.toml:4: modbus.controllers[1].poll_interval_ms: not an integer"},
        {"stale_after_ms = 0\nhandshake = { designation = \"M1\", register = 0 }\n",
         "project.toml:4: modbus.controllers[1].stale_after_ms: 0 is outside 1 to 600000"},
        {"handshake = { designation = \"M1\", register = 0 }\nheartbeat = { register = 20 }\n",
         "project.toml:5: modbus.controllers[1].heartbeat.stale_after_ms: missing"},
        {"handshake = { designation = \"M1\", register = 0 }\nheartbeat = { register = 20, stale_after_ms = 100 }\n",
         "project.toml:5: modbus.controllers[1].heartbeat.stale_after_ms: must be longer than poll_interval_ms (100)"},
        {"handshake = { designation = \"M1\", register = 0 }\nheartbeat = { register = 20, every_ms = 500 }\n",
         "project.toml:5: modbus.controllers[1].heartbeat: unknown key \"every_ms\""},
        {"handshake = { designation = \"M1\", register = 0 }\nheartbeat = { register = 125, stale_after_ms = 500 }\n",
         "project.toml:1: modbus.controllers[1]: registers 0 to 125 do not fit into one read of 125 registers"},
    };
    for (const Case &c : cases) {
        try {
            parseChannelsText(kController + c.rest, "project.toml");
            // Reached only if the parser returned without throwing. It records the failure and
            // lets the remaining cases run.
            ADD_FAILURE() << "accepted: " << c.rest;
        } catch (const runtime::ProjectFileError &error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.rest;
        }
    }
}

TEST(ModbusConfig, TheTableItselfIsStrictToo)
{
    // These texts are parsed as they stand, without kController, so their line numbers count from
    // their own first line. A near miss of a known key earns a suggestion, an unrelated key does
    // not, and a TOML syntax error also surfaces as ProjectFileError.
    struct Case {
        std::string toml, message;
    } cases[] = {
        {"[modbus]\npoll_intervall_ms = 50\n",
         "project.toml:2: modbus: unknown key \"poll_intervall_ms\"; did you mean \"poll_interval_ms\"?"},
        {"modbus = 1\n", "project.toml:1: modbus: not a table"},
        {"[modbus]\ncontrollers = 2\n", "project.toml:2: modbus.controllers: not an array of tables"},
        {"[modbus]\nport = 2\n", "project.toml:2: modbus: unknown key \"port\""},
        // A document of its own holds the channel table only.
        {"[project]\nname = \"x\"\n", "project.toml:1: unknown key \"project\""},
        {"[modbus\n", "project.toml:1: Error while parsing table header: expected ']', saw '\\n'"},
    };
    for (const Case &c : cases) {
        try {
            parseChannelsText(c.toml, "project.toml");
            ADD_FAILURE() << "accepted: " << c.toml;
        } catch (const runtime::ProjectFileError &error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.toml;
        }
    }
}

TEST(ModbusConfig, NameOrControllerGivenTwiceIsRefused)
{
    const std::string m1 = "handshake = { designation = \"M1\", register = 0 }\n";
    // Unit 2 makes the second entry a different controller, so only the variable names, both
    // derived from designation M1, collide.
    EXPECT_THROW(parseChannelsText(kController + m1 + kController + "unit = 2\n" + m1, "project.toml"),
                 runtime::ProjectFileError);
    // The reverse: "x" is a new name, but host, port and the unit left at its default are the
    // same, so only the controller is repeated.
    EXPECT_THROW(parseChannelsText(kController + m1 + kController + "tags = [ { name = \"x\", register = 0 } ]\n",
                                   "project.toml"),
                 runtime::ProjectFileError);
}

// Controllers are compared by where they are reached: the addresses their hosts resolve to, the
// port and the unit, never by how the project spells the host.
TEST(ModbusConfig, OneControllerUnderTwoNamesIsRefusedNamingBoth)
{
    const auto controller = [](const std::string &host, int port, int unit, const char *designation) {
        return "[[modbus.controllers]]\nhost = \"" + host + "\"\nport = " + std::to_string(port) +
               "\nunit = " + std::to_string(unit) + "\nhandshake = { designation = \"" + designation +
               "\", register = 0 }\n";
    };
    struct Case {
        std::string first, second;
        int port, unit; // of the second; the first is on port 1502, unit 1
        std::string reaches; // empty: two controllers
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", 1502, 1, "127.0.0.1"},
        {"127.0.0.1", "localhost", 1502, 1, "127.0.0.1"},
        {"localhost", "127.1", 1502, 1, "127.0.0.1"},
        {"127.0.0.1", "::ffff:127.0.0.1", 1502, 1, "127.0.0.1"},
        {"localhost", "LOCALHOST", 1502, 1, "127.0.0.1"},
        {"127.0.0.1", "localhost", 1503, 1, ""},
        {"127.0.0.1", "localhost", 1502, 2, ""},
        {"127.0.0.1", "127.0.0.2", 1502, 1, ""},
        // The unspecified address is the local host a connect to it reaches.
        {"127.0.0.1", "0.0.0.0", 1502, 1, "127.0.0.1"},
        {"0.0.0.0", "localhost", 1502, 1, "127.0.0.1"},
        {"127.0.0.1", "0", 1502, 1, "127.0.0.1"},
        {"127.0.0.1", "::ffff:0.0.0.0", 1502, 1, "127.0.0.1"},
        {"::1", "::", 1502, 1, "::1"},
        {"0.0.0.0", "0.0.0.0", 1503, 1, ""},
    };
    for (const Case &c : cases) {
        const std::string text = controller(c.first, 1502, 1, "M1") + controller(c.second, c.port, c.unit, "M2");
        try {
            const auto controllers = parseChannelsText(text, "project.toml");
            // Getting here means the pair was accepted, which is right only for rows that expect
            // two controllers; both must then be returned.
            EXPECT_TRUE(c.reaches.empty()) << "accepted: " << c.first << " beside " << c.second;
            EXPECT_EQ(controllers.size(), 2u);
        } catch (const runtime::ProjectFileError &error) {
            // A row expecting two controllers fails here if it is refused, because its empty
            // address cannot match the message. The literal 1502 serves both hosts, as each row
            // expecting a refusal uses that port.
            EXPECT_EQ(std::string(error.what()),
                      "project.toml:6: modbus.controllers[2]: controller " + c.second + ":1502 and "
                      "project.toml:1: modbus.controllers[1] (" + c.first + ":1502) are one controller: both reach " +
                          c.reaches + " port 1502 unit 1")
                << c.first << " beside " << c.second;
        }
    }
}

TEST(RegisterText, TwoAsciiBytesPerRegisterHighByteFirst)
{
    // 'M' is 0x4D and '1' is 0x31, giving 0x4D31; the rest of the requested length is filled with
    // zeros.
    EXPECT_EQ(encodeText("M1", 4), (std::vector<std::uint16_t>{0x4D31, 0, 0, 0}));
    // With an odd number of characters the last one takes the high byte and the low byte stays 0.
    EXPECT_EQ(encodeText("ABC", 2), (std::vector<std::uint16_t>{0x4142, 0x4300}));
    const std::uint16_t registers[] = {0x4142, 0x4300, 0x4445};
    // The third register holds "DE", which must not show up behind the end of the text.
    EXPECT_EQ(decodeText(registers), "ABC"); // stops at the first NUL
    const std::uint16_t full[] = {0x4142, 0xC943};
    // Without a NUL the text ends with the array. 0xC9 is not ASCII and becomes '?', and decoding
    // goes on with the 'C' after it.
    EXPECT_EQ(decodeText(full), "AB?C");
    // Two registers hold four characters; a fifth is refused instead of being cut off.
    EXPECT_THROW(encodeText("ABCDE", 2), std::invalid_argument);
    // These two bytes would fit, so the refusal is for being outside ASCII. Encoding throws where
    // decoding substitutes '?'.
    EXPECT_THROW(encodeText("\xC3\xA4", 2), std::invalid_argument);
}

} // namespace
} // namespace qph::modbus
