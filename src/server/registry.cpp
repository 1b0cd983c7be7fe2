#include "server/registry.h"

#include "automation/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::server {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntrySuffix = ".ini";
// An entry is a few hundred bytes; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxEntrySize = 64 * 1024;

void setError(std::string *error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// Entries may come with Windows line ends.
constexpr std::string_view kEntryBlanks = " \t\r";

bool isSingleLine(std::string_view s)
{
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
}

std::optional<ClassEntry> readEntry(const fs::path &path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxEntrySize || ec)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parseEntry(text.str());
}

std::optional<fs::path> absoluteFolder(const char *value, std::string_view below)
{
    if (!value || !*value)
        return std::nullopt;
    fs::path base(value);
    if (!base.is_absolute())
        return std::nullopt;
    return base / below;
}

// Writes all of `text` to a new file beside `target` and renames it over `target`.
bool replaceFile(const fs::path &target, const std::string &text, std::string *error)
{
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        setError(error, "cannot create a file in " + target.parent_path().string() + ": " + std::strerror(errno));
        return false;
    }
    bool ok = ::fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += std::size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    setError(error, "cannot write " + target.string() + ": " + std::strerror(ok ? errno : savedErrno));
    ::unlink(temp.c_str());
    return false;
}

} // namespace

std::string ClassEntry::value(std::string_view key) const
{
    for (const auto &[k, v] : values)
        if (k == key)
            return v;
    return {};
}

std::string formatEntry(const ClassEntry &entry)
{
    std::string text = "# A class of a QuenloParameterHandling server, written by DllRegisterServer.\n[Class]\n";
    text += "ProgID = " + entry.progId + "\n";
    text += "ClassID = " + toString(entry.classId) + "\n";
    text += "Library = " + entry.library + "\n";
    std::string section = "Class";
    for (const auto &[key, value] : entry.values) {
        const auto dot = key.find('.');
        const std::string keySection = key.substr(0, dot);
        if (keySection != section) {
            section = keySection;
            text += "\n[" + section + "]\n";
        }
        text += key.substr(dot + 1) + " = " + value + "\n";
    }
    return text;
}

std::optional<ClassEntry> parseEntry(std::string_view text)
{
    ClassEntry entry;
    std::optional<Guid> classId;
    std::string section;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end), kEntryBlanks);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3)
                return std::nullopt;
            section = std::string(trimmed(line.substr(1, line.size() - 2), kEntryBlanks));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || section.empty())
            return std::nullopt;
        const std::string key = section + "." + std::string(trimmed(line.substr(0, eq), kEntryBlanks));
        std::string value(trimmed(line.substr(eq + 1), kEntryBlanks));
        if (key == "Class.ProgID")
            entry.progId = std::move(value);
        else if (key == "Class.Library")
            entry.library = std::move(value);
        else if (key == "Class.ClassID")
            classId = parseGuid(value);
        else
            entry.values.emplace_back(key, std::move(value));
    }
    if (entry.progId.empty() || entry.library.empty() || !classId)
        return std::nullopt;
    entry.classId = *classId;
    return entry;
}

std::optional<Registry> Registry::fromEnvironment(std::string *error)
{
    if (const char *explicitFolder = std::getenv("QPH_REGISTRY"); explicitFolder && *explicitFolder) {
        if (!fs::path(explicitFolder).is_absolute()) {
            setError(error, std::string("QPH_REGISTRY is not an absolute path: ") + explicitFolder);
            return std::nullopt;
        }
        return Registry(explicitFolder);
    }
    constexpr std::string_view below = "QuenloParameterHandling/registry";
    // A relative XDG_DATA_HOME is to be ignored, as if it were not set.
    std::vector<fs::path> system{fs::path(kSystemRegistryFolder)};
    if (auto folder = absoluteFolder(std::getenv("XDG_DATA_HOME"), below))
        return Registry(*folder, std::move(system));
    if (auto home = absoluteFolder(std::getenv("HOME"), ".local/share"))
        return Registry(*home / below, std::move(system));
    setError(error, "no registry folder: neither QPH_REGISTRY, XDG_DATA_HOME nor HOME is an absolute path");
    return std::nullopt;
}

fs::path Registry::entryPath(const Guid &classId) const
{
    // The name is made of hex digits and dashes only, so it always stays inside the folder.
    const std::string id = toString(classId);
    return folder_ / (id.substr(1, id.size() - 2) + std::string(kEntrySuffix));
}

std::optional<ClassEntry> Registry::findByClassId(const Guid &classId) const
{
    for (const fs::path &folder : searched()) {
        auto entry = readEntry(Registry(folder).entryPath(classId));
        if (entry && entry->classId == classId)
            return entry;
    }
    return std::nullopt;
}

std::optional<ClassEntry> Registry::findByProgId(std::string_view progId) const
{
    for (auto &entry : entries())
        if (equalsIgnoringCase(entry.progId, progId))
            return std::move(entry);
    return std::nullopt;
}

std::vector<ClassEntry> Registry::entries() const
{
    std::vector<ClassEntry> result;
    for (const fs::path &folder : searched()) {
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.front() != '.' && name.ends_with(kEntrySuffix))
                files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const auto &file : files) {
            auto entry = readEntry(file);
            if (entry && std::none_of(result.begin(), result.end(),
                                      [&](const ClassEntry &earlier) { return earlier.classId == entry->classId; }))
                result.push_back(std::move(*entry));
        }
    }
    return result;
}

std::vector<fs::path> Registry::searched() const
{
    std::vector<fs::path> folders{folder_};
    folders.insert(folders.end(), readAfter_.begin(), readAfter_.end());
    return folders;
}

bool Registry::write(const ClassEntry &entry, std::string *error) const
{
    if (!folder_.is_absolute()) {
        setError(error, "the registry folder is not an absolute path: " + folder_.string());
        return false;
    }
    if (entry.progId.empty() || !isSingleLine(entry.progId) || !fs::path(entry.library).is_absolute() ||
        !isSingleLine(entry.library)) {
        setError(error, "an entry needs a one-line ProgID and the absolute path of its library");
        return false;
    }
    for (const auto &[key, value] : entry.values) {
        const auto dot = key.find('.');
        if (dot == 0 || dot == std::string::npos || !isSingleLine(key) || !isSingleLine(value) ||
            key.find_first_of("[]=") != std::string::npos) {
            setError(error, "an entry value must be one line under a Section.Key name: " + key);
            return false;
        }
    }
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_)) {
        setError(error, "cannot create the registry folder " + folder_.string() + ": " + ec.message());
        return false;
    }
    return replaceFile(entryPath(entry.classId), formatEntry(entry), error);
}

bool Registry::remove(const Guid &classId, std::string *error) const
{
    const fs::path path = entryPath(classId);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    setError(error, "cannot remove " + path.string() + ": " + std::strerror(errno));
    return false;
}

} // namespace qph::server
