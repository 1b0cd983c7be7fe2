#include "frame.h"

#include "protocol/modbus_frame.h"

namespace qph::machine {

namespace {
constexpr std::size_t HeaderLength = protocol::modbus::HeaderLength;
using protocol::modbus::MaxPduLength;
} // namespace

void FrameReader::append(std::span<const std::uint8_t> bytes)
{
    // What was taken goes first, so that the buffer holds one frame at most besides a read.
    buffer_.erase(buffer_.begin(), buffer_.begin() + long(start_));
    start_ = 0;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

FrameReader::Result FrameReader::next(Frame &frame)
{
    const std::uint8_t *at = buffer_.data() + start_;
    const std::size_t available = buffer_.size() - start_;
    // The function code is needed even for a bad header: the exception reply names it.
    if (available < HeaderLength + 1)
        return Result::Incomplete;
    auto word = [&](std::size_t i) { return int(at[i] << 8 | at[i + 1]); };
    frame.transaction = std::uint16_t(word(0));
    frame.unit = at[6];
    const int protocol = word(2);
    const int length = word(4); // the unit and the PDU
    if (protocol != 0 || length < 2 || length > MaxPduLength + 1) {
        frame.pdu.assign(at + HeaderLength, at + HeaderLength + 1);
        start_ = buffer_.size();
        return Result::Malformed;
    }
    const std::size_t total = HeaderLength - 1 + std::size_t(length);
    if (available < total)
        return Result::Incomplete;
    frame.pdu.assign(at + HeaderLength, at + total);
    start_ += total;
    return Result::Complete;
}

} // namespace qph::machine
