/*
 * Parses a project file once and hands out light views of its tables. ProjectFile owns the name
 * and the document; root() gives the first view, and table() and tables() open further ones, each
 * checking its keys as it is built. Typed getters look a key up, return the fallback when it is
 * left out and throw when its type is wrong. Failures found in a table go through failAt(), so
 * they all begin with the place projectPlace() builds.
 */
#include "runtime/project_file/project_reader.h"

#include "runtime/project_file/key_suggestion.h"
#include "runtime/project_file/limits_check.h"
#include "runtime/project_file/text_scan.h"

#include <algorithm>

namespace qph::runtime {

ProjectTable::ProjectTable(const std::string *file, std::string setting, const toml::table *table,
                           const toml::node *at, const ProjectKeys *known)
    : file_(file), setting_(std::move(setting)), table_(table), at_(at)
{
    // A table left out of the file has no keys to check, and a null `known` accepts any key.
    if (!table_ || !known)
        return;
    for (auto &&[key, value] : *table_) {
        if (std::find(known->begin(), known->end(), key.str()) != known->end())
            continue;
        std::string problem = "unknown key \"" + std::string(key.str()) + "\"";
        if (const auto meant = keyOneEditAway(key.str(), *known))
            problem += "; did you mean \"" + std::string(*meant) + "\"?";
        // The error stands at the unknown key's own line but under the table's setting, as the key
        // itself is quoted in the problem.
        failAt(&value, setting_, problem);
    }
}

std::string projectPlace(const std::string &file, const toml::node *at, const std::string &setting)
{
    std::string place = file;
    if (at && at->source().begin.line > 0)
        place += ":" + std::to_string(at->source().begin.line);
    if (!setting.empty())
        place += ": " + setting;
    return place;
}

std::string ProjectTable::placeOf(const toml::node *at, const std::string &setting) const
{
    return projectPlace(*file_, at, setting);
}

std::string ProjectTable::where() const
{
    return placeOf(at_, setting_);
}

void ProjectTable::failAt(const toml::node *at, const std::string &setting, const std::string &problem) const
{
    throw ProjectFileError(placeOf(at, setting) + ": " + problem);
}

void ProjectTable::fail(const std::string &problem) const
{
    failAt(at_, setting_, problem);
}

void ProjectTable::fail(std::string_view key, const std::string &problem) const
{
    const toml::node *at = node(key);
    // A key left out has no line, so the table's is used, while the setting still names the key: a
    // missing name in the second page reads "pages[2].name: missing" at that page's line.
    failAt(at ? at : at_, settingOf(key), problem);
}

const toml::node *ProjectTable::node(std::string_view key) const
{
    return table_ ? table_->get(key) : nullptr;
}

std::string ProjectTable::settingOf(std::string_view key) const
{
    return setting_.empty() ? std::string(key) : setting_ + "." + std::string(key);
}

bool ProjectTable::has(std::string_view key) const
{
    return node(key) != nullptr;
}

std::vector<std::string> ProjectTable::keys() const
{
    std::vector<std::string> out;
    if (table_)
        for (auto &&[key, value] : *table_)
            out.emplace_back(key.str());
    return out;
}

// value_exact does no conversion, so 1.0 is not accepted as an integer nor 1 as a flag. An empty
// result therefore means only that the key is left out.
template <class T>
std::optional<T> ProjectTable::exact(std::string_view key, const char *problem) const
{
    const toml::node *value = node(key);
    if (!value)
        return std::nullopt;
    if (auto typed = value->value_exact<T>())
        return typed;
    fail(key, problem);
}

std::string ProjectTable::text(std::string_view key, std::string fallback) const
{
    return exact<std::string>(key, "not a string").value_or(std::move(fallback));
}

std::string ProjectTable::requiredText(std::string_view key) const
{
    // Tested first so that a key left out is told apart from one set to an empty string; text()
    // gives "" for both.
    if (!has(key))
        fail(key, "missing");
    std::string value = text(key, "");
    if (value.empty())
        fail(key, "not a non-empty string");
    return value;
}

std::int64_t ProjectTable::integer(std::string_view key, std::int64_t fallback, std::int64_t low,
                                   std::int64_t high) const
{
    const std::optional<std::int64_t> number = exact<std::int64_t>(key, "not an integer");
    // The fallback is returned without the range test, so a caller may use a default outside `low`
    // to `high`. Both bounds are themselves allowed.
    if (!number)
        return fallback;
    if (*number < low || *number > high)
        fail(key, std::to_string(*number) + " is outside " + std::to_string(low) + " to " + std::to_string(high));
    return *number;
}

std::int64_t ProjectTable::requiredInteger(std::string_view key, std::int64_t low, std::int64_t high) const
{
    // Without this test, integer() would return its fallback of 0 for a key left out, even where 0
    // is out of range.
    if (!has(key))
        fail(key, "missing");
    return integer(key, 0, low, high);
}

bool ProjectTable::flag(std::string_view key, bool fallback) const
{
    return exact<bool>(key, "not true or false").value_or(fallback);
}

const toml::array *ProjectTable::array(std::string_view key, const char *problem) const
{
    const toml::node *value = node(key);
    // An empty array still gives a non-null pointer; null means only that the key is left out.
    if (value && !value->is_array())
        fail(key, problem);
    return value ? value->as_array() : nullptr;
}

std::vector<std::string> ProjectTable::texts(std::string_view key) const
{
    std::vector<std::string> out;
    if (const toml::array *items = array(key, "not an array of strings"))
        for (const toml::node &item : *items) {
            // One entry of another type refuses the whole list, reported at the list's key rather
            // than at the entry.
            if (!item.is_string())
                fail(key, "not an array of strings");
            out.push_back(item.as_string()->get());
        }
    return out;
}

ProjectTable::Scalar ProjectTable::scalar(std::string_view key) const
{
    const toml::node *value = node(key);
    if (!value)
        return {};
    // An integer keeps its own type: 5 comes back as std::int64_t and 5.0 as double.
    if (const auto *number = value->as_integer())
        return number->get();
    if (const auto *number = value->as_floating_point())
        return number->get();
    if (const auto *truth = value->as_boolean())
        return truth->get();
    if (const auto *string = value->as_string())
        return string->get();
    // Reached by dates, times, lists and tables.
    fail(key, "not a number, a string or true/false");
}

ProjectTable ProjectTable::open(std::string_view key, const ProjectKeys *known) const
{
    const toml::node *value = node(key);
    if (value && !value->is_table())
        fail(key, "not a table");
    // A table left out becomes a view with a null table that keeps this table's position, so an
    // error about a required key inside it can still give a line.
    return ProjectTable(file_, settingOf(key), value ? value->as_table() : nullptr, value ? value : at_, known);
}

ProjectTable ProjectTable::table(std::string_view key, const ProjectKeys &known) const
{
    return open(key, &known);
}

ProjectTable ProjectTable::table(std::string_view key, AnyKeys) const
{
    return open(key, nullptr);
}

std::vector<ProjectTable> ProjectTable::tables(std::string_view key, const ProjectKeys &known) const
{
    std::vector<ProjectTable> out;
    const toml::array *items = array(key, "not an array of tables");
    // A key left out gives a null array, which ends the loop before its first pass.
    for (std::size_t i = 0; items && i < items->size(); ++i) {
        const toml::node &item = *items->get(i);
        // Counted from 1, as the operator counts pages (--page 1 is the first).
        const std::string setting = settingOf(key) + "[" + std::to_string(i + 1) + "]";
        if (!item.is_table())
            failAt(&item, setting, "not a table");
        // Building the view checks the entry's keys, so the first faulty entry in list order is
        // the one reported.
        out.push_back(ProjectTable(file_, setting, item.as_table(), &item, &known));
    }
    return out;
}

ProjectFile::ProjectFile(const std::string &text, std::string origin) : origin_(std::move(origin))
{
    // Works on the raw text and so must come before the parser. From here on only `origin_` holds
    // the name, as the parameter has been moved from.
    checkText(text, origin_);
    try {
        document_ = toml::parse(text, std::string_view(origin_));
    } catch (const toml::parse_error &error) {
        throw ProjectFileUnreadable(origin_ + ":" + std::to_string(error.source().begin.line) + ": " +
                               std::string(error.description()));
    }
    // Outside the try block: a file over a limit is valid TOML, and its ProjectFileError passes
    // through unchanged.
    checkLimits(document_, origin_);
}

ProjectTable ProjectFile::root(const ProjectKeys &known) const
{
    // The view keeps pointers to both members, which is why a ProjectFile cannot be copied.
    return ProjectTable(&origin_, "", &document_, &document_, &known);
}

} // namespace qph::runtime
