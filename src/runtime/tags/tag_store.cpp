/*
 * Keeps the process variables in a map that the constructor fills and that gains or loses no entry
 * afterwards. Names and types can therefore be looked up without a lock, and mutex_ guards the
 * values alone. A write converts through accept(), stores under the exclusive lock and then raises
 * generation_.
 */
#include "runtime/tags/tag_store.h"

#include "automation/runtime_error.h"

#include <mutex>
#include <stdexcept>

namespace qph::runtime {

namespace {
constexpr const char *kSource = "VariableAccess";

[[noreturn]] void unknownVariable(const std::string &name)
{
    raise(err::Unspecified, "Unknown process variable \"" + name + "\"", kSource);
}
} // namespace

Variant convertTo(TagType type, const Variant &value)
{
    switch (type) {
    case TagType::Integer: return Variant(toInteger(value));
    case TagType::Long: return Variant(toLong(value));
    case TagType::Boolean: return Variant::boolean(toBoolean(value));
    case TagType::Double: return Variant(toDouble(value));
    case TagType::String: return Variant(toString(value));
    }
    // Reached only by a type outside the enumeration; the value then passes unchanged.
    return value;
}

TagStore::TagStore(const std::vector<TagDefinition> &tags)
{
    for (const auto &tag : tags) {
        Variant initial;
        try {
            initial = convertTo(tag.type, tag.initial);
        } catch (const AutomationError &e) {
            throw std::invalid_argument("tag \"" + tag.name + "\": initial value does not fit its type (" +
                                        e.info().description + ")");
        }
        // emplace() leaves an existing entry alone and reports false, which is how a repeated name
        // shows.
        if (!tags_.emplace(tag.name, Tag{tag.type, std::move(initial)}).second)
            throw std::invalid_argument("tag \"" + tag.name + "\" is defined twice");
    }
}

const TagStore::Tag &TagStore::find(const std::string &name) const
{
    const auto it = tags_.find(name);
    if (it == tags_.end())
        unknownVariable(name);
    return it->second;
}

bool TagStore::contains(const std::string &name) const { return tags_.count(name) != 0; }

Variant TagStore::read(const std::string &name) const
{
    const Tag &tag = find(name);
    std::shared_lock lock(mutex_);
    return tag.value;
}

Variant TagStore::accept(const std::string &name, const Variant &value) const
{
    const Tag &tag = find(name);
    try {
        return convertTo(tag.type, value);
    } catch (const AutomationError &e) {
        // Number and description stay those of the conversion; the source becomes the one unknown
        // names are reported with.
        raise(e.number(), e.info().description, kSource);
    }
}

void TagStore::write(const std::string &name, const Variant &value)
{
    Variant converted = accept(name, value);
    // accept() has already raised for an unknown name, so this lookup always finds an entry.
    Tag &tag = tags_.find(name)->second;
    {
        std::unique_lock lock(mutex_);
        tag.value = std::move(converted);
    }
    // Counted after the store, so an observer that sees the new number also finds the new value.
    ++generation_;
}

Variant PanelVariableAccess::ReadVariable(const std::string &name) { return store_->read(name); }

void PanelVariableAccess::WriteVariable(const std::string &name, Variant &value, Variant &)
{
    store_->write(name, value);
}

} // namespace qph::runtime
