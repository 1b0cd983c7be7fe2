#pragma once

#include "automation/types.h"

namespace qph::simulation {

// What a machine reports of its program; each host tells it in its own words.
struct MachineEvent {
    enum class Kind {
        ServiceOn,              // a transfer begins with the service bit
        ServiceOff,             // a transfer begins without it again
        TransferStarted,        // new texts: unit, order, state "loading"
        TransferRunning,        // the parameters go to the machine
        Requested,              // bits_vs asks for an answer (in the random program, maybe for none)
        Answered,               // the answer bit asked for arrived in bits_zs
        AnswerChangedOtherBits, // that answer also changed bits the machine published
        UnexpectedAnswer,       // an answer bit arrived that the machine did not ask for
        Cleared,                // the machine took the answer: request and answer cleared
        Ready,                  // the transfer is over
    };

    Kind kind;
    int transfer = 0;
    int request = 0;
    Int16 answer = 0; // the answer bit of the request (protocol::AnswerOK, AnswerRepeat), 0 for none
    Int16 bitsZs = 0; // bits_zs as the operator's side wrote it (answers)
    // The words as the machine holds them after the event.
    Int16 unit = 0, order = 0, status = 0, bitsVs = 0;
};

} // namespace qph::simulation
