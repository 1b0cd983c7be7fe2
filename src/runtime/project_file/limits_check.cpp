/*
 * Walks a parsed document depth first and throws ProjectFileError at the first value over its
 * limit. The walk keeps two descriptions of where it stands: a path of steps, matched against the
 * patterns of kSettingLimits to find the limit, and a printable setting name for the error.
 * Containers are measured before their contents, so an oversized list or table is refused without
 * visiting its entries.
 */
#include "runtime/project_file/limits_check.h"

#include "automation/text.h"
#include "runtime/project_file/project_limits.h"
#include "runtime/project_file/project_reader.h"

#include <algorithm>
#include <vector>

namespace qph::runtime {

namespace {

using limits::Measure;

// One step from the root to a value: a key of a table, or an entry of a list.
struct Step {
    bool entry = false;
    // Empty for a list entry; otherwise a view into the document, which outlives the walk.
    std::string_view key;
};

// Whether `setting`, as kSettingLimits writes it, names the value at `path`.
bool names(std::string_view setting, const std::vector<Step> &path)
{
    // Each step consumes its piece of the pattern. For "pages[].name", the key pages leaves
    // "[].name", the entry leaves ".name", and the key name leaves nothing, which is a match.
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i].entry) {
            if (!setting.starts_with("[]"))
                return false;
            setting.remove_prefix(2);
            continue;
        }
        if (i > 0) {
            if (!setting.starts_with('.'))
                return false;
            setting.remove_prefix(1);
        }
        const std::string_view part = setting.substr(0, setting.find_first_of(".["));
        if (part != "*" && part != path[i].key)
            return false;
        setting.remove_prefix(part.size());
    }
    // A leftover means the pattern names something deeper: the path pages alone must not take the
    // limit of "pages[].name".
    return setting.empty();
}

class LimitCheck {
public:
    explicit LimitCheck(const std::string &file) : file_(file) {}

    void value(const toml::node &node, const std::string &setting)
    {
        // The root has an empty path, so a container 8 steps down passes and one 9 steps down
        // fails. Testing before the descent also bounds this recursion.
        if ((node.is_table() || node.is_array()) && path_.size() > limits::kNesting)
            fail(node, setting, "nested deeper than the limit of " + std::to_string(limits::kNesting));
        if (const auto *text = node.as_string())
            measure(utf8Characters(text->get()), Measure::Characters, node, setting);
        else if (const auto *list = node.as_array())
            this->list(*list, setting);
        else if (const auto *table = node.as_table())
            this->table(*table, setting);
    }

private:
    void list(const toml::array &list, const std::string &setting)
    {
        // Named at the entry just over the limit, where the file begins to say too much.
        if (list.size() > most(Measure::Entries))
            measure(list.size(), Measure::Entries, list[most(Measure::Entries)], setting);
        // The size is tested first because indexing at the limit is valid only in a longer list:
        // with a limit of 32, index 32 is the 33rd entry.
        for (std::size_t i = 0; i < list.size(); ++i)
            within({true, {}}, list[i], setting + "[" + std::to_string(i + 1) + "]");
    }

    void table(const toml::table &table, const std::string &setting)
    {
        // Named at the table's own line: its entries come in the order of their keys, not the file's.
        measure(table.size(), Measure::Entries, table, setting);
        for (auto &&[key, node] : table) {
            // The error names the table and gives only the key's length, so an overlong key is
            // never quoted.
            if (const std::size_t length = utf8Characters(key.str()); length > limits::kName)
                fail(node, setting, "a key of " + std::to_string(length) + " characters, over the limit of " +
                                        std::to_string(limits::kName));
            within({false, key.str()}, node, setting.empty() ? std::string(key.str()) : setting + "." + std::string(key.str()));
        }
    }

    void within(Step step, const toml::node &node, const std::string &setting)
    {
        // The step must be in place before the value is measured, since the limit is looked up by
        // the current path.
        path_.push_back(step);
        value(node, setting);
        path_.pop_back();
    }

    // The limit of the value at the current path.
    std::size_t most(Measure measure) const
    {
        // The measure is part of the match, and the first match wins. A path no pattern names, the
        // root's included, gets the general limit.
        for (const limits::SettingLimit &limit : limits::kSettingLimits)
            if (limit.measure == measure && names(limit.setting, path_))
                return limit.most;
        return limits::mostOtherwise(measure);
    }

    void measure(std::size_t found, Measure measure, const toml::node &at, const std::string &setting) const
    {
        if (found > most(measure))
            fail(at, setting, std::to_string(found) + (measure == Measure::Characters ? " characters" : " entries") +
                                  ", over the limit of " + std::to_string(most(measure)));
    }

    [[noreturn]] void fail(const toml::node &at, const std::string &setting, const std::string &problem) const
    {
        throw ProjectFileError(projectPlace(file_, &at, setting) + ": " + problem);
    }

    const std::string &file_;
    std::vector<Step> path_;
};

} // namespace

void checkLimits(const toml::table &document, const std::string &file)
{
    LimitCheck(file).value(document, "");
}

} // namespace qph::runtime
