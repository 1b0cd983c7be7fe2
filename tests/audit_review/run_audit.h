/*
 * Runs the program QPH_AUDIT names as a child process and returns its exit status and both output
 * streams as text. The streams go to two files in the caller's folder, which are read once the
 * child has ended. Runs sharing a folder must not overlap, since each truncates the same files.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

#ifndef QPH_AUDIT
#error "QPH_AUDIT names the qph-audit program"
#endif

namespace qph::test {

// What qph-audit printed and how it ended.
struct AuditRun {
    int status = -1;
    std::string out;
    std::string err;
};

// qph-audit with `arguments`, its output kept in `folder`.
inline AuditRun runAudit(std::vector<std::string> arguments, const std::string &folder)
{
    arguments.insert(arguments.begin(), QPH_AUDIT);
    std::vector<char *> argv;
    // argv points into these strings, so `arguments` must stay unchanged until the spawn is done.
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string out = folder + "/audit.out";
    const std::string err = folder + "/audit.err";
    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init(&files);
    ::posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    AuditRun run;
    const int spawned = ::posix_spawn(&child, QPH_AUDIT, &files, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return run;
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and yields -1, as a failed spawn does.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto slurp = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

} // namespace qph::test
