/*
 * Puts one machine's program on a libmodbus register block and turns the model's events into log
 * lines and counters. Events arrive on two paths, tick() moving the model's clock on and
 * beforeWrite() passing it a client's write, and both end in report(). The model writes its own
 * words through Registers into the same block that clients read and write.
 */
#include "machine.h"

#include "protocol/handshake.h"
#include "runtime/modbus/register_text.h"

#include <algorithm>
#include <stdexcept>

namespace qph::machine {

namespace {
using simulation::MachineEvent;
using simulation::MachineTime;
using simulation::Word;

constexpr int BitsZS = int(Word::BitsZS);

// One step of the program is 100 ms of the machine's clock; --fast only takes the steps sooner.
constexpr MachineTime Step{100};
// These durations are whole multiples of Step because tick() moves the clock by Step alone:
// loading, for example, lasts 200 ms of machine time, which is two ticks.
constexpr simulation::MachineTiming Timing{.start = MachineTime{0},
                                           .loading = 2 * Step,
                                           .transferring = 2 * Step,
                                           .answerTaken = Step,
                                           .accepted = 2 * Step,
                                           .idle = Step,
                                           .randomStep = Step};

modbus_mapping_t *newMapping()
{
    // Only holding registers are allocated; the other three tables are empty.
    modbus_mapping_t *mapping = modbus_mapping_new(0, 0, reg::Count, 0);
    // This runs in the constructor's initializer list, so it throws rather than let registers_ and
    // model_ be built on a null mapping.
    if (!mapping)
        throw std::runtime_error("no memory for the registers");
    return mapping;
}
} // namespace

void Machine::Registers::write(Word word, Int16 value)
{
    // The enumerator's value is the register address. A negative value keeps its 16-bit pattern,
    // so -1 is stored as 65535.
    mapping_->tab_registers[int(word)] = std::uint16_t(value);
}

// The initializers depend on the member order in the class: mapping_ must exist before registers_
// takes its pointer, and registers_ before model_ takes it.
Machine::Machine(int unit, std::string designation, std::optional<unsigned> seed, std::FILE *log)
    : unit_(unit), designation_(std::move(designation)), log_(log), mapping_(newMapping()), registers_(mapping_),
      model_({.number = unit, .firstTransfer = 1, .timing = Timing, .seed = seed}, registers_)
{
    auto text = modbus::encodeText(designation_, reg::DesignationLength);
    std::copy(text.begin(), text.end(), mapping_->tab_registers + reg::Designation);
}

Machine::~Machine()
{
    // The mapping belongs to this object alone; copying is deleted, so it is freed once.
    modbus_mapping_free(mapping_);
}

void Machine::log(const std::string &line)
{
    // One line per event, flushed at once: a reader must see it before the client's confirmation.
    std::fprintf(log_, "%s %s\n", designation_.c_str(), line.c_str());
    std::fflush(log_);
}

void Machine::report(const std::vector<MachineEvent> &events)
{
    using Kind = MachineEvent::Kind;
    for (const MachineEvent &e : events) {
        const std::string request = std::to_string(e.request);
        const std::string bitsZs = std::string(protocol::BitsZSWord) + " " + std::to_string(e.bitsZs);
        switch (e.kind) {
        case Kind::ServiceOn:
            log("service on");
            break;
        case Kind::ServiceOff:
            log("service off");
            break;
        case Kind::TransferStarted:
            log("transfer " + std::to_string(e.transfer) + ": unit " + std::to_string(e.unit) + ", order " +
                std::to_string(e.order) + ", state " + std::to_string(e.status));
            break;
        case Kind::Requested:
            log("request " + request + ": " + protocol::BitsVSWord + " " + std::to_string(e.bitsVs) + ", " + protocol::AnswerKeyName(e.answer));
            break;
        case Kind::Answered:
            ++answers_;
            log("answer " + request + ": " + protocol::AnswerKeyName(e.answer) + ", " + bitsZs);
            break;
        case Kind::AnswerChangedOtherBits:
            // A wrong answer adds to unexpected_ and not to answers_, so the two totals printed at
            // exit stay separate.
            ++unexpected_;
            log("answer " + request + " changed other bits: " + bitsZs);
            break;
        case Kind::UnexpectedAnswer:
            ++unexpected_;
            log("unexpected answer: " + bitsZs);
            break;
        case Kind::Cleared:
            log("cleared " + request);
            break;
        case Kind::TransferRunning:
        case Kind::Ready:
            break; // no change of the handshake bits
        }
    }
}

void Machine::tick()
{
    // Machine time is derived from the number of ticks, not from a real clock: the first tick
    // advances the model to 0 ms, the third to 200 ms, however far apart they really come.
    report(model_.advance(steps_ * Step));
    ++steps_;
}

void Machine::beforeWrite(int address, std::span<const std::uint16_t> values)
{
    // Writes that don't cover the BitsZS register are no news to the model.
    if (BitsZS < address || BitsZS >= address + int(values.size()))
        return;
    // The index is relative to the first register written: a write that starts one register before
    // BitsZS has its value in values[1].
    report(model_.bitsZsWritten(Int16(values[std::size_t(BitsZS - address)])));
}

} // namespace qph::machine
