#pragma once

#include "automation/types.h"

namespace qph::simulation {

// A machine's seven handshake words, in the order of protocol::HandshakeSuffixes: the order the
// poll cycle reads them and a controller holds them in its registers.
enum class Word { Apparat, Auftrag, Status, Button1, Button2, BitsVS, BitsZS };

// Where a host keeps a machine's handshake words: the panel's tag store, a Modbus register block.
class HandshakeWords {
public:
    virtual ~HandshakeWords() = default;
    virtual void write(Word word, Int16 value) = 0;
};

} // namespace qph::simulation
