/*
 * Builds the names of a machine's handshake variables, takes them apart again, and translates the
 * operator's answer word into a key. Building and parsing rest on the same prefix, middle and
 * suffixes, so a change to the pattern must keep both in step.
 */
#include "protocol/handshake.h"

namespace qph::protocol {

std::string HandshakeName(std::string_view designation, std::string_view suffix)
{
    std::string name;
    // For "M1" and "_mw_ph_status>" this reserves 4 + 12 + 2 * 2 + 14 = 34 characters, for
    // "Ch1.M1_T_rezept<.mM1_mw_ph_status>".
    name.reserve(HandshakePrefix.size() + HandshakeMiddle.size() + 2 * designation.size() + suffix.size());
    return name.append(HandshakePrefix).append(designation).append(HandshakeMiddle).append(designation).append(suffix);
}

std::optional<HandshakeParts> ParseHandshakeName(std::string_view name)
{
    if (!name.starts_with(HandshakePrefix))
        return std::nullopt;
    name.remove_prefix(HandshakePrefix.size());
    // The designation stands twice; a name whose two disagree was not built by HandshakeName.
    const auto middle = name.find(HandshakeMiddle);
    if (middle == std::string_view::npos)
        return std::nullopt;
    const std::string_view designation = name.substr(0, middle);
    std::string_view rest = name.substr(middle + HandshakeMiddle.size());
    if (!rest.starts_with(designation))
        return std::nullopt;
    rest.remove_prefix(designation.size());
    // What is left must equal a suffix exactly. With "M1" first and "M12" second,
    // "2_mw_ph_status>" remains and matches none.
    for (int member = 0; member < int(std::size(HandshakeSuffixes)); ++member)
        if (rest == HandshakeSuffixes[member])
            return HandshakeParts{std::string(designation), member};
    return std::nullopt;
}

bool IsAnswerWord(std::string_view name)
{
    const auto parts = ParseHandshakeName(name);
    return parts && parts->member == BitsZSIndex;
}

AnswerKey AnswerKeyOf(Int16 answer)
{
    // The whole word is compared, not single bits: 8 is OK and 32 is Repeat, but 40, with both
    // bits set, is None.
    return answer == AnswerOK ? AnswerKey::OK : answer == AnswerRepeat ? AnswerKey::Repeat : AnswerKey::None;
}

const char *AnswerKeyName(Int16 answer)
{
    switch (AnswerKeyOf(answer)) {
    case AnswerKey::OK: return "OK";
    case AnswerKey::Repeat: return "Repeat";
    case AnswerKey::None: break;
    }
    return "none";
}

} // namespace qph::protocol
