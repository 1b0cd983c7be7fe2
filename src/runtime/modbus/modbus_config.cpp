#include "runtime/modbus/modbus_toml.h"

#include "control/protocol.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <map>
#include <set>

namespace qph::modbus {

namespace {

// libmodbus reads at most this many holding registers in one request.
constexpr int kMaxBlock = 125;

const char *const kTimingKeys[] = {"poll_interval_ms", "response_timeout_ms", "connect_timeout_ms", "stale_after_ms",
                                   "write_timeout_ms", "reconnect_min_ms",    "reconnect_max_ms"};

[[noreturn]] void fail(const toml::node *node, const std::string &where, const std::string &what)
{
    std::string at;
    if (node && node->source().begin.line > 0)
        at = "line " + std::to_string(node->source().begin.line) + ": ";
    throw ConfigError(at + where + ": " + what);
}

void rejectUnknownKeys(const toml::table &table, const std::string &where, std::initializer_list<const char *> known,
                       bool timings)
{
    for (auto &&[key, value] : table) {
        std::string name(key.str());
        bool ok = std::any_of(known.begin(), known.end(), [&](const char *k) { return name == k; });
        if (timings)
            ok = ok || std::any_of(std::begin(kTimingKeys), std::end(kTimingKeys), [&](const char *k) { return name == k; });
        if (!ok)
            fail(&value, where, "unknown key \"" + name + "\"");
    }
}

std::int64_t integer(const toml::table &table, const char *key, const std::string &where, std::int64_t low,
                     std::int64_t high)
{
    const toml::node *node = table.get(key);
    const std::string place = where + "." + key;
    if (!node)
        fail(&table, place, "missing");
    auto value = node->value_exact<std::int64_t>();
    if (!value)
        fail(node, place, "not an integer");
    if (*value < low || *value > high)
        fail(node, place, std::to_string(*value) + " is outside " + std::to_string(low) + " to " + std::to_string(high));
    return *value;
}

std::string text(const toml::table &table, const char *key, const std::string &where)
{
    const toml::node *node = table.get(key);
    const std::string place = where + "." + key;
    if (!node)
        fail(&table, place, "missing");
    auto value = node->value_exact<std::string>();
    if (!value || value->empty())
        fail(node, place, "not a non-empty string");
    return *value;
}

void readTiming(const toml::table &table, const std::string &where, Timing &timing)
{
    struct Field {
        const char *key;
        Milliseconds Timing::*member;
        std::int64_t low;
    };
    const Field fields[] = {
        {"poll_interval_ms", &Timing::pollInterval, 1},    {"response_timeout_ms", &Timing::responseTimeout, 1},
        {"connect_timeout_ms", &Timing::connectTimeout, 1}, {"stale_after_ms", &Timing::staleAfter, 1},
        {"write_timeout_ms", &Timing::writeTimeout, 1},     {"reconnect_min_ms", &Timing::reconnectMin, 1},
        {"reconnect_max_ms", &Timing::reconnectMax, 1},
    };
    for (const Field &field : fields)
        if (table.contains(field.key))
            timing.*field.member = Milliseconds(integer(table, field.key, where, field.low, 600000));
}

void checkTiming(const Timing &timing, const toml::node &node, const std::string &where)
{
    // A confirmation has to be able to arrive before the writer stops waiting for it.
    if (timing.responseTimeout >= timing.writeTimeout)
        fail(&node, where, "response_timeout_ms must be shorter than write_timeout_ms");
    if (timing.staleAfter <= timing.pollInterval)
        fail(&node, where, "stale_after_ms must be longer than poll_interval_ms");
    if (timing.reconnectMin > timing.reconnectMax)
        fail(&node, where, "reconnect_min_ms must not exceed reconnect_max_ms");
}

Tag readTag(const toml::table &entry, const std::string &where)
{
    rejectUnknownKeys(entry, where, {"name", "register", "type", "registers"}, false);
    Tag tag;
    tag.name = text(entry, "name", where);
    tag.address = std::uint16_t(integer(entry, "register", where, 0, 65535));
    std::string type = entry.contains("type") ? text(entry, "type", where) : "int16";
    if (type == "int16") {
        tag.type = TagType::Int16;
        if (entry.contains("registers") && integer(entry, "registers", where, 1, 1) != 1)
            fail(&entry, where, "an int16 takes one register");
    } else if (type == "string") {
        tag.type = TagType::String;
        tag.registers = std::uint16_t(integer(entry, "registers", where, 1, kMaxBlock));
    } else {
        fail(entry.get("type"), where + ".type", "\"" + type + "\" is neither \"int16\" nor \"string\"");
    }
    if (tag.address + tag.registers - 1 > 65535)
        fail(&entry, where, "registers run past address 65535");
    return tag;
}

ControllerConfig readController(const toml::table &entry, const std::string &where, const Timing &defaults)
{
    rejectUnknownKeys(entry, where, {"host", "port", "unit", "handshake", "tags"}, true);
    ControllerConfig controller;
    controller.host = text(entry, "host", where);
    controller.port = std::uint16_t(integer(entry, "port", where, 1, 65535));
    controller.unit = entry.contains("unit") ? int(integer(entry, "unit", where, 0, 255)) : 1;
    if (controller.unit > 247 && controller.unit != 255)
        fail(entry.get("unit"), where + ".unit", "a Modbus TCP unit id is 0 to 247 or 255");
    controller.timing = defaults;
    readTiming(entry, where, controller.timing);
    checkTiming(controller.timing, entry, where);

    if (const toml::node *node = entry.get("handshake")) {
        const toml::table *handshake = node->as_table();
        if (!handshake)
            fail(node, where + ".handshake", "not a table");
        const std::string place = where + ".handshake";
        rejectUnknownKeys(*handshake, place, {"designation", "register"}, false);
        std::string designation = text(*handshake, "designation", place);
        auto first = integer(*handshake, "register", place, 0, 65535 - 6);
        for (int i = 0; i < 7; ++i)
            controller.tags.push_back({protocol::HandshakeName(designation, protocol::HandshakeSuffixes[i]), std::uint16_t(first + i),
                                       TagType::Int16, 1});
    }
    if (const toml::node *node = entry.get("tags")) {
        const toml::array *tags = node->as_array();
        if (!tags)
            fail(node, where + ".tags", "not an array of tables");
        for (std::size_t i = 0; i < tags->size(); ++i) {
            const std::string place = where + ".tags[" + std::to_string(i) + "]";
            const toml::table *tag = tags->get(i)->as_table();
            if (!tag)
                fail(tags->get(i), place, "not a table");
            controller.tags.push_back(readTag(*tag, place));
        }
    }
    if (controller.tags.empty())
        fail(&entry, where, "maps no process variable (give handshake or tags)");

    // Overlapping registers would make two variables one.
    std::vector<const Tag *> byAddress;
    for (const Tag &tag : controller.tags)
        byAddress.push_back(&tag);
    std::sort(byAddress.begin(), byAddress.end(), [](const Tag *a, const Tag *b) { return a->address < b->address; });
    for (std::size_t i = 1; i < byAddress.size(); ++i)
        if (byAddress[i - 1]->address + byAddress[i - 1]->registers > byAddress[i]->address)
            fail(&entry, where, "\"" + byAddress[i - 1]->name + "\" and \"" + byAddress[i]->name + "\" share register " +
                                    std::to_string(byAddress[i]->address));
    if (controller.blockLength() > kMaxBlock)
        fail(&entry, where, "registers " + std::to_string(controller.firstAddress()) + " to " +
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
    std::uint16_t low = 65535;
    for (const Tag &tag : tags)
        low = std::min(low, tag.address);
    return low;
}

std::uint16_t ControllerConfig::blockLength() const
{
    int high = 0;
    for (const Tag &tag : tags)
        high = std::max(high, tag.address + tag.registers - 1);
    return std::uint16_t(high - firstAddress() + 1);
}

std::vector<ControllerConfig> parseChannels(const toml::table &project)
{
    std::vector<ControllerConfig> controllers;
    const toml::node *node = project.get("modbus");
    if (!node)
        return controllers;
    const toml::table *modbus = node->as_table();
    if (!modbus)
        fail(node, "modbus", "not a table");
    rejectUnknownKeys(*modbus, "modbus", {"controllers"}, true);
    Timing defaults;
    readTiming(*modbus, "modbus", defaults);

    const toml::node *list = modbus->get("controllers");
    if (!list)
        return controllers;
    const toml::array *entries = list->as_array();
    if (!entries)
        fail(list, "modbus.controllers", "not an array of tables");
    std::set<std::string> names;
    std::set<std::string> endpoints;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const std::string where = "modbus.controllers[" + std::to_string(i) + "]";
        const toml::table *entry = entries->get(i)->as_table();
        if (!entry)
            fail(entries->get(i), where, "not a table");
        ControllerConfig controller = readController(*entry, where, defaults);
        if (!endpoints.insert(controller.label()).second)
            fail(entry, where, "controller " + controller.label() + " is given twice");
        for (const Tag &tag : controller.tags)
            if (!names.insert(tag.name).second)
                fail(entry, where, "\"" + tag.name + "\" is mapped twice");
        controllers.push_back(std::move(controller));
    }
    return controllers;
}

std::vector<ControllerConfig> parseChannelsText(const std::string &text, const std::string &origin)
{
    try {
        return parseChannels(toml::parse(text, origin));
    } catch (const toml::parse_error &error) {
        throw ConfigError(origin + ":" + std::to_string(error.source().begin.line) + ": " +
                          std::string(error.description()));
    } catch (const ConfigError &error) {
        throw ConfigError(origin + ": " + error.what());
    }
}

std::vector<ControllerConfig> parseChannelsFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ConfigError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parseChannelsText(text.str(), path);
}

} // namespace qph::modbus
