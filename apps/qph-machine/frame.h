#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qph::machine {

// One Modbus TCP request: its MBAP header's transaction and unit, and its PDU (function code
// first).
struct Frame {
    std::uint16_t transaction = 0;
    std::uint8_t unit = 0;
    std::vector<std::uint8_t> pdu;
};

// The requests of one connection, assembled from its bytes however they arrive: one at a time
// or many frames in one read.
class FrameReader {
public:
    enum class Result {
        Incomplete, // wait for more bytes
        Complete,   // `frame` holds the next request
        Malformed,  // no Modbus TCP header: `frame` holds what it names, and the stream cannot be
                    // followed further
    };

    void append(std::span<const std::uint8_t> bytes);
    Result next(Frame &frame);

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
};

} // namespace qph::machine
