/*
 * Carries one Modbus TCP request over a libmodbus context's socket and judges what comes back.
 * exchange() turns away counts out of range, makes sure nothing waits on the socket, sends a frame
 * built here, lets libmodbus read the answer and hands its bytes to replyFault(), whose empty text
 * means the reply fits. The outcome lands in a Reply, where `sent` tells a failure before the
 * frame was out from one after it. Nothing is kept between calls: the transaction id comes with
 * the Request, and readRequest() and writeRequest() leave it at 0 for the caller to set.
 */
#include "runtime/modbus/modbus_exchange.h"

#include "protocol/modbus_frame.h"

#include <modbus.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace qph::modbus {

namespace {

namespace mbtcp = protocol::modbus;
// The header counts the unit id, its last byte, so the function code stands at frame[kHeader] and
// the data begin one byte further on.
constexpr int kHeader = mbtcp::HeaderLength;
constexpr std::uint8_t kReadHolding = mbtcp::function::ReadHoldingRegisters;
constexpr std::uint8_t kWriteOne = mbtcp::function::WriteSingleRegister;
constexpr std::uint8_t kWriteMany = mbtcp::function::WriteMultipleRegisters;
// tooLarge() goes by the protocol header's limits while libmodbus reads the replies by its own, so
// the build stops if the two differ.
static_assert(mbtcp::MaxReadCount == MODBUS_MAX_READ_REGISTERS && mbtcp::MaxWriteCount == MODBUS_MAX_WRITE_REGISTERS &&
              mbtcp::MaxReadWriteWriteCount == MODBUS_MAX_WR_WRITE_REGISTERS);

// High byte first: 0x01 0x2C reads as 300. The caller makes sure that two bytes are there.
std::uint16_t word(const std::uint8_t *at) { return std::uint16_t(at[0] << 8 | at[1]); }

void put(std::vector<std::uint8_t> &bytes, std::uint16_t value)
{
    bytes.push_back(std::uint8_t(value >> 8));
    bytes.push_back(std::uint8_t(value & 0xFF));
}

std::string hex(int value)
{
    const char *digits = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 0xF] + digits[value & 0xF];
}

// The request's frame: MBAP header (its length field filled in last), function code, data.
std::vector<std::uint8_t> requestFrame(const Request &request)
{
    std::vector<std::uint8_t> raw;
    put(raw, request.transaction);
    put(raw, 0); // protocol id
    put(raw, 0); // length, below
    raw.push_back(request.unit);
    raw.push_back(request.function);
    put(raw, request.address);
    // 0x06 carries no count; its one value stands where the other functions put theirs, so `words`
    // must not be empty.
    if (request.function == kWriteOne) {
        put(raw, request.words[0]);
    } else {
        put(raw, request.count);
    }
    if (request.function == kWriteMany) {
        // The byte count has one byte to fit in. The largest write, 123 registers, needs 246, and
        // exchange() has turned away more before it builds a frame.
        raw.push_back(std::uint8_t(2 * request.count));
        for (std::uint16_t value : request.words)
            put(raw, value);
    }
    // The length counts what follows its own field, from the unit id on: a read is 12 bytes and
    // states 6, a 0x10 write of two registers is 17 bytes and states 11.
    const auto length = std::uint16_t(raw.size() - 6);
    raw[4] = std::uint8_t(length >> 8);
    raw[5] = std::uint8_t(length & 0xFF);
    return raw;
}

int responseTimeoutMs(modbus_t *ctx)
{
    std::uint32_t sec = 0, usec = 0;
    modbus_get_response_timeout(ctx, &sec, &usec);
    // Anything below a millisecond is dropped: 0 s and 500000 us give 500.
    return int(sec * 1000 + usec / 1000);
}

// Whether the link is fit for a request: 0 when nothing waits on it; else an errno (the peer
// closed it) or -n for n bytes that arrived outside any request.
int waiting(int fd)
{
    std::uint8_t byte;
    // MSG_PEEK leaves the byte in the queue, and MSG_DONTWAIT keeps an idle link from holding up
    // the request. A result of 0 is the peer's orderly close.
    const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0)
        return ECONNRESET;
    if (peeked < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
    int count = 1;
    ::ioctl(fd, FIONREAD, &count);
    // The peek has seen a byte, so the result must be at least -1 even if the ioctl gives no
    // count; 0 would mean a link with nothing waiting.
    return -std::max(count, 1);
}

// Sends the whole frame within `timeoutMs`; 0, or an errno. The socket does not block.
int sendAll(int fd, const std::vector<std::uint8_t> &frame, int timeoutMs)
{
    // One deadline covers the whole frame, however many partial sends it takes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // With MSG_NOSIGNAL a closed connection comes back as EPIPE instead of ending the process
        // with SIGPIPE.
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        // A full send buffer or an interrupted call is no failure: the loop waits for room and
        // tries again with what is left.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLOUT, 0};
        // Only poll's timeout ends the wait here. When it reports an error on the socket, the next
        // send() returns the errno.
        if (left.count() <= 0 || ::poll(&wait, 1, int(left.count())) == 0)
            return ETIMEDOUT;
    }
    return 0;
}

bool tooLarge(const Request &request)
{
    return request.function == kReadHolding ? request.count > mbtcp::MaxReadCount
                                            : request.count > mbtcp::MaxWriteCount;
}

std::string exceptionText(int code)
{
    // libmodbus numbers its exception texts upwards from MODBUS_ENOBASE; a code outside its table
    // is given as a number.
    if (code > 0 && code < MODBUS_EXCEPTION_MAX)
        return modbus_strerror(MODBUS_ENOBASE + code);
    return "exception code " + std::to_string(code);
}

} // namespace

Request readRequest(int unit, std::uint16_t address, std::uint16_t count)
{
    return Request{std::uint8_t(unit), kReadHolding, address, count, {}};
}

Request writeRequest(int unit, std::uint16_t address, std::vector<std::uint16_t> words)
{
    const auto count = std::uint16_t(words.size());
    // An empty list becomes a 0x10 request with count 0, which exchange() turns away without
    // sending.
    return Request{std::uint8_t(unit), count == 1 ? kWriteOne : kWriteMany, address, count, std::move(words)};
}

std::string replyFault(const Request &request, const std::uint8_t *frame, int length)
{
    // Nine bytes are the least that hold a header, a function code and one data byte; the reads of
    // frame[7] and data[0] below rest on this.
    if (length < kHeader + 2)
        return "a frame of " + std::to_string(length) + " bytes";
    // Any other id answers another request: an unasked copy, or an old frame sent again.
    if (const int id = word(frame); id != request.transaction)
        return "transaction id " + std::to_string(id) + " instead of " + std::to_string(request.transaction);
    if (const int protocol = word(frame + 2); protocol != 0)
        return "protocol id " + std::to_string(protocol) + " instead of 0";
    if (frame[6] != request.unit && !request.anyUnit)
        return "unit id " + std::to_string(frame[6]) + " instead of " + std::to_string(request.unit);
    const std::uint8_t function = frame[7];
    const std::uint8_t *data = frame + kHeader + 1;
    if (function == (request.function | mbtcp::ExceptionBit)) {
        // An exception: libmodbus has read its code, the one byte after the function code.
    } else if (function != request.function) {
        return "function code " + hex(function) + " instead of " + hex(request.function);
    } else if (request.function == kReadHolding) {
        // libmodbus has read as many bytes as the byte count says.
        if (data[0] != 2 * request.count)
            return "byte count " + std::to_string(data[0]) + " for " + std::to_string(request.count) + " registers";
    } else if (length != kHeader + 5) {
        // A write's confirmation is always 12 bytes: header, function code and two words.
        return "a confirmation of " + std::to_string(length) + " bytes";
    } else {
        // 0x06 echoes register and value, 0x10 register and count.
        const std::uint16_t echoed = request.function == kWriteOne ? request.words[0] : request.count;
        if (word(data) != request.address || word(data + 2) != echoed)
            return "a confirmation of " + std::to_string(word(data + 2)) + " at register " + std::to_string(word(data)) +
                   " for " + std::to_string(echoed) + " at register " + std::to_string(request.address);
    }
    // Holds for exceptions too: 9 bytes must state 3. Coming last, it leaves a wrong function code
    // or byte count to be named first.
    if (const int stated = word(frame + 4); stated != length - 6)
        return "length field " + std::to_string(stated) + " for " + std::to_string(length - 6) + " bytes";
    return {};
}

Reply exchange(modbus_t *ctx, const Request &request)
{
    Reply reply;
    // Turned away before the socket is touched, so the reply stays Failed with `sent` false.
    if (request.count == 0 || tooLarge(request)) {
        reply.error = EMBMDATA;
        return reply;
    }
    const int fd = modbus_get_socket(ctx);
    if (const int state = waiting(fd); state < 0) {
        reply.kind = Reply::Kind::Invalid;
        reply.why = std::to_string(-state) + " bytes that answer no request";
        return reply;
    } else if (state > 0) {
        reply.error = state;
        return reply;
    }
    // A part of a frame is never a request the controller acts on; the link is reset after it.
    if (const int error = sendAll(fd, requestFrame(request), responseTimeoutMs(ctx)); error != 0) {
        reply.error = error;
        return reply;
    }
    // From here on a failure leaves open whether the controller acted on the request.
    reply.sent = true;

    std::uint8_t frame[MODBUS_TCP_MAX_ADU_LENGTH];
    // Cleared so that the errno read after a failed receive is not left over from an earlier call.
    errno = 0;
    const int length = modbus_receive_confirmation(ctx, frame);
    if (length == -1) {
        reply.error = errno;
        // libmodbus stops reading where a frame would grow past its largest size.
        if (reply.error == EMBBADDATA) {
            reply.kind = Reply::Kind::Invalid;
            reply.why = "a frame longer than " + std::to_string(MODBUS_TCP_MAX_ADU_LENGTH) + " bytes";
        }
        return reply;
    }
    reply.why = replyFault(request, frame, length);
    if (!reply.why.empty()) {
        reply.kind = Reply::Kind::Invalid;
    } else if (frame[kHeader] & mbtcp::ExceptionBit) {
        reply.kind = Reply::Kind::Exception;
        // The exception code is the byte after the function code, here frame[8].
        reply.exception = frame[kHeader + 1];
        reply.why = exceptionText(reply.exception);
    } else {
        reply.kind = Reply::Kind::Valid;
        // Register i stands at frame[9 + 2 * i], behind the byte count that replyFault() has
        // matched to the request. A write leaves `registers` empty.
        if (request.function == kReadHolding)
            for (int i = 0; i < request.count; ++i)
                reply.registers.push_back(word(frame + kHeader + 2 + 2 * i));
    }
    return reply;
}

} // namespace qph::modbus
