#pragma once

#include "automation/types.h"
#include "safe_open/beneath.h"
#include "runtime/modbus/modbus_config.h"
#include "runtime/project/project_access.h"
#include "runtime/tags/tag_store.h"

#include <map>
#include <string>
#include <vector>

namespace qph::runtime {

// One control on a page, following one machine.
struct PageSlot {
    Int16 machine = 1;
};

// A page holds either one control per slot, or the controls of a form designed in Qt Designer.
struct Page {
    std::string name;
    std::vector<PageSlot> controls; // "slots" in the project file
    std::string form;               // absolute path of the .ui file; empty for a page of slots
    int designWidth = 0;            // the screen width the form is laid out for; 0: the project's
};

// What the simulated machines of a demonstration project do.
struct SimulatorSettings {
    bool enabled = false;
    std::vector<std::string> machines;  // designations of the simulated machines
    std::string logFile;                // the Windows path of the plant's error log
};

// An HMI project as its folder's project file (TOML) describes it. Relative paths are taken
// from the project folder, the drive folders from the run folder; every path the file names
// lies inside the folder it is taken from.
struct Project {
    std::string folder;   // absolute
    safe_open::Folder folderHandle;  // the project folder, held open since the project was read; its files are read beneath it
    std::string name;
    int screenWidth = 1280; // 800, 1024 or 1280
    std::string runFolder;  // absolute: audit trail, report log, the plant's drives; by default in the user's state folder

    std::string textTable; // absolute, inside the project folder
    std::vector<std::string> languages; // offered to the operator; empty: every column of the table
    std::string language;  // the language at start
    std::vector<std::string> rightToLeft;
    std::string rightToLeftTag; // set True while a right-to-left language is current

    std::string fontFamily = "DejaVu Sans";
    bool fontBold = true;
    struct FontClass {
        std::string family;
        int size = 10; // points
        bool bold = false;
    };
    std::map<std::string, FontClass> fontClasses; // the classes the project defines by name

    std::map<char, std::string> drives; // drive letter to folder, relative ones from the run folder, inside it
    std::string codePage = "WINDOWS-1252";

    std::vector<TagDefinition> tags;
    std::vector<Page> pages;
    SimulatorSettings simulator;
    // The machines' controllers on Modbus TCP and the process variables they hold (table modbus).
    std::vector<modbus::ControllerConfig> modbus;
    // Who may answer and operate the panel (table access); by default answers need a sign-in.
    AccessSettings access;
    bool systemLog = true; // audit lines and reports to the system log too (logging.system_log)
    // Who keeps the trail and where it goes beyond the panel (table audit).
    struct AuditSettings {
        // The panel's name in the trail service and the plant's store; by default the host's name
        // and the project folder's, "panelpc-3/demo-plant", so two projects on one PC differ.
        std::string panel;
        std::string service;    // the trail service's socket; empty: the panel keeps its own trail
        std::string plantStore; // the plant's PostgreSQL, a libpq connection string; empty: none
    };
    AuditSettings audit;

    // Reads `folder`/`fileName`; a std::runtime_error "<file>:<line>: <setting>: <problem>" for
    // anything missing, malformed or unknown, in every table, or over a limit of project_limits.h.
    static Project load(const std::string &folder, const std::string &fileName = "project.toml");
    static Project parse(const std::string &toml, const std::string &folder, const std::string &origin);
};

// `path` as it stands when absolute, else taken from `base`.
std::string absoluteFrom(const std::string &base, const std::string &path);

} // namespace qph::runtime
