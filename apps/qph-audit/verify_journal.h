#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// `qph-audit verify --journal`: the trail's files against the copy of their lines in the system
// journal, which the panel's account cannot rewrite.
struct JournalSource {
    std::optional<std::string> exportFile; // `journalctl -o json` output; none: the journal itself
    std::string directory;                 // a journal folder to read instead of the system's
    std::string panel;                     // QPH_PANEL; empty: the one panel the journal has
};

// Takes --journal, --journal=EXPORT, --journal-directory=DIR and --panel NAME out of `args`;
// nullopt when none is there. `problem` says what is wrong with them, when something is.
std::optional<JournalSource> takeJournalOptions(std::vector<std::string> &args, std::string &problem);

// Names every line by seq that is missing from the files, changed, or in the files only.
// 0 when the copy and the files agree, 1 when they do not, 2 when the journal cannot be read.
int compareWithJournal(const JournalSource &source, const std::vector<std::string> &files, std::ostream &out,
                       std::ostream &err);

extern const char *const kJournalHelp;
