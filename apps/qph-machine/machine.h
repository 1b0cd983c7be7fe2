#pragma once

#include "simulation/machine_model.h"

#include <modbus.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qph::machine {

// The registers of one machine, as its controller holds them: the seven handshake words from
// register 0, in the order of simulation::Word, then the designation.
namespace reg {
inline constexpr int Designation = 8;      // 4 registers, 8 ASCII characters
inline constexpr int DesignationLength = 4;
inline constexpr int Count = 16;
} // namespace reg

// One machine of qph-machine: the shared machine model (simulation::MachineModel) on a Modbus
// register block, one step of its program per tick. Every handshake event goes to the log as
// one line.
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
    class Registers : public simulation::HandshakeWords {
    public:
        explicit Registers(modbus_mapping_t *mapping) : mapping_(mapping) {}
        void write(simulation::Word word, Int16 value) override;

    private:
        modbus_mapping_t *mapping_;
    };

    void log(const std::string &line);
    void report(const std::vector<simulation::MachineEvent> &events);

    int unit_;
    std::string designation_;
    std::FILE *log_;
    modbus_mapping_t *mapping_;
    Registers registers_;
    simulation::MachineModel model_;
    long steps_ = 0;
    int answers_ = 0;
    int unexpected_ = 0;
};

} // namespace qph::machine
