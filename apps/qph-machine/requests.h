#pragma once

#include "protocol/modbus_frame.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qph::machine {

class Machine;

namespace exception = protocol::modbus::exception;

// The exception reply to a request with function code `function`.
std::vector<std::uint8_t> exceptionReply(std::uint8_t function, std::uint8_t code);

// The reply PDU to one request PDU on `machine`'s registers: reads with 0x03; writes with 0x06,
// 0x10, 0x16 and 0x17, each of which the machine takes before it is confirmed; an exception for
// anything else (01 an unserved function, 03 a bad count or length, 02 registers it has not).
std::vector<std::uint8_t> reply(Machine &machine, std::span<const std::uint8_t> pdu);

} // namespace qph::machine
