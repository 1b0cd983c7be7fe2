#pragma once

#include "runtime/modbus/host_lookup.h"
#include "runtime/modbus/link_state.h"
#include "runtime/modbus/modbus_config.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qph::modbus {

struct Reply;

// What a read of the process image gives: the registers, or why there are none to give.
struct ImageRead {
    bool ok = false;
    std::vector<std::uint16_t> registers;
    std::string error;           // "Controller 127.0.0.1:1502 unreachable: Connection refused"
    std::uint64_t blockRead = 0; // which block read the registers come from; grows with each one
    std::chrono::system_clock::time_point readAt; // when that block read was made
};

// What became of a write.
enum class WriteStatus {
    Confirmed,   // the controller confirmed it
    Refused,     // the controller does not have it: never sent, or rejected by an exception
    Unconfirmed, // sent, but no valid confirmation came back: the controller may have it
};

struct WriteResult {
    WriteStatus status = WriteStatus::Refused;
    std::string error; // why it was not confirmed
};

// Counters of a channel, for tests and diagnostics.
struct ChannelStats {
    std::uint64_t polls = 0;           // block reads that succeeded
    std::uint64_t pollFailures = 0;
    std::uint64_t connects = 0;        // connections made
    std::uint64_t connectFailures = 0;
    std::uint64_t invalidReplies = 0;  // frames or bytes that answered no request of ours; each reset the link
    std::uint64_t writesSent = 0;      // write requests that went out
    std::uint64_t writesConfirmed = 0;
    std::uint64_t writesFailed = 0;    // refused or unconfirmed
    std::uint64_t writesUnconfirmed = 0;
};

// The link to one controller. A thread of its own holds the libmodbus context (a context is not
// thread-safe, so no other thread ever touches it), connects with back-off, reads the block of
// mapped registers once per poll interval into the process image, and delivers writes. Callers
// on other threads only look at the image and queue writes; neither waits for the network,
// except a write for its bounded confirmation.
class ModbusChannel {
public:
    explicit ModbusChannel(ControllerConfig config);
    ~ModbusChannel(); // stops the thread; a write still waiting fails
    // Asks the thread to stop and wakes it from a blocked request at once, whatever the peer
    // does, so that several channels can stop side by side before any is joined.
    void requestStop();
    ModbusChannel(const ModbusChannel &) = delete;
    ModbusChannel &operator=(const ModbusChannel &) = delete;

    const ControllerConfig &config() const { return config_; }

    // `count` registers from `address` out of the image, at once. Fails while the controller is
    // unreachable, before its first read, and when the last read is older than the staleness limit.
    ImageRead read(std::uint16_t address, std::uint16_t count) const;
    // The whole block, from firstAddress() on, or why there is none.
    ImageRead read() const { return read(first_, length_); }
    std::uint16_t firstAddress() const { return first_; }

    // Writes the registers and waits for the controller's confirmation, at most the write timeout
    // (plus at most twice the response timeout when the request is already on the wire, the
    // first byte and the rest of the reply each bounded by it). A write that fails is never sent
    // later, so nothing arrives twice.
    //
    // A write is an answer decided from the image, so it is refused unless the image is current:
    // the last block read succeeded, within the staleness limit, and no block read has failed
    // since `decidedFrom` (the ImageRead::blockRead the value was decided from; 0 for a value
    // decided from no read of the image).
    WriteResult write(std::uint16_t address, std::vector<std::uint16_t> words, std::uint64_t decidedFrom = 0);
    // "Controller HOST:PORT: write to register ADDRESS", as the results name a write.
    std::string writeTarget(std::uint16_t address) const;
    // Why write() would refuse this write at once, before sending it; empty when it would not.
    std::string refusal(std::uint16_t address, std::uint64_t decidedFrom = 0) const;

    // Waits until the image holds a first block read, or the time is up (for start-up, not for
    // the user-interface thread).
    bool waitForImage(Milliseconds timeout) const;

    // The last failed block read or lost link, counted as ImageRead::blockRead is: a value read
    // from an earlier block read is no longer answered from.
    std::uint64_t lastFailure() const;

    ChannelStats stats() const;
    // What the operator should know of the link now; safe from any thread, never waits. An
    // outage is one state from its first failure to the next block read that succeeds: its kind
    // becomes Unreachable once the link was lost in it and stays so, and its time never moves.
    LinkState linkState() const;
    // Where the channel thread tells of a link it reset (bytes that answered no request of ours):
    // one line each, for the report log.
    void reportTo(std::function<void(const std::string &)> report);

private:
    struct WriteRequest;
    struct Connection; // the thread's own: its link, back-off and clocks
    void run();
    bool waitForWork(const Connection &connection);
    bool connect(Connection &connection);
    void sendWrites(Connection &connection);
    std::shared_ptr<WriteRequest> nextWrite(const std::string &controller, std::string &target);
    void settleWrite(WriteRequest &request, const Reply &reply, const std::string &target);
    void poll(Connection &connection);
    bool beating(Connection &connection, const std::vector<std::uint16_t> &registers);
    void drop(Connection &connection, const std::string &why, bool reset = false);
    void publishSocket(int fd);
    void closeLink(Connection &connection);
    void lost(Connection &connection, const Reply &reply);
    void failedLocked(bool linkLost);
    bool currentLocked() const;
    void failQueued(const std::string &reason);
    std::string notCurrent(std::uint64_t decidedFrom) const;
    std::string refusalLocked(std::uint16_t address, std::uint64_t decidedFrom) const;

    const ControllerConfig config_;
    const std::uint16_t first_;
    const std::uint16_t length_;

    mutable std::mutex mutex_;
    mutable std::condition_variable imageChanged_; // also signals finished writes
    std::condition_variable wake_;                 // the thread: a write or the stop arrived
    bool stop_ = false;
    bool connected_ = false;
    bool resetting_ = false; // the link was reset and is being made again: not yet an outage to show
    bool haveImage_ = false;
    std::string down_;                        // with the link down: why, as reads and writes report it
    std::string lastError_ = "no block read yet"; // with the link up and no image: why not
    std::vector<std::uint16_t> image_;
    std::chrono::steady_clock::time_point imageTime_;
    std::chrono::system_clock::time_point outageSince_ = std::chrono::system_clock::now();
    std::chrono::system_clock::time_point imageSince_ = outageSince_; // the wall time of imageTime_
    bool inOutage_ = true;      // from the start or a failure until a block read succeeds
    bool outageLost_ = false;   // the link was lost during this outage
    bool outageAnswered_ = false; // the controller answered a block read (with an exception) during it
    std::function<void(const std::string &)> report_;
    std::uint64_t sequence_ = 0;    // counts block reads and lost links together
    std::uint64_t imageFrom_ = 0;   // the block read the image comes from
    std::uint64_t lastFailure_ = 0; // the last failed block read or lost link
    std::deque<std::shared_ptr<WriteRequest>> queue_;
    ChannelStats stats_;

    // The link's socket while it is open, so that requestStop can shut it down from another
    // thread: libmodbus waits in select/recv, and only the socket's end wakes it.
    std::mutex socketMutex_;
    int socket_ = -1;
    bool stopping_ = false; // under socketMutex_: no socket is published any more
    // The host's name, looked up off this thread's wait, which requestStop ends.
    HostLookup lookup_;

    std::thread thread_; // last: starts once everything above exists
};

} // namespace qph::modbus
