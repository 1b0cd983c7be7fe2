/*
 * Judges from a trail file's owner and mode whether the trail service keeps it, and writes a
 * warning when it does not; a file that cannot be examined gets no note.
 */
#include "trail_keeper_note.h"

#include "runtime/audit/trail_keeper.h"

#include <pwd.h>
#include <sys/stat.h>

void sayKeeper(std::ostream &out, const std::string &file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return;
    using qph::runtime::TrailKeeper;
    if (qph::runtime::keeperOf(status.st_uid, status.st_mode, qph::runtime::trailServiceAccount()) == TrailKeeper::Service)
        return;
    // An account missing from the user database is shown by its number.
    const passwd *owner = ::getpwuid(status.st_uid);
    out << file << ": kept by the panel's own account ("
        << (owner ? std::string(owner->pw_name) : "uid " + std::to_string(status.st_uid))
        << "), which could rewrite it and compute every hash again: the chain cannot show a rewrite\n";
}
