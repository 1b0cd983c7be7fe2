#pragma once

#include <string>
#include <string_view>

namespace qph::runtime {

// Refuses a project file's text, before the TOML reader sees it, whose keys or values nest deeper
// than limits::kNesting or that holds more than limits::kValues values (each part of a key, each
// entry of a list). The reader descends by recursion, and a dotted key of 100000 parts (a
// file of 200 KB) ended the panel on its stack; it keeps some 100 bytes for each value, so 16 MiB
// of them took 700 MB before they could be refused. A ProjectFileError "<file>:<line>: <found>,
// over the limit of <most>", the line being where the text goes over.
void checkText(std::string_view text, const std::string &file);

} // namespace qph::runtime
