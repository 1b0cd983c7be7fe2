#include "control/parameter_h.h"
#include "protocol/handshake.h"

#include "automation/checked_arith.h"
#include "services/shared_objects.h"

namespace qph {

using namespace protocol;

// The host enters the key handlers directly: what ends them is reported under their own name.
void ParameterH::Antwort1_Click()
{
    hostEntry(reporter_, "Antwort1", [&] { WriteAnswer(AnswerOK); });
}

void ParameterH::Antwort2_Click()
{
    hostEntry(reporter_, "Antwort2", [&] { WriteAnswer(AnswerRepeat); });
}

// Naming-only: a failure ends the answer and nothing is written.
void ParameterH::WriteAnswer(Int16 value)
{
    Int16 bits = BitsZS;
    // After a change of Maschine, BitsZS still holds another machine's word: never write it back.
    if (BitsZSMachine != MaschinenNr)
        bits = toInteger(sharedVariableAccess(site_).ReadVariable(HandshakeName(BitsZSSuffix)));
    if ((bits & value) != 0)
        return;
    Variant word(add16(bits, value));
    Variant ignored;
    sharedVariableAccess(site_).WriteVariable(HandshakeName(BitsZSSuffix), word, ignored);
}

} // namespace qph
