#pragma once

// The one reader of a project file (TOML): typed values, and every table strict about its keys,
// so that a misspelt setting is an error instead of a default.
#include <toml++/toml.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qph::runtime {

// A project file that cannot be used: "<file>:<line>: <setting>: <problem>".
class ProjectFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A project file that cannot be read at all: missing, unreadable, or not TOML.
class ProjectFileUnreadable : public ProjectFileError {
public:
    using ProjectFileError::ProjectFileError;
};

// Where a value stands, as every error of a project file begins: "<file>:<line>: <setting>"
// (without the line when the value has none, without the setting at the root).
std::string projectPlace(const std::string &file, const toml::node *at, const std::string &setting);

// The keys a table knows.
using ProjectKeys = std::vector<std::string_view>;

// One table of a project file under its setting's name ("modbus.controllers[1]"). Opening it
// rejects any key it does not know; a table the file leaves out reads as empty, so its settings
// take their defaults. A view refers to its file and must not outlive it.
class ProjectTable {
public:
    // A table whose keys are names the file chooses (font classes, drive letters).
    static constexpr struct AnyKeys {} anyKeys{};

    bool has(std::string_view key) const;
    std::vector<std::string> keys() const; // in the file's order

    std::string text(std::string_view key, std::string fallback) const;
    std::string requiredText(std::string_view key) const; // and not empty
    std::int64_t integer(std::string_view key, std::int64_t fallback, std::int64_t low, std::int64_t high) const;
    std::int64_t requiredInteger(std::string_view key, std::int64_t low, std::int64_t high) const;
    bool flag(std::string_view key, bool fallback) const;
    std::vector<std::string> texts(std::string_view key) const;
    // A number, a text or true/false; std::monostate when the key is left out.
    using Scalar = std::variant<std::monostate, std::int64_t, double, bool, std::string>;
    Scalar scalar(std::string_view key) const;

    ProjectTable table(std::string_view key, const ProjectKeys &known) const;
    ProjectTable table(std::string_view key, AnyKeys) const;
    // An array of tables, each named "key[i]"; none when the key is left out.
    std::vector<ProjectTable> tables(std::string_view key, const ProjectKeys &known) const;

    // Where the table stands, as its errors name it: "<file>:<line>: <setting>".
    std::string where() const;

    // A mistake the reader cannot see by itself: of this table, at its line, or of one of its
    // settings, at that setting's line (the table's when the setting is left out).
    [[noreturn]] void fail(const std::string &problem) const;
    [[noreturn]] void fail(std::string_view key, const std::string &problem) const;

private:
    friend class ProjectFile;
    ProjectTable(const std::string *file, std::string setting, const toml::table *table, const toml::node *at,
                 const ProjectKeys *known); // known null: any key

    const toml::node *node(std::string_view key) const;
    // The value of `key` when it is of type T, none when left out; any other type is `problem`.
    template <class T>
    std::optional<T> exact(std::string_view key, const char *problem) const;
    const toml::array *array(std::string_view key, const char *problem) const; // null: left out
    ProjectTable open(std::string_view key, const ProjectKeys *known) const; // known null: any key
    std::string settingOf(std::string_view key) const;
    std::string placeOf(const toml::node *at, const std::string &setting) const;
    [[noreturn]] void failAt(const toml::node *at, const std::string &setting, const std::string &problem) const;

    const std::string *file_;
    std::string setting_;
    const toml::table *table_; // null: the file leaves the table out
    const toml::node *at_;     // where the table, or the one that would hold it, stands
};

// A project file's text, parsed and measured against project_limits.h; `origin` names it in every
// error.
class ProjectFile {
public:
    ProjectFile(const std::string &text, std::string origin);
    ProjectFile(const ProjectFile &) = delete; // its tables refer to it
    ProjectFile &operator=(const ProjectFile &) = delete;

    ProjectTable root(const ProjectKeys &known) const;

private:
    std::string origin_;
    toml::table document_;
};

} // namespace qph::runtime
