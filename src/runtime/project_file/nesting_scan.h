#pragma once

#include <string>
#include <string_view>

namespace qph::runtime {

// Refuses a project file's text whose keys or values nest deeper than limits::kNesting, before the
// TOML reader sees it: the reader descends by recursion, and a dotted key of 100000 parts (a file
// of 200 KB) ended the panel on its stack. A ProjectFileError "<file>:<line>: a dotted key of
// <found> parts, over the limit of <most>", or "lists and tables nested <found> deep, ...".
void checkNesting(std::string_view text, const std::string &file);

} // namespace qph::runtime
