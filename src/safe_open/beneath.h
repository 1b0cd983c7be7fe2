#pragma once

#include "safe_open/file_descriptor.h"

#include <memory>
#include <string>
#include <vector>

namespace qph::safe_open {

// What an open beneath a folder gives: the descriptor, or why there is none (an errno value;
// EXDEV for a name or a link that would leave the folder).
struct Opened {
    FileDescriptor fd;
    int error = 0;
    bool ok() const { return fd.valid(); }
};

// How a name is resolved beneath a folder: by the kernel's openat2 where it has one (Linux 5.6
// and later), else by walking the name one part at a time; tests choose the walk to cover the
// older kernels.
enum class BeneathWalk { Kernel, Components };

// A folder held open from the time it was named (O_PATH | O_DIRECTORY), and the one place where
// the panel opens the files inside it. Every name is resolved beneath the held descriptor, so a
// link or a "..", at any time and however it is swapped in, never leads out of the folder, and a
// folder that is replaced later (say by a link elsewhere) is not followed: the held descriptor
// keeps naming the original folder. Links that stay inside are followed, as project folders use
// them, relative ones and absolute ones that name a place inside; each is resolved in the same
// walk as the open, relative to descriptors already held, so there is no window to swap a name.
//
// Names are the plant's: parts separated by "\" or "/", each part matched ignoring case when the
// name as written does not exist, as a Windows project expects. A name that would leave the
// folder before any link is followed (empty, absolute, with a drive letter or a ".." part) is
// refused with EXDEV. Copies share the one descriptor.
class Folder {
public:
    Folder() = default;
    // Opens the folder at `path` (links on the way to it are followed: the panel's user names it).
    static Folder open(const std::string &path, int &error);
    // Opens the folder `name` beneath `parent`, making the folders on the way that are missing.
    static Folder make(const Folder &parent, const std::string &name, int &error);
    // Opens the folder `name` beneath `parent` as it is, making nothing (ENOENT when missing).
    static Folder openInside(const Folder &parent, const std::string &name, int &error);

    bool valid() const { return fd_ && fd_->valid(); }
    int fd() const { return fd_ ? fd_->get() : -1; }
    // The path the folder had when it was opened (also when that failed), absolute, for messages
    // and for callers that need a name.
    const std::string &path() const { return path_; }

    // Opens `name` beneath the folder with `flags` (O_CLOEXEC is added; `mode` for O_CREAT).
    Opened openBeneath(const std::string &name, int flags, BeneathWalk walk = BeneathWalk::Kernel,
                       unsigned mode = 0) const;
    // `name` with each part spelt as the folder has it (the first match ignoring case, the part as
    // written when nothing matches); empty for a name that would leave the folder.
    std::vector<std::string> spelling(const std::string &name, BeneathWalk walk = BeneathWalk::Kernel) const;

private:
    static Folder beneath(const Folder &parent, const std::string &name, bool makeMissing, int &error);

    std::shared_ptr<FileDescriptor> fd_;
    std::string path_;
    std::string real_; // its real path when opened, for absolute links that lead inside

};

// The parts of a plant's name ("Standard\OK_1280.gif"); empty for a name that would leave its
// folder: empty, absolute, with a drive letter or a ".." part, or with a NUL byte.
std::vector<std::string> plantNameParts(const std::string &name);

// The relative name of `path` inside `folder`, both absolute and compared as written after
// lexical normalisation; empty when `path` does not lie inside `folder` (or is `folder` itself).
std::string relativeInside(const std::string &folder, const std::string &path);

} // namespace qph::safe_open
