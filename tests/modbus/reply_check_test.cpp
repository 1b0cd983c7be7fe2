// Every field of a reply frame is checked against its request: transaction and protocol id, unit
// id, function code, byte count or echo, and the header's length field.
#include "runtime/modbus/modbus_exchange.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace qph::modbus::test {
namespace {

// A reply frame: MBAP header (its length field computed unless given) and PDU.
std::vector<std::uint8_t> frame(int tid, int protocol, int unit, std::initializer_list<int> pdu, int length = -1)
{
    const int stated = length >= 0 ? length : int(pdu.size()) + 1;
    std::vector<std::uint8_t> bytes = {std::uint8_t(tid >> 8),    std::uint8_t(tid),    std::uint8_t(protocol >> 8),
                                       std::uint8_t(protocol),    std::uint8_t(stated >> 8), std::uint8_t(stated),
                                       std::uint8_t(unit)};
    for (int byte : pdu)
        bytes.push_back(std::uint8_t(byte));
    return bytes;
}

TEST(ModbusReplyCheck, EveryFieldOfTheReplyMustAnswerTheRequest)
{
    const Request read = readRequest(1, 0, 2);
    const Request writeOne = writeRequest(1, 6, {8});
    const Request writeMany = writeRequest(1, 8, {1, 2});
    Request gateway = read;
    gateway.anyUnit = true;
    Request seventh = read;
    seventh.transaction = 7;
    const struct {
        const Request &request;
        std::vector<std::uint8_t> reply;
        std::string fault;
    } cases[] = {
        {read, frame(0, 0, 1, {0x03, 4, 0, 1, 0, 2}), ""},
        {read, frame(0, 0, 1, {0x83, 2}), ""}, // an exception is a reply
        {read, frame(5, 0, 1, {0x03, 4, 0, 1, 0, 2}), "transaction id 5 instead of 0"},
        {read, frame(0, 1, 1, {0x03, 4, 0, 1, 0, 2}), "protocol id 1 instead of 0"},
        {read, frame(0, 0, 2, {0x03, 4, 0, 1, 0, 2}), "unit id 2 instead of 1"},
        {read, frame(0, 0, 1, {0x04, 4, 0, 1, 0, 2}), "function code 0x04 instead of 0x03"},
        {read, frame(0, 0, 1, {0x03, 2, 0, 1}), "byte count 2 for 2 registers"},
        {read, frame(0, 0, 1, {0x03, 4, 0, 1, 0, 2}, 9), "length field 9 for 7 bytes"},
        {read, frame(0, 0, 1, {0x03}), "a frame of 8 bytes"},
        {writeOne, frame(0, 0, 1, {0x06, 0, 6, 0, 8}), ""},
        {writeOne, frame(0, 0, 1, {0x06, 0, 6, 0, 9}), "a confirmation of 9 at register 6 for 8 at register 6"},
        {writeOne, frame(0, 0, 1, {0x06, 0, 7, 0, 8}), "a confirmation of 8 at register 7 for 8 at register 6"},
        {writeOne, frame(0, 0, 0, {0x06, 0, 6, 0, 8}), "unit id 0 instead of 1"},
        {writeMany, frame(0, 0, 1, {0x10, 0, 8, 0, 2}), ""},
        {writeMany, frame(0, 0, 1, {0x90, 4}), ""},
        {writeMany, frame(0, 0, 1, {0x10, 0, 8, 0, 3}), "a confirmation of 3 at register 8 for 2 at register 8"},
        {writeMany, frame(0, 0, 1, {0x83, 2}), "function code 0x83 instead of 0x10"},
        {writeMany, frame(0, 1, 2, {0x10, 0, 8, 0, 2}), "protocol id 1 instead of 0"},
        // The reply carries its request's own id back; any other answers another request.
        {seventh, frame(7, 0, 1, {0x03, 4, 0, 1, 0, 2}), ""},
        {seventh, frame(6, 0, 1, {0x03, 4, 0, 1, 0, 2}), "transaction id 6 instead of 7"},
        {seventh, frame(0, 0, 1, {0x83, 2}), "transaction id 0 instead of 7"},
        // A gateway that answers with another unit id, where the project says it does.
        {gateway, frame(0, 0, 2, {0x03, 4, 0, 1, 0, 2}), ""},
        {gateway, frame(0, 1, 2, {0x03, 4, 0, 1, 0, 2}), "protocol id 1 instead of 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replyFault(c.request, c.reply.data(), int(c.reply.size())), c.fault)
            << "function " << int(c.request.function) << ", expected \"" << c.fault << "\"";
}

} // namespace
} // namespace qph::modbus::test
