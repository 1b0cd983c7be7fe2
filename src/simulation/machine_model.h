#pragma once

#include "simulation/handshake_words.h"
#include "simulation/machine_event.h"

#include <array>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

namespace qph::simulation {

// The machine's own clock; its host decides how fast it runs against the wall clock.
using MachineTime = std::chrono::milliseconds;

// How long each part of a transfer takes on the machine's clock. Every duration is above zero
// except answerTaken: at zero the machine takes an answer in the same advance that finds it.
struct MachineTiming {
    MachineTime start;        // until the first transfer (or the first random words)
    MachineTime loading;      // new texts, until the parameters go to the machine
    MachineTime transferring; // until the machine asks for the OK, or fails
    MachineTime answerTaken;  // from the answer to clearing request and answer
    MachineTime accepted;     // from the OK taken to the transfer's end
    MachineTime idle;         // between transfers
    MachineTime randomStep;   // the random program holds its words for a few of these
};

struct MachineSettings {
    int number = 1;        // on its line, from 1: picks the machine's units and its random seed
    int firstTransfer = 1; // machines of one line may begin at different points of the program
    MachineTiming timing;
    std::optional<unsigned> seed; // random request words instead of the transfer program
};

// One machine's parameter transfers. Texts change while a transfer loads; then the machine asks
// for the operator's OK (bits_vs 8|2) and waits for bit 8 in bits_zs; every third transfer first
// fails and asks for a Repeat (32|4) instead, and after the answer transfers again; every fourth
// runs with the service bit 16. An answer taken clears request and answer. With a seed the
// request words are random instead, some asking for an answer and some not.
//
// The host gives the time and every value of bits_zs it sees; the model writes the words through
// HandshakeWords and returns what happened.
class MachineModel {
public:
    MachineModel(MachineSettings settings, HandshakeWords &words);

    // Runs the program up to `now`; time never goes back.
    std::vector<MachineEvent> advance(MachineTime now);
    // bits_zs as the operator's side wrote it; the same value again changes nothing.
    std::vector<MachineEvent> bitsZsWritten(Int16 value);

private:
    enum class Phase { Idle, Loading, Transferring, Waiting, Answered, Accepted, Holding };

    void transferStep(MachineTime now, std::vector<MachineEvent> &events);
    void startTransfer(std::vector<MachineEvent> &events);
    void randomStep(MachineTime now, std::vector<MachineEvent> &events);
    void request(Int16 bitsVs, Int16 answer, std::vector<MachineEvent> &events);
    void clearRequest();
    void enter(Phase phase, MachineTime end);
    void write(Word word, Int16 value);
    Int16 serviceBit() const;
    MachineEvent event(MachineEvent::Kind kind, Int16 bitsZs = 0) const;

    MachineSettings settings_;
    HandshakeWords &words_;
    std::array<Int16, 7> published_{}; // the words as the machine last wrote them
    std::optional<std::mt19937> random_;

    Phase phase_ = Phase::Idle;
    MachineTime phaseEnd_;
    MachineTime lastAdvance_{0};
    int transfer_;
    int request_ = 0;
    bool failedOnce_ = false;
    bool service_ = false;
    Int16 answer_ = 0;     // the bit the pending request asks for, 0 for none
    Int16 bitsZs_ = 0;     // bits_zs as last written, by either side
    Int16 zsAsked_ = 0;    // bits_zs when the machine asked
    Int16 answeredZs_ = 0; // bits_zs with the answer
};

} // namespace qph::simulation
