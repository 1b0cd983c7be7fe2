#pragma once

#include "automation/variant.h"
#include "platform/outside_objects.h"

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace qph::runtime {

// The types a process variable of the tag table can have.
enum class TagType { Integer, Long, Boolean, Double, String };

struct TagDefinition {
    std::string name;
    TagType type = TagType::Integer;
    Variant initial;
};

// The process variables of a project, by name, each holding a value of its declared type. Reads
// take a shared lock for the copy of one value only, so a reader never waits behind more than
// one short write.
class TagStore {
public:
    // Fails (std::invalid_argument) for a name given twice or an initial value of the wrong kind.
    explicit TagStore(const std::vector<TagDefinition> &tags);

    bool contains(const std::string &name) const;
    // The value; AutomationError (source "VariableAccess") for a name not in the table.
    Variant read(const std::string &name) const;
    // The value converted to the variable's type, without storing it; fails like read for an
    // unknown name and with the conversion's error (6, 13, 94) for a value that does not fit.
    Variant accept(const std::string &name, const Variant &value) const;
    // Stores a value after accept().
    void write(const std::string &name, const Variant &value);
    // Grows with every write; lets an observer see cheaply that something changed.
    std::uint64_t generation() const { return generation_.load(); }

private:
    struct Tag {
        TagType type;
        Variant value;
    };
    const Tag &find(const std::string &name) const;

    std::map<std::string, Tag> tags_;
    mutable std::shared_mutex mutex_;
    std::atomic<std::uint64_t> generation_{0};
};

// Converts a value to a tag type by the automation runtime's rules.
Variant convertTo(TagType type, const Variant &value);

// The control's process-variable access to the store: reads, and writes after the value is
// converted to the variable's type. The operator's writes reach it through AuditedVariableAccess.
class PanelVariableAccess : public VariableAccess {
public:
    explicit PanelVariableAccess(std::shared_ptr<TagStore> store) : store_(std::move(store)) {}

    Variant ReadVariable(const std::string &name) override;
    void WriteVariable(const std::string &name, Variant &value, Variant &result) override;

private:
    std::shared_ptr<TagStore> store_;
};

} // namespace qph::runtime
