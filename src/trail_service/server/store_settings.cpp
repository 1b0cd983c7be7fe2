/*
 * Reads the file that says which panels' trails go to the plant store and with which connection
 * string. read() opens the file, makes sure it is a regular one that only root or the service's
 * account may write, and passes its text to parse(), which builds the map line by line. The first
 * bad line throws, so a caller gets the settings whole or not at all.
 */
#include "trail_service/server/store_settings.h"

#include "plant_store/conninfo.h"
#include "runtime/audit/trail_line.h"
#include "runtime/files/value_text.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::trail_service {

StoreSettings StoreSettings::read(const std::string &path)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps a FIFO
    // from blocking the open before the file type is known.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error(path + ": cannot be read (" + std::strerror(errno) + ")");
    struct stat status {};
    std::string text;
    // Taken from the descriptor, so type, owner and mode belong to the file that is read, even if
    // the path is replaced meanwhile.
    const bool stated = ::fstat(fd, &status) == 0;
    char buffer[65536];
    ssize_t got = 0;
    while (stated && S_ISREG(status.st_mode) && text.size() < (1u << 20) &&
           ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    // An interrupted read is repeated by the loop, so a negative count here is a real error. It is
    // saved before close(), which may change errno.
    const int readError = got < 0 ? errno : 0;
    ::close(fd);
    if (!stated || !S_ISREG(status.st_mode))
        throw std::runtime_error(path + ": no regular file");
    if (readError != 0)
        throw std::runtime_error(path + ": cannot be read (" + std::strerror(readError) + ")");
    // Whoever may write it chooses where the service connects, and as which panel.
    if ((status.st_uid != 0 && status.st_uid != ::geteuid()) || (status.st_mode & (S_IWGRP | S_IWOTH)))
        throw std::runtime_error(path + ": must belong to root or the service's account, and no other may write it");
    return parse(text, path);
}

StoreSettings StoreSettings::parse(const std::string &text, const std::string &source)
{
    StoreSettings settings;
    settings.source = source;
    std::istringstream in(text);
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // It always throws, and the code after each call relies on that: `*panel` is used below
        // without another check.
        const auto fail = [&](const std::string &why) {
            throw std::runtime_error(source + ":" + std::to_string(number) + ": " + why);
        };
        std::string_view rest = line;
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (rest.empty() || rest.front() == '#')
            continue;
        // Takes the quoted name off the front of `rest`, which then starts right after the closing
        // quote.
        const auto panel = runtime::takeQuoted(rest);
        if (!panel || panel->empty())
            fail("a line starts with the panel's name in double quotes");
        if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t'))
            fail("the panel's name is followed by a space and its connection string");
        // If only blanks follow the name, the search finds nothing and the string becomes empty,
        // which the next check reports.
        const std::string conninfo(rest.substr(rest.find_first_not_of(" \t") == std::string_view::npos
                                                   ? rest.size()
                                                   : rest.find_first_not_of(" \t")));
        if (conninfo.empty())
            fail("no connection string for panel " + runtime::quotedText(*panel));
        if (const auto problem = plant_store::conninfoProblem(conninfo))
            fail(*problem);
        // emplace() leaves an existing entry alone and returns false, so a second line for a panel
        // is an error rather than a silent choice between two accounts.
        if (!settings.panels.emplace(*panel, conninfo).second)
            fail("panel " + runtime::quotedText(*panel) + " is named twice");
    }
    return settings;
}

} // namespace qph::trail_service
