#pragma once

#include "automation/variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qph::trace {

// What one scenario line does.
enum class Op {
    // Host actions: echoed as "> " and the line as written.
    Maschine, Start, Rahmen, Tick, Press, Scroll, Language, Resize, Show, Terminate, New,
    // Platform state: silent.
    Var, FailRead, HealRead, FailWrite, HealWrite, FailVarAccess, HealVarAccess, Init, FailSet, HealSet, FailGet,
    HealGet, Text, FailLookup, HealLookup, Picture, FailResolver, HealResolver, FileWrite, FileMtime, FileMissing,
    FileHidden, FileUnreadable, FilePresent, Library, FailLibrary, HealLibrary, Screen, TextWidth, OnPump,
    FailReporter, HealReporter,
};

bool isHostAction(Op op);

struct Directive {
    int line = 0;
    Op op = Op::Tick;
    std::string written;         // the directive as written, for the echo of a host action
    std::string name;            // variable, element, file path, picture, key, language code, text id
    std::string prop;            // element property as written: a name or a decimal dispatch id
    std::string text;            // text of a language, file bytes, library name, failure description
    std::vector<Variant> values; // Var and Init: one; Maschine, Start, scroll: one Int16; Rahmen: four
    Int32 number = 0;            // failure number
    double x = 0, y = 0;         // picture size, screen metrics, text width, modification time
    std::int64_t count = 0;      // on pump K
    std::shared_ptr<const Directive> action; // on pump: the host action
};

struct ParseError {
    int line = 0;
    std::string reason;
};

// Parses a whole scenario before anything runs, so that a bad line stops it untouched.
std::variant<std::vector<Directive>, ParseError> parseScenario(const std::string &text);

// Element properties compare by dispatch id, or by name in any letter case.
std::string propertyKey(const std::string &prop);

} // namespace qph::trace
