/*
 * Splits a file into lines held in memory, in binary mode so that carriage returns stay, and tells
 * a read error from the file's end.
 */
#include "trail_file.h"

#include <fstream>

namespace qph::audit {

std::optional<std::vector<std::string>> readTrailFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::move(line));
    if (in.bad())
        return std::nullopt;
    return lines;
}

} // namespace qph::audit
