#pragma once

// What the journal tests share: a command's output and status, a text's lines.
#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

struct CommandResult {
    int status = -1;
    std::string out;
};

// `command` run by the shell; its standard output (and what it sends there) and exit status.
inline CommandResult runCommand(const std::string &command)
{
    CommandResult result;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            result.out.append(buffer, n);
        const int status = ::pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

// The lines of `text`, each ended by a line feed there.
inline std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}
