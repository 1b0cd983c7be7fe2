/*
 * Works out where run data is kept from the environment, the password database and the project's
 * folder name; it builds paths only and creates no folder.
 */
#include "runtime/files/state_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace qph::runtime {

namespace {

std::string homeFolder()
{
    // An empty HOME counts as unset.
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

} // namespace

std::string userStateFolder()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    // The null test must come first, since a path cannot be built from a null pointer.
    const std::filesystem::path base =
        state && std::filesystem::path(state).is_absolute() ? std::filesystem::path(state)
                                                            : std::filesystem::path(homeFolder()) / ".local/state";
    return (base / "QuenloParameterHandling").lexically_normal().string();
}

std::string defaultRunFolder(const std::string &projectFolder)
{
    std::filesystem::path folder = std::filesystem::path(projectFolder).lexically_normal();
    // A trailing slash leaves the last component empty, so the parent, "demo-plant", supplies the
    // name.
    if (!folder.has_filename()) // "demo-plant/"
        folder = folder.parent_path();
    const std::string name = folder.filename().string();
    // An empty path or "/" has no name even then, and falls back to "project".
    return (std::filesystem::path(userStateFolder()) / (name.empty() ? "project" : name)).string();
}

} // namespace qph::runtime
