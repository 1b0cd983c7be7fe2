#pragma once

#include "platform/outside_objects.h"
#include "runtime/modbus/answer_writer.h"
#include "runtime/modbus/deferred_writes.h"
#include "runtime/modbus/modbus_channel.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qph::modbus {

// Source of the errors the channel raises.
inline constexpr const char *kChannelSource = "ModbusChannel";
// How long the reads of one poll cycle may take and still see one block read.
inline constexpr Milliseconds kBurst{50};

// The process variables of the Modbus channels, for the control. ReadVariable answers from the
// process image at once; WriteVariable waits for the controller's confirmation at most the
// channel's write timeout. Both fail with -2147467259 and a description that names the
// controller and the cause, source "ModbusChannel"; a write that went out without confirmation
// fails with UnconfirmedWrite.
//
// A write is an answer decided from the value last read of its variable, so the channel refuses
// it when a block read has failed since the image that value came from.
//
// A poll cycle reads several variables one after the other, and the image may change between
// two of them; a request word from one block read beside an answer word from the next would
// make the control answer twice. So the reads of one burst all see the same block read: a
// controller's image is taken afresh when a variable of it is read a second time, after a write,
// or when the image in hand is older than kBurst.
class ModbusVariableAccess : public VariableAccess, public DeferredWrites {
public:
    // Starts one channel thread per controller.
    explicit ModbusVariableAccess(std::vector<ControllerConfig> controllers);
    ~ModbusVariableAccess() override;

    bool contains(const std::string &name) const;
    Variant ReadVariable(const std::string &name) override;
    // An int16 takes the value as a 16-bit integer (6, 13, 94 for one that does not convert), a
    // string one as text that fits its registers (5 otherwise). `result` becomes True.
    void WriteVariable(const std::string &name, Variant &value, Variant &result) override;
    // The same write, awaited on the controller's own writer thread: writes to one controller go
    // out in the order they were handed over. Refused at once for a value that does not convert
    // and for what the channel would refuse before sending.
    bool writeLater(const std::string &name, const Variant &value, Settled settled, Leaving leaving = {}) override;

    // Waits until every channel holds a first image or the time is up; for start-up only.
    bool waitForImages(Milliseconds timeout) const;
    const std::vector<std::unique_ptr<ModbusChannel>> &channels() const { return channels_; }
    // The link of the controller that holds variable `name`; nullopt for a name on no controller.
    std::optional<LinkState> linkState(const std::string &name) const;
    // The link as the values last read of `names` (variables of one controller) show it: while
    // one of them comes from before the link's last failure, an answer decided from it would be
    // refused, so the state is Stale, since that value's block read, even with the link up again.
    // Variables never read do not count; nullopt when the first name is on no controller.
    std::optional<LinkState> shownState(const std::vector<std::string> &names) const;

private:
    struct Mapping {
        ModbusChannel *channel;
        Tag tag;
    };
    struct Snapshot {
        ImageRead image;
        std::chrono::steady_clock::time_point taken;
        std::vector<const Mapping *> read; // the variables answered from it so far
    };
    const Mapping &find(const std::string &name) const;
    std::vector<std::uint16_t> words(const std::string &name, const Mapping &mapping, const Variant &value) const;
    std::uint64_t decidedFrom(const Mapping &mapping);
    void forgetSnapshot(const Mapping &mapping);
    const ImageRead &snapshotFor(const Mapping &mapping);

    std::vector<std::unique_ptr<ModbusChannel>> channels_;
    std::map<std::string, Mapping> tags_;
    struct LastRead {
        std::uint64_t blockRead = 0;
        std::chrono::system_clock::time_point at;
    };
    mutable std::mutex snapshotMutex_;
    std::map<const ModbusChannel *, Snapshot> snapshots_;
    std::map<const Mapping *, LastRead> lastRead_; // the block read each variable was last read from
    std::map<const ModbusChannel *, std::unique_ptr<AnswerWriter>> writers_; // last: they use the channels
};

// Sends the names a Modbus channel maps to it and every other name to the runtime's own store,
// so a project can keep its plant configuration locally and its machines on Modbus.
// The Modbus names' writes may be deferred; the local store's are written at once.
class RoutingVariableAccess : public VariableAccess, public DeferredWrites {
public:
    RoutingVariableAccess(std::shared_ptr<ModbusVariableAccess> modbus, std::shared_ptr<VariableAccess> local);
    Variant ReadVariable(const std::string &name) override;
    void WriteVariable(const std::string &name, Variant &value, Variant &result) override;
    bool writeLater(const std::string &name, const Variant &value, Settled settled, Leaving leaving = {}) override;

private:
    std::shared_ptr<ModbusVariableAccess> modbus_;
    std::shared_ptr<VariableAccess> local_;
};

} // namespace qph::modbus
