#pragma once

#include "safe_open/beneath.h"

#include <cstddef>
#include <optional>
#include <string>

namespace qph::runtime {

// Files the runtime takes whole (the text table, the project file) are at most this large.
constexpr std::size_t kWholeFileLimit = 16 * 1024 * 1024;

// The bytes of the regular file `name` beneath `folder` (Folder::openBeneath: links are followed
// while they stay inside, as project folders use them).
// Opened non-blocking, so that a FIFO in its place fails at once instead of waiting for a writer.
// Nothing when it cannot be had, and in `problem` why, to follow the file's name: "cannot be
// read", "leads out of its folder" (by a link), "is no regular file" or "is larger than 16 MiB".
std::optional<std::string> readWholeFile(const safe_open::Folder &folder, const std::string &name, std::string &problem);

} // namespace qph::runtime
