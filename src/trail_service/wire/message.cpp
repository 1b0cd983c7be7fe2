/*
 * Turns a message into one datagram and back. Verb and fields are each followed by a NUL, so empty
 * fields keep their place: "end" with one empty field is "end", NUL, NUL. Both directions apply
 * the same limits on size and number of fields.
 */
#include "trail_service/wire/message.h"

namespace qph::trail_service {

const std::string &Message::field(std::size_t index) const
{
    // Static, because the reference returned must outlive the call.
    static const std::string none;
    return index < fields.size() ? fields[index] : none;
}

std::optional<std::string> encode(const Message &message)
{
    if (message.fields.size() > kMaxFields)
        return std::nullopt;
    std::string datagram;
    const auto add = [&datagram](const std::string &part) {
        if (part.find('\0') != std::string::npos)
            return false;
        datagram += part;
        datagram += '\0';
        return true;
    };
    if (!add(message.verb))
        return std::nullopt;
    for (const std::string &field : message.fields)
        if (!add(field))
            return std::nullopt;
    // The limit covers the NUL bytes too, as it does in decode().
    if (datagram.size() > kMaxMessageBytes)
        return std::nullopt;
    return datagram;
}

std::optional<Message> decode(std::string_view datagram, std::string *problem)
{
    const auto fail = [problem](const char *why) -> std::optional<Message> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (datagram.size() > kMaxMessageBytes)
        return fail("the message is too long");
    if (datagram.empty() || datagram.back() != '\0')
        return fail("the message does not end its last field");
    Message message;
    bool first = true;
    while (!datagram.empty()) {
        // Always found: the last byte was checked to be NUL, and each round removes text just up
        // to and including one NUL, so what is left is empty or still ends in one.
        const std::size_t end = datagram.find('\0');
        std::string part(datagram.substr(0, end));
        datagram.remove_prefix(end + 1);
        if (first) {
            if (part.empty())
                return fail("the message has no verb");
            message.verb = std::move(part);
            first = false;
            continue;
        }
        // Tested before the field is added, so 32 fields pass and the 33rd is refused.
        if (message.fields.size() == kMaxFields)
            return fail("the message has too many fields");
        message.fields.push_back(std::move(part));
    }
    return message;
}

} // namespace qph::trail_service
