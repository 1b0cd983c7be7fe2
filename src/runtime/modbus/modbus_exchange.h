#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _modbus modbus_t;

namespace qph::modbus {

// One request to a controller: a block read (0x03), or a write of one (0x06) or several (0x10)
// holding registers.
struct Request {
    std::uint8_t unit = 1;
    std::uint8_t function = 0x03;
    std::uint16_t address = 0;
    std::uint16_t count = 0;          // registers read or written
    std::vector<std::uint16_t> words; // what a write writes
    bool anyUnit = false;             // a gateway known to answer with another unit id
    std::uint16_t transaction = 0;    // the id its frame carries, and its reply must carry back
};
Request readRequest(int unit, std::uint16_t address, std::uint16_t count);
Request writeRequest(int unit, std::uint16_t address, std::vector<std::uint16_t> words);

// What came of a request.
struct Reply {
    enum class Kind {
        Valid,     // the reply the request asked for
        Exception, // the controller answered with an exception code
        Invalid,   // a frame came back that is no reply to this request
        Failed,    // no reply: not sent, timed out, or the connection broke
    };
    Kind kind = Kind::Failed;
    bool sent = false;                    // the request went out whole
    int exception = 0;                    // for Exception: the code (1 illegal function …)
    int error = 0;                        // for Failed: errno or libmodbus's error number
    std::string why;                      // for Exception and Invalid: what the reply said
    std::vector<std::uint16_t> registers; // for a valid read
};

// Sends the request over the context's socket and receives and checks its reply, within the
// context's response and byte timeouts. The frame is ours, since libmodbus sends a raw request
// with transaction id 0 whatever came before; libmodbus reads the reply's bytes; the checks are
// ours, since libmodbus 3.1.6 leaves a reply's protocol id and unit id unchecked (and checks
// nothing of a raw request's reply): every field of the reply must answer this request.
//
// Bytes already waiting before the request goes out answer nothing we asked (an unasked copy,
// a replayed frame): the request is not sent, and the reply is Invalid.
Reply exchange(modbus_t *ctx, const Request &request);

// What a reply frame (MBAP header included) has wrong as the reply to `request`: "" when it is
// the reply, else for example "unit id 2 instead of 1".
std::string replyFault(const Request &request, const std::uint8_t *frame, int length);

} // namespace qph::modbus
