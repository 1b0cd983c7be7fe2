/*
 * Sorts a subcommand's words into valued options, flags and files in one pass from left to right.
 * The pass stops at the first word it cannot place, so the other members count as complete only
 * while `problem` is empty.
 */
#include "command_line.h"

#include <algorithm>
#include <string_view>

namespace qph::audit {

CommandLine::CommandLine(int argc, char **argv, std::initializer_list<const char *> valued,
                         std::initializer_list<const char *> flagged)
{
    const auto among = [](std::initializer_list<const char *> names, std::string_view name) {
        return std::any_of(names.begin(), names.end(), [name](const char *n) { return name == n; });
    };
    bool onlyFiles = false;
    for (int i = 0; i < argc && problem.empty(); ++i) {
        const std::string word = argv[i];
        if (onlyFiles || !word.starts_with("--")) {
            files.push_back(word);
            continue;
        }
        if (word == "--") {
            onlyFiles = true;
            continue;
        }
        const auto equals = word.find('=');
        const std::string name = word.substr(0, equals);
        // A flag written with a value, such as "--csv=1", fails this test and, not being among the
        // valued names, ends as an unknown option.
        if (among(flagged, name) && equals == std::string::npos) {
            flags[name] = true;
        } else if (!among(valued, name)) {
            problem = "unknown option " + word;
        } else if (equals != std::string::npos) {
            values[name] = word.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next word becomes the value whatever it looks like, and the increment keeps the
            // loop from reading it again.
            values[name] = argv[++i];
        } else {
            problem = name + " needs a value";
        }
    }
}

std::optional<std::string> CommandLine::value(const std::string &name) const
{
    const auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional(found->second);
}

} // namespace qph::audit
