#pragma once

#include "safe_open/file_descriptor.h"

#include <string>
#include <string_view>

#include <sys/stat.h>

// Opening a file the host will trust (a library it runs, a registry entry that names one) so
// that nobody but root and the host's own user can have chosen what is opened.
namespace qph::safe_open {

enum class PathKind { RegularFile, Folder };

// What a checked walk opened: a descriptor of the very file or folder that was checked, or the
// reason it was refused.
struct CheckedPath {
    FileDescriptor fd; // O_PATH; valid when `refusal` is empty
    struct stat status {};
    std::string refusal;
    // ENOENT for a path of which some part does not exist: nothing is there, rather than
    // something refused.
    int error = 0;

    explicit operator bool() const { return refusal.empty(); }
};

// Walks the absolute `path` from `/` one name at a time without following anything unchecked:
// every folder on the way, and on the way of every symbolic link met (at most 40 links), must
// belong to root or to the user whose rights this process runs with and be writable by nobody
// else, unless it is sticky: then what is taken from it (folder, file or link) must belong to
// root or that user too. The end must be of `kind`, and it and the folder that holds it writable
// by nobody else, sticky or not. Races are harmless: what is checked is the descriptor that is
// then used.
CheckedPath openChecked(std::string_view path, PathKind kind);

// A name under which the file behind `fd` opens again, whatever has since become of its path
// (for dlopen, which takes no descriptor).
std::string descriptorPath(int fd);

// `text` in double quotes, so that a trailing blank of a path shows in a message.
std::string inQuotes(std::string_view text);

} // namespace qph::safe_open
