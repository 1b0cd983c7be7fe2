#pragma once

#include <cstdint>

// The facts of a Modbus TCP frame that the channel and qph-machine both rest on.
namespace qph::protocol::modbus {

// The MBAP header: transaction id, protocol id, length, unit id.
inline constexpr int HeaderLength = 7;
inline constexpr int MaxPduLength = 253;

namespace function {
inline constexpr std::uint8_t ReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t WriteSingleRegister = 0x06;
inline constexpr std::uint8_t WriteMultipleRegisters = 0x10;
inline constexpr std::uint8_t MaskWriteRegister = 0x16;
inline constexpr std::uint8_t ReadWriteMultipleRegisters = 0x17;
} // namespace function

// A reply's function code with this bit set is an exception.
inline constexpr std::uint8_t ExceptionBit = 0x80;

namespace exception {
inline constexpr std::uint8_t IllegalFunction = 0x01;
inline constexpr std::uint8_t IllegalDataAddress = 0x02;
inline constexpr std::uint8_t IllegalDataValue = 0x03;
inline constexpr std::uint8_t GatewayTargetFailed = 0x0B;
} // namespace exception

// The most registers one request reads or writes.
inline constexpr int MaxReadCount = 125;
inline constexpr int MaxWriteCount = 123;
inline constexpr int MaxReadWriteWriteCount = 121;

} // namespace qph::protocol::modbus
