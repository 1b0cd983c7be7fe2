/*
 * Answers reads and writes of named variables from the Modbus channels. A name leads to a channel
 * and a tag; a read takes its registers from the channel's snapshot, which one burst of reads
 * shares, and notes the block read the value came from. A write, awaited here or posted to the
 * channel's AnswerWriter, hands that number on, so the channel can refuse an answer decided from
 * an outdated value. snapshotMutex_ guards snapshots and notes; the name table is filled in the
 * constructor and only read afterwards, so lookups take no lock. RoutingVariableAccess stands in
 * front and passes unmapped names to a local store.
 */
#include "runtime/modbus/modbus_variable_access.h"

#include "automation/runtime_error.h"
#include "runtime/modbus/register_text.h"
#include "runtime/modbus/unconfirmed_write.h"

#include <algorithm>
#include <stdexcept>

namespace qph::modbus {

namespace {
[[noreturn]] void notMapped(const std::string &name)
{
    raise(err::Unspecified, "Variable \"" + name + "\" is not mapped to a Modbus controller", kChannelSource);
}
} // namespace

ModbusVariableAccess::ModbusVariableAccess(std::vector<ControllerConfig> controllers)
{
    for (ControllerConfig &config : controllers) {
        // Copied first, because the config is moved into the channel on the next line.
        std::vector<Tag> tags = config.tags;
        channels_.push_back(std::make_unique<ModbusChannel>(std::move(config)));
        // Writers and mappings refer to the channel by address, which stays the same while the
        // vector grows, since it holds pointers.
        writers_.emplace(channels_.back().get(), std::make_unique<AnswerWriter>(*channels_.back()));
        // Names must be unique across all controllers, not just within one.
        for (Tag &tag : tags)
            if (!tags_.emplace(tag.name, Mapping{channels_.back().get(), tag}).second)
                throw std::invalid_argument("\"" + tag.name + "\" is mapped twice");
    }
}

ModbusVariableAccess::~ModbusVariableAccess()
{
    // All stop side by side: the end takes as long as the slowest channel, not their sum.
    for (const auto &channel : channels_) {
        channel->requestStop();
        writers_.at(channel.get())->requestStop();
    }
    // The writers were built on references to the channels, so they must be gone before channels_
    // is destroyed after this body.
    writers_.clear();
}

bool ModbusVariableAccess::contains(const std::string &name) const
{
    return tags_.count(name) != 0;
}

const ModbusVariableAccess::Mapping &ModbusVariableAccess::find(const std::string &name) const
{
    auto it = tags_.find(name);
    if (it == tags_.end())
        notMapped(name);
    // Map entries do not move, so the address of this mapping can serve as the key in lastRead_
    // and in a snapshot's list.
    return it->second;
}

// The caller holds snapshotMutex_ and keeps it for as long as it uses the returned image.
const ImageRead &ModbusVariableAccess::snapshotFor(const Mapping &mapping)
{
    // A channel's first read, or the first after forgetSnapshot(), creates an empty snapshot here;
    // its empty list then forces a fresh image.
    Snapshot &snapshot = snapshots_[mapping.channel];
    const auto now = std::chrono::steady_clock::now();
    // Reading A, B, A takes one image for the first A and B and a new one for the second A, which
    // marks the next poll cycle.
    const bool again = std::find(snapshot.read.begin(), snapshot.read.end(), &mapping) != snapshot.read.end();
    if (again || snapshot.read.empty() || now - snapshot.taken > kBurst) {
        snapshot.image = mapping.channel->read();
        snapshot.taken = now;
        snapshot.read.clear();
    }
    snapshot.read.push_back(&mapping);
    return snapshot.image;
}

Variant ModbusVariableAccess::ReadVariable(const std::string &name)
{
    const Mapping &mapping = find(name);
    std::lock_guard lock(snapshotMutex_);
    const ImageRead &image = snapshotFor(mapping);
    // Raised before the note below, so after a failed read lastRead_ still names the block read of
    // the value last handed out.
    if (!image.ok)
        raise(err::Unspecified, image.error, kChannelSource);
    lastRead_[&mapping] = {image.blockRead, image.readAt};
    // The image begins at the channel's first address: a tag at 108 in a channel starting at 100
    // begins at index 8.
    auto begin = image.registers.begin() + (mapping.tag.address - mapping.channel->firstAddress());
    std::span<const std::uint16_t> registers(&*begin, mapping.tag.registers);
    if (mapping.tag.type == TagType::String)
        return Variant(decodeText(registers));
    // The register's bits are taken as a signed number: 0xFFFF reads as -1.
    return Variant(static_cast<Int16>(registers[0]));
}

std::vector<std::uint16_t> ModbusVariableAccess::words(const std::string &name, const Mapping &mapping,
                                                       const Variant &value) const
{
    // The reverse of the read: -1 goes out as 0xFFFF.
    if (mapping.tag.type != TagType::String)
        return {static_cast<std::uint16_t>(toInteger(value))};
    try {
        return encodeText(toString(value), mapping.tag.registers);
    } catch (const std::invalid_argument &error) {
        raise(err::InvalidCall, "\"" + name + "\": " + error.what(), kChannelSource);
    }
}

std::uint64_t ModbusVariableAccess::decidedFrom(const Mapping &mapping)
{
    std::lock_guard lock(snapshotMutex_);
    auto it = lastRead_.find(&mapping);
    // 0 stands for a variable that has not been read yet.
    return it == lastRead_.end() ? 0 : it->second.blockRead;
}

// Whatever was read before a write, the next read looks at the image afresh.
void ModbusVariableAccess::forgetSnapshot(const Mapping &mapping)
{
    std::lock_guard lock(snapshotMutex_);
    // The whole channel's image goes, for all its variables. lastRead_ stays, since it tells what
    // earlier answers were decided from.
    snapshots_.erase(mapping.channel);
}

void ModbusVariableAccess::WriteVariable(const std::string &name, Variant &value, Variant &result)
{
    const Mapping &mapping = find(name);
    // The value is converted before the channel is called, so one that does not fit sends nothing.
    // snapshotMutex_ is not held during the wait, so reads can go on.
    const WriteResult written = mapping.channel->write(mapping.tag.address, words(name, mapping, value), decidedFrom(mapping));
    // Done before the status is looked at, so a failed write drops the snapshot as well.
    forgetSnapshot(mapping);
    if (written.status == WriteStatus::Unconfirmed)
        throw UnconfirmedWrite(ErrorInfo{err::Unspecified, written.error, kChannelSource});
    if (written.status == WriteStatus::Refused)
        raise(err::Unspecified, written.error, kChannelSource);
    result = Variant::boolean(True);
}

bool ModbusVariableAccess::writeLater(const std::string &name, const Variant &value, Settled settled, Leaving leaving)
{
    const Mapping &mapping = find(name);
    std::vector<std::uint16_t> registers = words(name, mapping, value);
    // Fixed at the hand-over: a newer read made while the write is queued must not pass for the
    // one it was decided from.
    const std::uint64_t from = decidedFrom(mapping);
    // Asked here so that the caller gets the error at once rather than through `settled`.
    if (std::string why = mapping.channel->refusal(mapping.tag.address, from); !why.empty())
        raise(err::Unspecified, why, kChannelSource);
    forgetSnapshot(mapping);
    writers_.at(mapping.channel)->post(mapping.tag.address, std::move(registers), from, std::move(settled), std::move(leaving));
    return true;
}

std::optional<LinkState> ModbusVariableAccess::linkState(const std::string &name) const
{
    auto it = tags_.find(name);
    if (it == tags_.end())
        return std::nullopt;
    return it->second.channel->linkState();
}

std::optional<LinkState> ModbusVariableAccess::shownState(const std::vector<std::string> &names) const
{
    auto first = names.empty() ? tags_.end() : tags_.find(names.front());
    if (first == tags_.end())
        return std::nullopt;
    const ModbusChannel &channel = *first->second.channel;
    const LinkState link = channel.linkState();
    if (link.kind != LinkState::Kind::Up)
        return link;
    // Asked after the link: a failure between the two only makes the values look older.
    const std::uint64_t failure = channel.lastFailure();
    std::lock_guard lock(snapshotMutex_);
    for (const std::string &name : names) {
        auto mapping = tags_.find(name);
        if (mapping == tags_.end())
            continue;
        auto read = lastRead_.find(&mapping->second);
        // With the last failure at 9, a value from block read 7 is stale and one from 10 is not.
        // The first stale name in the list gives the time.
        if (read != lastRead_.end() && read->second.blockRead < failure)
            return LinkState{LinkState::Kind::Stale, read->second.at};
    }
    return link;
}

bool ModbusVariableAccess::waitForImages(Milliseconds timeout) const
{
    // One deadline for all channels together. Once it has passed, the remaining ones are asked
    // with a wait of 0, so an image already there still counts.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (const auto &channel : channels_) {
        auto left = std::chrono::duration_cast<Milliseconds>(until - std::chrono::steady_clock::now());
        if (!channel->waitForImage(std::max(left, Milliseconds(0))))
            return false;
    }
    return true;
}

RoutingVariableAccess::RoutingVariableAccess(std::shared_ptr<ModbusVariableAccess> modbus,
                                             std::shared_ptr<VariableAccess> local)
    : modbus_(std::move(modbus)), local_(std::move(local))
{
}

Variant RoutingVariableAccess::ReadVariable(const std::string &name)
{
    if (modbus_ && modbus_->contains(name))
        return modbus_->ReadVariable(name);
    // Without a local store an unmapped name is an error, not an empty value.
    if (!local_)
        notMapped(name);
    return local_->ReadVariable(name);
}

void RoutingVariableAccess::WriteVariable(const std::string &name, Variant &value, Variant &result)
{
    if (!modbus_ || !modbus_->contains(name)) {
        if (!local_)
            notMapped(name);
        local_->WriteVariable(name, value, result);
        return;
    }
    modbus_->WriteVariable(name, value, result);
}

bool RoutingVariableAccess::writeLater(const std::string &name, const Variant &value, Settled settled,
                                       Leaving leaving)
{
    // False means the write was not taken on and is the caller's to make. `settled` and `leaving`
    // are moved only if the name is mapped, so they are still whole then.
    return modbus_ && modbus_->contains(name) && modbus_->writeLater(name, value, std::move(settled), std::move(leaving));
}

} // namespace qph::modbus
