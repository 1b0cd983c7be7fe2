/*
 * Turns one request PDU into its reply PDU on a machine's registers. reply() chooses a handler by
 * the function code; each handler checks size and counts first, then the addresses, and touches
 * the registers only after that, so a refused request changes nothing. The writing handlers go
 * through write(), which tells the machine before storing. Offsets count from the function code at
 * byte 0, as the header is already gone.
 */
#include "requests.h"

#include "machine.h"

namespace qph::machine {

// These few requests are parsed here rather than by libmodbus's modbus_reply: on a bad count it
// sleeps its response timeout and flushes the socket, which would stall every other client, and
// it leaves 0x07 without any reply.
namespace {

namespace function = protocol::modbus::function;
using protocol::modbus::MaxReadCount;
using protocol::modbus::MaxReadWriteWriteCount;
using protocol::modbus::MaxWriteCount;

using Pdu = std::span<const std::uint8_t>;
using Reply = std::vector<std::uint8_t>;

// Big-endian, as Modbus sends it: bytes 0x01 0x2C give 300. There is no bounds check, so callers
// must have checked the PDU's size first.
int word(Pdu pdu, std::size_t at)
{
    return pdu[at] << 8 | pdu[at + 1];
}

void appendWord(Reply &reply, int value)
{
    reply.push_back(std::uint8_t(value >> 8));
    reply.push_back(std::uint8_t(value));
}

// Both come from 16-bit fields, so the sum cannot overflow an int. With 16 registers, address 12
// with count 4 ends exactly at the limit and is served; address 13 with count 4 is not.
bool served(int address, int count)
{
    return address + count <= reg::Count;
}

// The caller must have made sure that 2 * count bytes follow from `at`.
std::vector<std::uint16_t> words(Pdu pdu, std::size_t at, int count)
{
    std::vector<std::uint16_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(std::uint16_t(word(pdu, at + 2 * std::size_t(i))));
    return values;
}

// The machine hears of a write before the registers take it, so that its log line comes first.
void write(Machine &machine, int address, const std::vector<std::uint16_t> &values)
{
    machine.beforeWrite(address, values);
    for (std::size_t i = 0; i < values.size(); ++i)
        machine.mapping()->tab_registers[address + int(i)] = values[i];
}

void appendRegisters(Reply &reply, Machine &machine, int address, int count)
{
    // The byte count fits its one byte: served() lets at most 16 registers through, hence 32
    // bytes.
    reply.push_back(std::uint8_t(2 * count));
    for (int i = 0; i < count; ++i)
        appendWord(reply, machine.mapping()->tab_registers[address + i]);
}

Reply readHoldingRegisters(Machine &machine, Pdu pdu)
{
    // One byte of function code, two of address, two of count.
    if (pdu.size() != 5)
        return exceptionReply(pdu[0], exception::IllegalDataValue);
    const int address = word(pdu, 1), count = word(pdu, 3);
    // The count is judged before the address, so a request wrong in both gets IllegalDataValue.
    if (count < 1 || count > MaxReadCount)
        return exceptionReply(pdu[0], exception::IllegalDataValue);
    if (!served(address, count))
        return exceptionReply(pdu[0], exception::IllegalDataAddress);
    Reply reply{pdu[0]};
    appendRegisters(reply, machine, address, count);
    return reply;
}

Reply writeSingleRegister(Machine &machine, Pdu pdu)
{
    if (pdu.size() != 5)
        return exceptionReply(pdu[0], exception::IllegalDataValue);
    const int address = word(pdu, 1);
    if (!served(address, 1))
        return exceptionReply(pdu[0], exception::IllegalDataAddress);
    write(machine, address, {std::uint16_t(word(pdu, 3))});
    // The confirmation is an echo of the whole request.
    return Reply(pdu.begin(), pdu.end());
}

Reply writeMultipleRegisters(Machine &machine, Pdu pdu)
{
    // Bytes 0 to 5 are read next, so a shorter PDU has to be refused before that.
    if (pdu.size() < 6)
        return exceptionReply(pdu[0], exception::IllegalDataValue);
    const int address = word(pdu, 1), count = word(pdu, 3), bytes = pdu[5];
    // The stated byte count must agree with both the register count and the real length: for 2
    // registers, `bytes` is 4 and the PDU 10 bytes long. words() relies on this.
    if (count < 1 || count > MaxWriteCount || bytes != 2 * count || pdu.size() != 6 + std::size_t(bytes))
        return exceptionReply(pdu[0], exception::IllegalDataValue);
    if (!served(address, count))
        return exceptionReply(pdu[0], exception::IllegalDataAddress);
    write(machine, address, words(pdu, 6, count));
    // Only function code, address and count are confirmed, not the values.
    return Reply(pdu.begin(), pdu.begin() + 5);
}

Reply maskWriteRegister(Machine &machine, Pdu pdu)
{
    if (pdu.size() != 7)
        return exceptionReply(pdu[0], exception::IllegalDataValue);
    const int address = word(pdu, 1), andMask = word(pdu, 3), orMask = word(pdu, 5);
    if (!served(address, 1))
        return exceptionReply(pdu[0], exception::IllegalDataAddress);
    const int current = machine.mapping()->tab_registers[address];
    // Bits set in andMask keep their current value, the others come from orMask: 0x00FF with
    // andMask 0xFFF0 and orMask 0x0005 gives 0x00F0 | 0x0005 = 0x00F5. The machine is told this
    // resulting word, not the masks.
    write(machine, address, {std::uint16_t((current & andMask) | (orMask & ~andMask))});
    return Reply(pdu.begin(), pdu.end());
}

Reply readWriteMultipleRegisters(Machine &machine, Pdu pdu)
{
    if (pdu.size() < 10)
        return exceptionReply(pdu[0], exception::IllegalDataValue);
    const int readAddress = word(pdu, 1), readCount = word(pdu, 3);
    const int writeAddress = word(pdu, 5), writeCount = word(pdu, 7), bytes = pdu[9];
    // The values start at byte 10, so a write of 2 registers makes a PDU of 14 bytes.
    if (readCount < 1 || readCount > MaxReadCount || writeCount < 1 || writeCount > MaxReadWriteWriteCount ||
        bytes != 2 * writeCount || pdu.size() != 10 + std::size_t(bytes))
        return exceptionReply(pdu[0], exception::IllegalDataValue);
    // Both ranges are checked before the write: a bad read range must not leave registers already
    // changed behind an exception.
    if (!served(readAddress, readCount) || !served(writeAddress, writeCount))
        return exceptionReply(pdu[0], exception::IllegalDataAddress);
    // The write comes before the read, so that the reply shows what was written.
    write(machine, writeAddress, words(pdu, 10, writeCount));
    Reply reply{pdu[0]};
    appendRegisters(reply, machine, readAddress, readCount);
    return reply;
}

} // namespace

std::vector<std::uint8_t> exceptionReply(std::uint8_t function, std::uint8_t code)
{
    // The set bit is how a client tells an exception from a normal reply: a refused 0x03 comes
    // back as 0x83, followed by the code.
    return {std::uint8_t(function | protocol::modbus::ExceptionBit), code};
}

std::vector<std::uint8_t> reply(Machine &machine, std::span<const std::uint8_t> pdu)
{
    // The PDU must not be empty. FrameReader sees to that by refusing a header length below 2,
    // which counts the unit and at least a function code.
    switch (pdu[0]) {
    case function::ReadHoldingRegisters:
        return readHoldingRegisters(machine, pdu);
    case function::WriteSingleRegister:
        return writeSingleRegister(machine, pdu);
    case function::WriteMultipleRegisters:
        return writeMultipleRegisters(machine, pdu);
    case function::MaskWriteRegister:
        return maskWriteRegister(machine, pdu);
    case function::ReadWriteMultipleRegisters:
        return readWriteMultipleRegisters(machine, pdu);
    default:
        return exceptionReply(pdu[0], exception::IllegalFunction);
    }
}

} // namespace qph::machine
