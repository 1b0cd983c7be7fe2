/*
 * Turns the [modbus] table of a project into checked controller configurations, or ends with an
 * error at a setting it cannot use. Timings come in layers: the built-in values, then those in
 * [modbus], then those of the controller's own entry. Each entry is first checked by itself for
 * timings, register ranges and overlaps, then against the controllers accepted before it for a
 * shared endpoint or a repeated variable name. The host names of all entries are looked up
 * together before the first entry is read in full. Nothing is kept between calls; the checks rely
 * on `fail` not returning.
 */
#include "runtime/modbus/modbus_toml.h"

#include "protocol/handshake.h"
#include "runtime/modbus/endpoint_addresses.h"

#include <algorithm>
#include <set>

namespace qph::modbus {

namespace {

// libmodbus reads at most this many holding registers in one request.
constexpr int kMaxBlock = 125;

// How long reading the project waits for the name servers in all (the panel's user-interface
// thread reads it before its window shows): a name server that answers at all does so sooner.
constexpr std::chrono::milliseconds kNameLookupBound{1000};

// Ties a key of the project file to the Timing member it sets, so that one loop can read them all.
struct TimingField {
    std::string_view key;
    Milliseconds Timing::*member;
};
// Both withTimings and readTiming walk this list, so a key added here is accepted and read in the
// same step.
const TimingField kTimingFields[] = {
    {"poll_interval_ms", &Timing::pollInterval},     {"response_timeout_ms", &Timing::responseTimeout},
    {"connect_timeout_ms", &Timing::connectTimeout}, {"stale_after_ms", &Timing::staleAfter},
    {"write_timeout_ms", &Timing::writeTimeout},     {"reconnect_min_ms", &Timing::reconnectMin},
    {"reconnect_max_ms", &Timing::reconnectMax},
};

// The keys of a table that may also give timings: [modbus] and each controller.
runtime::ProjectKeys withTimings(runtime::ProjectKeys keys)
{
    for (const TimingField &field : kTimingFields)
        keys.push_back(field.key);
    return keys;
}

// The value already in `timing` is the default for a missing key. Called first for [modbus] and
// then on a copy for a controller, it lets the entry override single values: with poll_interval_ms
// = 250 in [modbus] and none in the entry, the controller polls every 250 ms.
void readTiming(const runtime::ProjectTable &table, Timing &timing)
{
    for (const TimingField &field : kTimingFields)
        timing.*field.member = Milliseconds(table.integer(field.key, (timing.*field.member).count(), 1, 600000));
}

// Runs on a controller's merged timings, not on [modbus] alone, because a pair may be split
// between the two: a reconnect_min_ms of 3000 in [modbus] passes if the entry sets
// reconnect_max_ms to 5000.
void checkTiming(const Timing &timing, const runtime::ProjectTable &table)
{
    // A confirmation has to be able to arrive before the writer stops waiting for it.
    if (timing.responseTimeout >= timing.writeTimeout)
        table.fail("response_timeout_ms must be shorter than write_timeout_ms");
    // An image renewed once per poll would otherwise reach its age limit before the next read
    // could replace it.
    if (timing.staleAfter <= timing.pollInterval)
        table.fail("stale_after_ms must be longer than poll_interval_ms");
    if (timing.reconnectMin > timing.reconnectMax)
        table.fail("reconnect_min_ms must not exceed reconnect_max_ms");
}

Tag readTag(const runtime::ProjectTable &entry)
{
    Tag tag;
    tag.name = entry.requiredText("name");
    tag.address = std::uint16_t(entry.requiredInteger("register", 0, 65535));
    const std::string type = entry.text("type", "int16");
    if (type == "int16") {
        tag.type = TagType::Int16;
        // The result is dropped; the call is there for its range, which lets the key be given only
        // as 1.
        entry.integer("registers", 1, 1, 1); // an int16 takes one register
    } else if (type == "string") {
        tag.type = TagType::String;
        tag.registers = std::uint16_t(entry.requiredInteger("registers", 1, kMaxBlock));
    } else {
        entry.fail("type", "\"" + type + "\" is neither \"int16\" nor \"string\"");
    }
    // The sum is made in int, so it cannot wrap: a string of 10 registers at 65530 would end at
    // 65539 and is refused.
    if (tag.address + tag.registers - 1 > 65535)
        entry.fail("registers run past address 65535");
    return tag;
}

ControllerConfig readController(const runtime::ProjectTable &entry, const Timing &defaults)
{
    ControllerConfig controller;
    controller.host = entry.requiredText("host");
    controller.port = std::uint16_t(entry.requiredInteger("port", 1, 65535));
    controller.unit = int(entry.integer("unit", 1, 0, 255));
    // The range above cannot express the gap, so 248 to 254 are refused here.
    if (controller.unit > 247 && controller.unit != 255)
        entry.fail("unit", "a Modbus TCP unit id is 0 to 247 or 255");
    controller.acceptAnyUnit = entry.flag("accept_any_unit", false);
    controller.timing = defaults;
    readTiming(entry, controller.timing);
    checkTiming(controller.timing, entry);

    if (entry.has("handshake")) {
        const runtime::ProjectTable handshake = entry.table("handshake", {"designation", "register"});
        const std::string designation = handshake.requiredText("designation");
        // The highest start is 65529, so that the seventh register, `first + 6`, is still a valid
        // address.
        const auto first = handshake.requiredInteger("register", 0, 65535 - 6);
        for (int i = 0; i < 7; ++i)
            controller.tags.push_back({protocol::HandshakeName(designation, protocol::HandshakeSuffixes[i]), std::uint16_t(first + i),
                                       TagType::Int16, 1});
    }
    for (const runtime::ProjectTable &tag : entry.tables("tags", {"name", "register", "type", "registers"}))
        controller.tags.push_back(readTag(tag));
    if (controller.tags.empty())
        entry.fail("maps no process variable (give handshake or tags)");
    // Has to follow readTiming, since the limit is compared with this controller's own poll
    // interval. With a poll every 100 ms, 100 is refused and 101 accepted.
    if (entry.has("heartbeat")) {
        const runtime::ProjectTable heartbeat = entry.table("heartbeat", {"register", "stale_after_ms"});
        Heartbeat beat;
        beat.address = std::uint16_t(heartbeat.requiredInteger("register", 0, 65535));
        beat.staleAfter = Milliseconds(heartbeat.requiredInteger("stale_after_ms", 1, 600000));
        // Read once a poll, it could never be seen changing within a shorter time.
        if (beat.staleAfter <= controller.timing.pollInterval)
            heartbeat.fail("stale_after_ms", "must be longer than poll_interval_ms (" +
                                                 std::to_string(controller.timing.pollInterval.count()) + ")");
        controller.heartbeat = beat;
    }

    // Overlapping registers would make two variables one.
    std::vector<const Tag *> byAddress;
    for (const Tag &tag : controller.tags)
        byAddress.push_back(&tag);
    // Once sorted, comparing neighbours is enough: if each tag ends before the next begins, no two
    // overlap. A tag of 4 registers at 10 covers 10 to 13, so a next tag at 13 fails (14 > 13) and
    // one at 14 passes. The pointers stay valid because `tags` no longer grows.
    std::sort(byAddress.begin(), byAddress.end(), [](const Tag *a, const Tag *b) { return a->address < b->address; });
    for (std::size_t i = 1; i < byAddress.size(); ++i)
        if (byAddress[i - 1]->address + byAddress[i - 1]->registers > byAddress[i]->address)
            entry.fail("\"" + byAddress[i - 1]->name + "\" and \"" + byAddress[i]->name + "\" share register " +
                       std::to_string(byAddress[i]->address));
    if (controller.blockLength() > kMaxBlock)
        entry.fail("registers " + std::to_string(controller.firstAddress()) + " to " +
                   std::to_string(controller.firstAddress() + controller.blockLength() - 1) +
                   " do not fit into one read of " + std::to_string(kMaxBlock) + " registers");
    return controller;
}

} // namespace

std::string ControllerConfig::label() const
{
    std::string text = host + ":" + std::to_string(port);
    if (unit != 1)
        text += " unit " + std::to_string(unit);
    return text;
}

std::uint16_t ControllerConfig::firstAddress() const
{
    // Starts at the top so that any mapped address lowers it; readController refuses a controller
    // without tags before it asks for this.
    std::uint16_t low = 65535;
    for (const Tag &tag : tags)
        low = std::min(low, tag.address);
    if (heartbeat)
        low = std::min(low, heartbeat->address);
    return low;
}

std::uint16_t ControllerConfig::blockLength() const
{
    int high = 0;
    // A tag counts up to its last register: 10 registers at 100 reach 109, and with a heartbeat at
    // 120 the block is 100 to 120, 21 registers.
    for (const Tag &tag : tags)
        high = std::max(high, tag.address + tag.registers - 1);
    if (heartbeat)
        high = std::max(high, int(heartbeat->address));
    return std::uint16_t(high - firstAddress() + 1);
}

std::vector<ControllerConfig> readChannels(const runtime::ProjectTable &project)
{
    std::vector<ControllerConfig> controllers;
    const runtime::ProjectTable modbus = project.table("modbus", withTimings({"controllers"}));
    Timing defaults;
    readTiming(modbus, defaults);

    std::set<std::string> names;
    const auto entries = modbus.tables("controllers", withTimings({"host", "port", "unit", "accept_any_unit", "handshake", "tags", "heartbeat"}));
    // One controller under two names would take the answers meant for the other machine. The
    // hosts are read ahead so that their names are looked up side by side; a host that is missing
    // or no text fails below, in its entry's turn.
    std::vector<std::string> hosts;
    for (const runtime::ProjectTable &entry : entries) {
        try {
            hosts.push_back(entry.text("host", ""));
        } catch (const runtime::ProjectFileError &) {
            // Keeps a place for the entry, so that `hosts`, and the addresses made from it, stay
            // in step with `entries`.
            hosts.emplace_back();
        }
    }
    const std::vector<std::vector<std::string>> addresses = endpointAddresses(hosts, kNameLookupBound);
    for (const runtime::ProjectTable &entry : entries) {
        ControllerConfig controller = readController(entry, defaults);
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            const ControllerConfig &earlier = controllers[i];
            // One host may appear several times, as long as the port or the unit differs.
            if (earlier.port != controller.port || earlier.unit != controller.unit)
                continue;
            // Every earlier entry added exactly one controller, so the size is the index of the
            // current entry. A host with no addresses matches nothing here.
            const auto &these = addresses[controllers.size()];
            const auto same = std::find_first_of(these.begin(), these.end(), addresses[i].begin(), addresses[i].end());
            if (same != these.end())
                entry.fail("controller " + controller.label() + " and " + entries[i].where() + " (" + earlier.label() +
                           ") are one controller: both reach " + *same + " port " + std::to_string(controller.port) +
                           " unit " + std::to_string(controller.unit));
        }
        // `names` spans all controllers, so a variable belongs to one register range in the whole
        // project; handshake names count as well.
        for (const Tag &tag : controller.tags)
            if (!names.insert(tag.name).second)
                entry.fail("\"" + tag.name + "\" is mapped twice");
        controllers.push_back(std::move(controller));
    }
    return controllers;
}

std::vector<ControllerConfig> parseChannelsText(const std::string &text, const std::string &origin)
{
    const runtime::ProjectFile file(text, origin);
    return readChannels(file.root({"modbus"}));
}

} // namespace qph::modbus
