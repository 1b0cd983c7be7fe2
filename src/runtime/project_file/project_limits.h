#pragma once

// How long each string of a project may be and how many entries each of its lists may hold, in
// the project file and in its text table: one table, so that the reader refuses exactly what
// docs/project.md's "Limits" states. Without them a page name of a million characters reached the
// screen and took 1.5 GB to paint. A length is counted in characters as the operator sees them:
// Unicode code points, however many bytes each takes in UTF-8.
#include <cstddef>
#include <string_view>

namespace qph::runtime::limits {

// Characters.
inline constexpr std::size_t kName = 256;         // names and choices: tags, fonts, the project; every key
inline constexpr std::size_t kPageName = 128;     // about the widest screen's width in the page selector
inline constexpr std::size_t kLanguageCode = 35;  // what RFC 5646 asks every program to hold of a language tag
inline constexpr std::size_t kDesignation = 32;   // names picture files, which must stay under 255 bytes
inline constexpr std::size_t kHost = 253;         // the longest name DNS allows
inline constexpr std::size_t kPath = 1024;        // in any characters, within Linux's 4096 bytes of a path
inline constexpr std::size_t kWindowsPath = 260;  // Windows' own MAX_PATH
inline constexpr std::size_t kText = 4096;        // a text the operator reads: a cell of the text table, a string tag

// Entries of a list.
inline constexpr std::size_t kPages = 1000;
inline constexpr std::size_t kSlotsPerPage = 32;
inline constexpr std::size_t kTags = 10000;
inline constexpr std::size_t kLanguages = 32;
inline constexpr std::size_t kFontClasses = 256;
inline constexpr std::size_t kSimulatedMachines = 32;
inline constexpr std::size_t kControllers = 256;          // a thread and a connection each
inline constexpr std::size_t kVariablesPerController = 125; // one register each at least, in one read of 125
inline constexpr std::size_t kEntries = 1000;             // any other list or table
// Tables and lists within each other; the project's deepest setting, modbus.controllers[].tags[].name,
// is 5 deep. The TOML reader descends by recursion, so a deeper file could end the panel.
inline constexpr std::size_t kNesting = 8;
// Each part of a key and each entry of a list, in the whole file: about twice what a project at
// every other limit holds. The TOML reader keeps some 100 bytes for each.
inline constexpr std::size_t kValues = 500000;

// The text table.
inline constexpr std::size_t kTextRows = 50000; // below the header: one identifier each

enum class Measure { Characters, Entries };

// The limit of one setting of the project file. In `setting`, "[]" stands for any entry of a
// list and "*" for any key of a table whose keys the project chooses.
struct SettingLimit {
    std::string_view setting;
    Measure measure;
    std::size_t most;
};

inline constexpr SettingLimit kSettingLimits[] = {
    {"project.name", Measure::Characters, kName},
    {"project.run_folder", Measure::Characters, kPath},
    {"texts.table", Measure::Characters, kPath},
    {"texts.languages", Measure::Entries, kLanguages},
    {"texts.languages[]", Measure::Characters, kLanguageCode},
    {"texts.language", Measure::Characters, kLanguageCode},
    {"texts.right_to_left", Measure::Entries, kLanguages},
    {"texts.right_to_left[]", Measure::Characters, kLanguageCode},
    {"texts.right_to_left_tag", Measure::Characters, kName},
    {"fonts.family", Measure::Characters, kName},
    {"fonts.classes", Measure::Entries, kFontClasses},
    {"fonts.classes.*.family", Measure::Characters, kName},
    {"files.code_page", Measure::Characters, kName},
    {"files.drives", Measure::Entries, 26},
    {"files.drives.*", Measure::Characters, kPath},
    {"tags", Measure::Entries, kTags},
    {"tags[].name", Measure::Characters, kName},
    {"tags[].value", Measure::Characters, kText},
    {"pages", Measure::Entries, kPages},
    {"pages[].name", Measure::Characters, kPageName},
    {"pages[].slots", Measure::Entries, kSlotsPerPage},
    {"pages[].form", Measure::Characters, kPath},
    {"simulator.machines", Measure::Entries, kSimulatedMachines},
    {"simulator.machines[]", Measure::Characters, kDesignation},
    {"simulator.log_file", Measure::Characters, kWindowsPath},
    {"modbus.controllers", Measure::Entries, kControllers},
    {"modbus.controllers[].host", Measure::Characters, kHost},
    {"modbus.controllers[].handshake.designation", Measure::Characters, kDesignation},
    {"modbus.controllers[].tags", Measure::Entries, kVariablesPerController},
    {"modbus.controllers[].tags[].name", Measure::Characters, kName},
};

// What a string or a list the table does not name may hold.
inline constexpr std::size_t mostOtherwise(Measure measure)
{
    return measure == Measure::Characters ? kName : kEntries;
}

} // namespace qph::runtime::limits
