#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qph::audit {

// A subcommand's words: options that take a value ("--panel NAME" or "--panel=NAME"), options
// that take none, and the files after them. `problem` says what is wrong with them, if anything.
struct CommandLine {
    std::map<std::string, std::string> values;
    std::map<std::string, bool> flags;
    std::vector<std::string> files;
    std::string problem;

    CommandLine(int argc, char **argv, std::initializer_list<const char *> valued,
                std::initializer_list<const char *> flagged);

    std::optional<std::string> value(const std::string &name) const;
    bool flag(const std::string &name) const { return flags.contains(name); }
};

} // namespace qph::audit
