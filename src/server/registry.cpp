/*
 * Keeps each registered class in a small text file named after its class id and finds it again by
 * class id or ProgID. Lookups go through the registry's own folder first, then the folders read
 * after it; folders and files must pass openChecked before their content is used, and refusals are
 * collected so that a failed lookup can say why. Writing and removing touch the own folder only.
 * formatEntry and parseEntry belong together, and write checks its input against what parseEntry
 * reads back, so a change to one of the three concerns the others.
 */
#include "server/registry.h"

#include "automation/text.h"
#include "safe_open/checked_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::server {

using namespace safe_open;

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

bool isSingleLine(std::string_view s)
{
    // NUL counts as a line break here because parseEntry refuses a line that contains one.
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
}

// What parseEntry gives back as it was written: one line, no blank in front.
bool readsBackAsWritten(std::string_view value)
{
    // Trailing blanks are allowed, since parseEntry strips a value at its front only.
    return isSingleLine(value) && !value.starts_with(' ') && !value.starts_with('\t');
}

// An entry as read from its file: the entry, or why the file was not used.
struct EntryFile {
    std::optional<ClassEntry> entry;
    std::string refusal;
    bool absent = false; // nothing, or a link to nothing, has the file's name
};

// Checks the path first and then reads through the checked descriptor, so a file renamed into
// place in between is not read by mistake.
EntryFile readEntry(const fs::path &path)
{
    const CheckedPath file = openChecked(path.string(), PathKind::RegularFile);
    if (!file)
        return {std::nullopt, file.refusal, file.error == ENOENT};
    if (std::uintmax_t(file.status.st_size) > kMaxEntrySize)
        return {std::nullopt, "larger than 64 KiB"};
    // The checked descriptor is O_PATH and cannot be read from, so the same file is opened a
    // second time through it.
    const FileDescriptor in(::open(descriptorPath(file.fd.get()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // One byte of room beyond the limit tells a file of exactly 65536 bytes, which is accepted,
    // from a longer one, which fills all 65537.
    std::string text(kMaxEntrySize + 1, '\0');
    std::size_t length = 0;
    while (in && length < text.size()) {
        const ssize_t n = ::read(in.get(), text.data() + length, text.size() - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {std::nullopt, std::string("cannot read it: ") + std::strerror(errno)};
        if (n == 0)
            break;
        length += std::size_t(n);
    }
    if (!in)
        return {std::nullopt, std::string("cannot read it: ") + std::strerror(errno)};
    if (length > kMaxEntrySize)
        return {std::nullopt, "larger than 64 KiB"}; // it grew after it was measured
    text.resize(length);
    std::string problem;
    auto entry = parseEntry(text, &problem);
    return {std::move(entry), problem};
}

// The names of the entries in the checked folder `folder`, in order; hidden files (a write in
// progress) are none.
std::vector<std::string> entryNames(int folder)
{
    std::vector<std::string> names;
    // The folder's descriptor is O_PATH and cannot be listed. Opening "." relative to it gives a
    // readable one for the same folder without walking the path again.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        // After a successful fdopendir the descriptor belongs to the listing and closedir closes
        // it; only a failed one leaves it to be closed here.
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent *file = ::readdir(listing)) {
        const std::string name = file->d_name;
        if (name.front() != '.' && name.ends_with(kEntrySuffix))
            names.push_back(name);
    }
    ::closedir(listing);
    // readdir gives no useful order. Sorting settles which entry wins when two files in a folder
    // name the same class or ProgID.
    std::sort(names.begin(), names.end());
    return names;
}

// A registry folder opened as the loader opens one: one that is not there is no fault, one
// refused is named with its reason.
std::optional<CheckedPath> openFolder(const fs::path &folder, std::vector<RefusedEntry> &refused)
{
    CheckedPath opened = openChecked(folder.string(), PathKind::Folder);
    if (opened)
        return opened;
    if (opened.error != ENOENT)
        refused.push_back({folder, opened.refusal});
    return std::nullopt;
}

// "no class is registered as <what> in <folder>", and each file that was not used with its reason.
std::string notRegistered(const std::string &what, const fs::path &folder, const std::vector<RefusedEntry> &refused)
{
    std::string text = "no class is registered as " + what + " in " + inQuotes(folder.string());
    for (const RefusedEntry &file : refused) {
        const std::string name = inQuotes(file.file.string());
        // A reason that already starts with the quoted path is used as it is, so the path does not
        // appear twice.
        text += "; not used: " + (file.reason.starts_with(name) ? file.reason : name + ": " + file.reason);
    }
    return text;
}

// Null for a value that is unset, empty or relative; "/data" with "x/y" below it gives
// "/data/x/y".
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
    // The temporary file must be in the target's own folder, because rename replaces a file in one
    // step only within a file system. The leading dot keeps entryNames from listing it.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        setError(error, "cannot create a file in " + target.parent_path().string() + ": " + std::strerror(errno));
        return false;
    }
    // mkstemp makes the file accessible to its owner only; hosts of other users must be able to
    // read an entry.
    bool ok = ::fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write goes round again with the rest; a write of nothing counts as failure, or
        // the loop might not end.
        ok = n > 0;
        if (ok)
            done += std::size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the entry's name on
    // an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    const int savedErrno = errno;
    // close stands first so that it runs after a failure too.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    setError(error, "cannot write " + target.string() + ": " + std::strerror(ok ? errno : savedErrno));
    ::unlink(temp.c_str());
    return false;
}

} // namespace

// A missing key and an empty value both give an empty string. Keys are full "Section.Key" names,
// compared with regard to case.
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
        // Only the first dot separates: "A.b.c" becomes "b.c" under [A], which parseEntry joins to
        // "A.b.c" again. Values whose sections alternate repeat a header, which parseEntry
        // accepts.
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

// The first bad line refuses the whole entry; nothing read up to then is handed out.
std::optional<ClassEntry> parseEntry(std::string_view text, std::string *error)
{
    ClassEntry entry;
    std::optional<Guid> classId;
    std::string section;
    std::set<std::string> keys;
    int number = 0;
    const auto refuse = [&](const std::string &problem) {
        setError(error, "line " + std::to_string(number) + ": " + problem);
        return std::nullopt;
    };
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // The last line may lack its line end. Without the npos case, end + 1 would wrap to 0 and
        // the loop would read that line forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Entries may come with Windows line ends; any other line break would hide a line.
        if (raw.ends_with('\r'))
            raw.remove_suffix(1);
        if (raw.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos)
            return refuse("a line break or NUL inside the line");
        // The trimmed line only decides what kind of line this is. Settings are cut from the raw
        // one, so that blanks at the end of a value, such as a library path, survive.
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // "[]" is refused here by its length; "[ ]" passes but leaves the section empty, so
            // the next setting is refused.
            if (line.back() != ']' || line.size() < 3)
                return refuse("a section header without its closing \"]\"");
            section = std::string(trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto eq = raw.find('=');
        if (eq == std::string_view::npos)
            return refuse("neither a section, a setting nor a comment");
        if (section.empty())
            return refuse("a setting before any section");
        const std::string key = section + "." + std::string(trimmed(raw.substr(0, eq)));
        // The full name is compared, so a key repeated under a reopened section is caught too.
        if (!keys.insert(key).second)
            return refuse(key + " is given twice");
        std::string_view rest = raw.substr(eq + 1);
        // A value of blanks only makes the search return npos; min turns that into the length,
        // which gives an empty value instead of an exception from substr.
        std::string value(rest.substr(std::min(rest.size(), rest.find_first_not_of(kBlanks))));
        if (key == "Class.ClassID") {
            if (!(classId = parseGuid(value)))
                return refuse(inQuotes(value) + " is no class id");
        } else if (key == "Class.ProgID") {
            entry.progId = std::move(value);
        } else if (key == "Class.Library") {
            entry.library = std::move(value);
        } else {
            entry.values.emplace_back(key, std::move(value));
        }
    }
    // This concerns the entry as a whole, so the message carries no line number.
    if (entry.progId.empty() || entry.library.empty() || !classId) {
        setError(error, "it needs a ProgID, a ClassID and a Library under [Class]");
        return std::nullopt;
    }
    entry.classId = *classId;
    return entry;
}

std::optional<Registry> Registry::fromEnvironment(std::string *error)
{
    // An explicit folder is used without the system folder. An empty variable counts as unset, but
    // a relative path is an error rather than a reason to try the next variable.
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
    // Dropping the braces leaves the 36 characters of the id in upper case, so a lookup misses a
    // file named in lower case where file names are case-sensitive.
    return folder_ / (id.substr(1, id.size() - 2) + std::string(kEntrySuffix));
}

// Tries one file in each folder. An unusable file in an earlier folder is noted but does not stop
// the search in later ones.
std::optional<ClassEntry> Registry::findByClassId(const Guid &classId, std::string *error) const
{
    std::vector<RefusedEntry> refused;
    for (const fs::path &folderPath : searched()) {
        // Opened only to note a refused folder; readEntry walks the whole path again itself.
        if (!openFolder(folderPath, refused))
            continue;
        const fs::path file = Registry(folderPath).entryPath(classId);
        auto read = readEntry(file);
        // The id inside the file decides, so a copied or renamed entry does not answer for another
        // class.
        if (read.entry && read.entry->classId == classId)
            return std::move(read.entry);
        if (read.entry)
            read.refusal = "it names the class " + toString(read.entry->classId) + ", not the one of its file name";
        if (!read.absent)
            refused.push_back({file, read.refusal});
    }
    setError(error, notRegistered(toString(classId), folder_, refused));
    return std::nullopt;
}

// Files are named by class id, so finding a ProgID means reading all entries. An entry hidden by
// an earlier one of the same class is not found, even if its ProgID differs.
std::optional<ClassEntry> Registry::findByProgId(std::string_view progId, std::string *error) const
{
    std::vector<RefusedEntry> refused;
    for (auto &entry : entries(&refused))
        if (equalsIgnoringCase(entry.progId, progId))
            return std::move(entry);
    setError(error, notRegistered(std::string(progId), folder_, refused));
    return std::nullopt;
}

std::vector<ClassEntry> Registry::entries(std::vector<RefusedEntry> *refused) const
{
    std::vector<RefusedEntry> skipped;
    std::vector<ClassEntry> result;
    for (const fs::path &folderPath : searched()) {
        const std::optional<CheckedPath> folder = openFolder(folderPath, skipped);
        if (!folder)
            continue;
        for (const std::string &name : entryNames(folder->fd.get())) {
            // Unlike findByClassId, this does not compare the id inside with the file name.
            auto read = readEntry(folderPath / name);
            if (!read.entry)
                skipped.push_back({folderPath / name, read.refusal});
            else if (std::none_of(result.begin(), result.end(),
                                  [&](const ClassEntry &earlier) { return earlier.classId == read.entry->classId; }))
                result.push_back(std::move(*read.entry)); // an earlier folder's entry hides it
        }
    }
    // Appended, so what the caller's list already holds stays.
    if (refused)
        refused->insert(refused->end(), skipped.begin(), skipped.end());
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
    // The library needs no test for a leading blank, since an absolute path starts with a slash.
    if (entry.progId.empty() || !readsBackAsWritten(entry.progId) || !fs::path(entry.library).is_absolute() ||
        !isSingleLine(entry.library)) {
        setError(error, "an entry needs a one-line ProgID and the absolute path of its library");
        return false;
    }
    for (const auto &[key, value] : entry.values) {
        const auto dot = key.find('.');
        // These characters would change how the line reads: key "A.b=c" with value "d" would be
        // written as "b=c = d" and come back as "A.b" with value "c = d".
        if (dot == 0 || dot == std::string::npos || !isSingleLine(key) || !readsBackAsWritten(value) ||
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
    // An entry in a folder that hosts refuse would register nothing.
    if (const CheckedPath folder = openChecked(folder_.string(), PathKind::Folder); !folder) {
        setError(error, "cannot register in " + inQuotes(folder_.string()) + ": " + folder.refusal);
        return false;
    }
    // The file name depends on the class id alone, so registering a class again replaces its
    // earlier entry.
    return replaceFile(entryPath(entry.classId), formatEntry(entry), error);
}

bool Registry::remove(const Guid &classId, std::string *error) const
{
    const fs::path path = entryPath(classId);
    // An entry that is not there counts as removed, so unregistering twice succeeds. One in a
    // folder read after this one stays and can be found again.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    setError(error, "cannot remove " + path.string() + ": " + std::strerror(errno));
    return false;
}

} // namespace qph::server
