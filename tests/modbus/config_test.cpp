// The channel table of a project file, and text in registers.
#include "runtime/modbus/modbus_toml.h"
#include "runtime/modbus/register_text.h"

#include <gtest/gtest.h>

namespace qph::modbus {
namespace {

const char *const kController = "[[modbus.controllers]]\nhost = \"10.0.0.5\"\nport = 1502\n";

TEST(ModbusConfig, HandshakeTakesSevenRegistersInPollOrderAndTimingsInherit)
{
    auto controllers = parseChannels(toml::parse(std::string("[modbus]\nstale_after_ms = 3000\n") + kController +
                                                 "unit = 3\nwrite_timeout_ms = 250\n"
                                                 "handshake = { designation = \"P2\", register = 100 }\n"
                                                 "tags = [ { name = \"bez\", register = 110, type = \"string\", "
                                                 "registers = 4 } ]\n"));
    ASSERT_EQ(controllers.size(), 1u);
    const ControllerConfig &c = controllers[0];
    EXPECT_EQ(c.label(), "10.0.0.5:1502 unit 3");
    EXPECT_EQ(c.timing.staleAfter.count(), 3000);
    EXPECT_EQ(c.timing.writeTimeout.count(), 250);
    EXPECT_EQ(c.timing.responseTimeout.count(), 100);
    ASSERT_EQ(c.tags.size(), 8u);
    const char *members[] = {"apparat", "auftrag", "status", "button1", "button2", "bits_vs", "bits_zs"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(c.tags[std::size_t(i)].name, std::string("Ch1.P2_T_rezept<.mP2_mw_ph_") + members[i] + ">");
        EXPECT_EQ(c.tags[std::size_t(i)].address, 100 + i);
        EXPECT_EQ(c.tags[std::size_t(i)].type, TagType::Int16);
    }
    EXPECT_EQ(c.tags[7].type, TagType::String);
    EXPECT_EQ(c.firstAddress(), 100);
    EXPECT_EQ(c.blockLength(), 14);
}

TEST(ModbusConfig, ProjectWithoutModbusHasNoChannels)
{
    EXPECT_TRUE(parseChannels(toml::parse("[project]\nname = \"demo\"\n")).empty());
}

TEST(ModbusConfig, UnusableTablesAreRefusedWithKeyAndLine)
{
    struct Case {
        std::string rest; // after host and port
        std::string message;
    } cases[] = {
        {"colour = 1\nhandshake = { designation = \"M1\", register = 0 }\n",
         "line 4: modbus.controllers[0]: unknown key \"colour\""},
        {"unit = 300\nhandshake = { designation = \"M1\", register = 0 }\n",
         "line 4: modbus.controllers[0].unit: 300 is outside 0 to 255"},
        {"unit = 250\nhandshake = { designation = \"M1\", register = 0 }\n",
         "line 4: modbus.controllers[0].unit: a Modbus TCP unit id is 0 to 247 or 255"},
        {"", "line 1: modbus.controllers[0]: maps no process variable (give handshake or tags)"},
        {"tags = [ { name = \"a\", register = 0 }, { name = \"b\", register = 0 } ]\n",
         "line 1: modbus.controllers[0]: \"a\" and \"b\" share register 0"},
        {"tags = [ { name = \"a\", register = 0 }, { name = \"b\", register = 125 } ]\n",
         "line 1: modbus.controllers[0]: registers 0 to 125 do not fit into one read of 125 registers"},
        {"tags = [ { name = \"a\", register = 70000 } ]\n",
         "line 4: modbus.controllers[0].tags[0].register: 70000 is outside 0 to 65535"},
        {"tags = [ { name = \"a\", register = 1, type = \"float\" } ]\n",
         "line 4: modbus.controllers[0].tags[0].type: \"float\" is neither \"int16\" nor \"string\""},
        {"tags = [ { name = \"a\", register = 1, type = \"string\" } ]\n",
         "line 4: modbus.controllers[0].tags[0].registers: missing"},
        {"response_timeout_ms = 500\nhandshake = { designation = \"M1\", register = 0 }\n",
         "line 1: modbus.controllers[0]: response_timeout_ms must be shorter than write_timeout_ms"},
        {"poll_interval_ms = \"fast\"\nhandshake = { designation = \"M1\", register = 0 }\n",
         "line 4: modbus.controllers[0].poll_interval_ms: not an integer"},
    };
    for (const Case &c : cases) {
        try {
            parseChannels(toml::parse(kController + c.rest));
            ADD_FAILURE() << "accepted: " << c.rest;
        } catch (const ConfigError &error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.rest;
        }
    }
}

TEST(ModbusConfig, NameOrControllerGivenTwiceIsRefused)
{
    const std::string m1 = "handshake = { designation = \"M1\", register = 0 }\n";
    EXPECT_THROW(parseChannels(toml::parse(kController + m1 + kController + "unit = 2\n" + m1)), ConfigError);
    EXPECT_THROW(parseChannels(toml::parse(kController + m1 + kController + "tags = [ { name = \"x\", register = 0 } ]\n")),
                 ConfigError);
}

TEST(RegisterText, TwoAsciiBytesPerRegisterHighByteFirst)
{
    EXPECT_EQ(encodeText("M1", 4), (std::vector<std::uint16_t>{0x4D31, 0, 0, 0}));
    EXPECT_EQ(encodeText("ABC", 2), (std::vector<std::uint16_t>{0x4142, 0x4300}));
    const std::uint16_t registers[] = {0x4142, 0x4300, 0x4445};
    EXPECT_EQ(decodeText(registers), "ABC"); // stops at the first NUL
    const std::uint16_t full[] = {0x4142, 0xC943};
    EXPECT_EQ(decodeText(full), "AB?C");
    EXPECT_THROW(encodeText("ABCDE", 2), std::invalid_argument);
    EXPECT_THROW(encodeText("\xC3\xA4", 2), std::invalid_argument);
}

} // namespace
} // namespace qph::modbus
