#pragma once

#include <modbus.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <span>
#include <string>

namespace qph::machine {

// The registers of one machine, as its controller holds them.
namespace reg {
inline constexpr int Apparat = 0, Auftrag = 1, Status = 2, Button1 = 3, Button2 = 4, BitsVS = 5, BitsZS = 6;
inline constexpr int Designation = 8;      // 4 registers, 8 ASCII characters
inline constexpr int DesignationLength = 4;
inline constexpr int Count = 16;
} // namespace reg

// One machine's parameter transfers: texts change while a transfer loads, then the machine asks
// for the operator's OK (bits_vs 8|2) and waits for bit 8 in bits_zs; every third transfer first
// fails and asks for a Repeat (32|4) instead; every fourth runs with the service bit 16. With a
// seed the request words are random instead, some asking for an answer and some not. Every
// handshake event goes to the log as one line.
class Machine {
public:
    Machine(int unit, std::string designation, std::optional<unsigned> seed, std::FILE *log);
    ~Machine();
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    int unit() const { return unit_; }
    const std::string &designation() const { return designation_; }
    modbus_mapping_t *mapping() { return mapping_; }

    // One step of the machine's own program.
    void tick();
    // A client is about to write `values` from `address`; counts an answer before it is confirmed,
    // so a confirmed answer is always in the log.
    void beforeWrite(int address, std::span<const std::uint16_t> values);

    int answers() const { return answers_; }
    int unexpected() const { return unexpected_; }

private:
    enum class Phase { Loading, Waiting, Answered, Idle };
    std::uint16_t &at(int r) { return mapping_->tab_registers[r]; }
    void log(const std::string &line);
    void startTransfer();
    void request(std::uint16_t word, std::uint16_t answerBit);
    void randomStep();

    int unit_;
    std::string designation_;
    std::FILE *log_;
    modbus_mapping_t *mapping_;
    std::optional<std::mt19937> random_;

    Phase phase_ = Phase::Idle;
    int ticksLeft_ = 1;
    int transfer_ = 0;
    int requestId_ = 0;
    bool failedOnce_ = false;
    std::uint16_t answerBit_ = 0;   // 8, 32, or 0 for a request that needs no answer
    std::uint16_t zsBefore_ = 0;    // bits_zs as the machine published it with the request
    int answers_ = 0;
    int unexpected_ = 0;
};

} // namespace qph::machine
