#pragma once

// What the Modbus tests share: a project's channel table for one machine, and reads by member.
#include "automation/runtime_error.h"
#include "protocol/handshake.h"
#include "runtime/modbus/modbus_variable_access.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qph::modbus::test {

// The channel table of a project with machine M1 on 127.0.0.1:PORT, its handshake at registers
// 0 to 6 and its designation in registers 8 to 11; `timing` is TOML put into [modbus].
inline std::string projectToml(int port, const std::string &timing = "", int unit = 1)
{
    return "[modbus]\n"
           "poll_interval_ms = 20\nresponse_timeout_ms = 100\nconnect_timeout_ms = 100\nstale_after_ms = 1000\n"
           "write_timeout_ms = 300\nreconnect_min_ms = 20\nreconnect_max_ms = 200\n" +
           timing +
           "[[modbus.controllers]]\n"
           "host = \"127.0.0.1\"\n"
           "port = " + std::to_string(port) + "\n"
           "unit = " + std::to_string(unit) + "\n"
           "handshake = { designation = \"M1\", register = 0 }\n"
           "tags = [ { name = \"parameter<.maschinenbez_1>\", register = 8, type = \"string\", registers = 4 } ]\n";
}

inline std::shared_ptr<ModbusVariableAccess> openChannels(const std::string &toml)
{
    return std::make_shared<ModbusVariableAccess>(parseChannelsText(toml, "test project"));
}

// The handshake variable of M1 with this member ("status", "bits_vs" ...).
inline std::string member(const std::string &name)
{
    return qph::protocol::HandshakeName("M1", "_mw_ph_" + name + ">");
}

inline Int16 readMember(VariableAccess &access, const std::string &name)
{
    return toInteger(access.ReadVariable(member(name)));
}

// Runs `step` until it returns true or the time is up; gives whether it did.
inline bool within(std::chrono::milliseconds limit, const std::function<bool()> &step,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(5))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (step())
            return true;
        std::this_thread::sleep_for(pause);
    }
    return false;
}

// The error a read or write raised, or number 0 when it succeeded.
template <class Call>
ErrorInfo failureOf(Call call)
{
    try {
        call();
    } catch (const AutomationError &error) {
        return error.info();
    }
    return {};
}

// How long a call took, in milliseconds.
template <class Call>
double timed(Call call)
{
    const auto started = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

} // namespace qph::modbus::test
