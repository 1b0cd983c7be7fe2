/*
 * Builds a Project from the text of a project file, either read from disk by load or handed in
 * through parse; both end in parseIn. That function works through the tables in an order that
 * matters: the project folder comes before the paths taken from it, the run folder before the
 * drives, the tags before the pages that check their machine numbers, and the drives before the
 * simulator's log path. The helpers validate as they read, and the first problem ends the read
 * with an exception, so a caller gets a complete Project or none.
 */
#include "runtime/project/project.h"

#include "automation/runtime_error.h"
#include "automation/text.h"
#include "plant_store/conninfo.h"
#include "protocol/error_log.h"
#include "runtime/modbus/modbus_toml.h"
#include "runtime/project_file/project_reader.h"
#include "runtime/files/state_folder.h"
#include "runtime/files/whole_file.h"

#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <variant>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qph::runtime {

using namespace safe_open;

// An absolute path comes back untouched, a relative one is joined and tidied: "a/../b.csv" from
// "/p" gives "/p/b.csv". A leading ".." can still climb out of the base; callers that must stay
// inside go through pathInside.
std::string absoluteFrom(const std::string &base, const std::string &path)
{
    return fs::path(path).is_absolute() ? path : (fs::path(base) / path).lexically_normal().string();
}

namespace {

// The host's name, for a panel's name that differs from every other PC's; "panel" without one.
std::string hostName()
{
    // The buffer is zeroed and its last byte is withheld from gethostname, so a name cut to fit
    // still ends in a null.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "panel";
    return name;
}

// A tag without a type is an integer. The names are compared exactly, so "Integer" is refused.
TagType tagType(const ProjectTable &tag)
{
    const std::string name = tag.text("type", "integer");
    if (name == "integer") return TagType::Integer;
    if (name == "long") return TagType::Long;
    if (name == "boolean") return TagType::Boolean;
    if (name == "double") return TagType::Double;
    if (name == "string") return TagType::String;
    tag.fail("type", "\"" + name + "\" is none of integer, long, boolean, double, string");
}

Variant initialValue(const ProjectTable &tag)
{
    // Keeps the kind of value the file holds without looking at the tag's type; readTags checks
    // the two against each other. Integers become doubles, which hold whole numbers exactly up to
    // 2^53.
    struct ToVariant {
        Variant operator()(std::monostate) const { return {}; }
        Variant operator()(std::int64_t v) const { return Variant(static_cast<double>(v)); }
        Variant operator()(double v) const { return Variant(v); }
        Variant operator()(bool v) const { return Variant::boolean(v ? True : False); }
        Variant operator()(const std::string &v) const { return Variant(v); }
    };
    return std::visit(ToVariant{}, tag.scalar("value"));
}

std::vector<TagDefinition> readTags(const ProjectTable &root)
{
    std::vector<TagDefinition> tags;
    std::set<std::string> names;
    for (const ProjectTable &entry : root.tables("tags", {"name", "type", "value"})) {
        TagDefinition tag;
        tag.name = entry.requiredText("name");
        // Names count as equal only in the same letter case; insert reports a repeat by false in
        // its second member.
        if (!names.insert(tag.name).second)
            entry.fail("name", "\"" + tag.name + "\" is defined twice");
        tag.type = tagType(entry);
        tag.initial = initialValue(entry);
        // The tag store takes the value the same way, so a value that passes here starts the panel.
        try {
            // The converted value is dropped, since only an exception matters here; tag.initial
            // keeps the value as read.
            convertTo(tag.type, tag.initial);
        } catch (const AutomationError &e) {
            entry.fail("value", "does not fit type \"" + entry.text("type", "integer") + "\" (" + e.info().description + ")");
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

// The number of machines the line declares in its tags, when it does; a slot may only follow one of them.
std::optional<std::int64_t> machineCount(const std::vector<TagDefinition> &tags)
{
    for (const TagDefinition &tag : tags)
        if (tag.name == "parameter<.maschinenanzahl>")
            try {
                return toInteger(tag.initial);
            } catch (const AutomationError &) {
                return std::nullopt; // refused with its line by readTags already
            }
    // Without the tag the count is unknown, and readPages holds a slot only to its fixed range of
    // 1 to 5.
    return std::nullopt;
}

// `given` (a relative one taken from `base`) as an absolute path inside `base`; one that lies
// outside, by ".." or absolute, is refused naming its key, as the panel reads and writes there.
std::string pathInside(const ProjectTable &table, std::string_view key, const std::string &base,
                       const std::string &given, const std::string &folderName)
{
    // Resolving comes before the check, so ".." is judged by where it leads: from "/p/demo",
    // "a/../b.ui" stays inside, while "../b.ui" becomes "/p/b.ui" and is refused.
    const std::string path = absoluteFrom(base, given);
    if (relativeInside(base, path).empty())
        table.fail(key, "\"" + given + "\" does not lie inside the " + folderName + " (" + base +
                            "); name a path inside it");
    return path;
}

// A width the control lays itself out for; the fallback (0 on a form page: the project's) stands too.
int widthSetting(const ProjectTable &table, std::string_view key, int fallback)
{
    // The range is left wide open so that a wrong width gets the message below, which lists the
    // three choices. After that test only the fallback or one of the three is left, so the
    // narrowing cast loses nothing.
    const std::int64_t width = table.integer(key, fallback, std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max());
    if (width != fallback && width != 800 && width != 1024 && width != 1280)
        table.fail(key, "must be 800, 1024 or 1280");
    return static_cast<int>(width);
}

std::vector<Page> readPages(const ProjectTable &root, const std::string &folder, const Folder &folderHandle,
                            std::optional<std::int64_t> machines)
{
    std::vector<Page> pages;
    const std::vector<ProjectTable> entries = root.tables("pages", {"name", "slots", "form", "design_width"});
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ProjectTable &entry = entries[index];
        Page page;
        // The number is the page's place among all entries, named or not: an unnamed third page is
        // "Page 3" even when the first two have names.
        page.name = entry.text("name", "Page " + std::to_string(index + 1));
        if (entry.has("form")) {
            if (entry.has("slots"))
                entry.fail("names its controls either by slots or by a form, not both");
            page.form = pathInside(entry, "form", folder, entry.requiredText("form"), "project folder");
            page.designWidth = widthSetting(entry, "design_width", 0);
            // Opens the form only to learn now whether it can be read. O_NONBLOCK keeps a named
            // pipe from stalling the start until a writer comes, and O_NOCTTY keeps a terminal
            // device from becoming the process's controlling terminal.
            if (!folderHandle.openBeneath(relativeInside(folder, page.form), O_RDONLY | O_NONBLOCK | O_NOCTTY).ok())
                entry.fail("form", "\"" + entry.text("form", "") + "\" cannot be read; name a .ui file of the project");
            pages.push_back(std::move(page));
            continue;
        }
        for (const ProjectTable &slot : entry.tables("slots", {"maschine"})) {
            // A slot without a number follows machine 1. The upper bound of 5 also makes the cast
            // to Int16 below lossless.
            const std::int64_t machine = slot.integer("maschine", 1, 1, 5);
            // The declared count can only tighten the range: with 3 machines, slot 4 is refused,
            // while a count of 8 still leaves 5 as the highest.
            if (machines && machine > *machines)
                slot.fail("maschine", "machine " + std::to_string(machine) + ", but parameter<.maschinenanzahl> is " +
                                          std::to_string(*machines) + "; name a machine from 1 to " +
                                          std::to_string(*machines));
            page.controls.push_back(PageSlot{static_cast<Int16>(machine)});
        }
        // An entry with neither a form nor slots ends here too, so a page that is kept has
        // something to show.
        if (page.controls.empty())
            entry.fail("slots", "must list at least one slot");
        pages.push_back(std::move(page));
    }
    return pages;
}

// The simulator writes the plant's log on one of the project's drives, beneath its folder.
std::string plantLogFile(const ProjectTable &simulator, const std::map<char, std::string> &drives)
{
    const std::string given = simulator.text("log_file", protocol::ErrorLogPath);
    // The default path skips the checks below, so a project that maps no drives still loads.
    if (!simulator.has("log_file"))
        return given;
    // The length test comes first because the others read the second and third characters. The
    // part from the fourth on, "logs\e.log" of "C:\logs\e.log", then goes to plantNameParts.
    const bool windowsPath = given.size() >= 3 && given[1] == ':' && (given[2] == '\\' || given[2] == '/');
    if (!windowsPath || plantNameParts(given.substr(3)).empty())
        simulator.fail("log_file", "\"" + given + "\" is no Windows path of a file on a drive of [files] drives, "
                                   "such as \"C:\\RuzuzEdodad\\qph_errors.log\" (no \"..\")");
    // parseIn stores the drive letters in upper case, so "c:\logs\e.log" finds drive C.
    if (!drives.count(asciiUpper(given[0])))
        simulator.fail("log_file", "\"" + given + "\" lies on drive " + std::string(1, asciiUpper(given[0])) +
                                   ", which [files] drives does not map");
    return given;
}

Project parseIn(const std::string &text, const std::string &folder, Folder folderHandle, const std::string &origin)
{
    const ProjectFile file(text, origin);
    // A table must be named here to be accepted, including those that readTags, readPages,
    // readChannels and readAccess take from the root themselves.
    const ProjectTable root = file.root({"project", "texts", "fonts", "files", "tags", "pages", "simulator", "modbus",
                                                   "access", "logging", "audit"});
    Project p;
    // Made absolute before anything else is read, so later paths do not depend on the working
    // directory.
    p.folder = fs::absolute(folder).lexically_normal().string();
    // From here on the handle is the project's; the parameter has been moved from and must not be
    // used again.
    p.folderHandle = std::move(folderHandle);

    const ProjectTable project = root.table("project", {"name", "screen_width", "run_folder"});
    p.name = project.text("name", fs::path(p.folder).filename().string());
    p.screenWidth = widthSetting(project, "screen_width", 1280);
    // Without a run folder of its own, the project runs from the user's state folder.
    const std::string runFolder = project.text("run_folder", "");
    // Unlike the other folders and files, the run folder may lie outside the project folder, so it
    // does not pass through pathInside.
    p.runFolder = runFolder.empty() ? defaultRunFolder(p.folder) : absoluteFrom(p.folder, runFolder);

    const ProjectTable texts = root.table("texts", {"table", "languages", "language", "right_to_left", "right_to_left_tag"});
    p.textTable = pathInside(texts, "table", p.folder, texts.text("table", "texts.csv"), "project folder");
    p.language = texts.text("language", "");
    p.rightToLeft = texts.texts("right_to_left");
    p.rightToLeftTag = texts.text("right_to_left_tag", "");
    p.languages = texts.texts("languages");

    const ProjectTable fonts = root.table("fonts", {"family", "bold", "classes"});
    // The member's initial value serves as the fallback, so the defaults are set in the struct
    // alone.
    p.fontFamily = fonts.text("family", p.fontFamily);
    p.fontBold = fonts.flag("bold", p.fontBold);
    const ProjectTable classes = fonts.table("classes", ProjectTable::anyKeys);
    for (const std::string &name : classes.keys()) {
        const ProjectTable table = classes.table(name, {"family", "size", "bold"});
        Project::FontClass font;
        // A class inherits the project's family, but not its weight: without a bold key of its own
        // it is regular even when the project's font is bold.
        font.family = table.text("family", p.fontFamily);
        font.size = static_cast<int>(table.integer("size", 10, 1, 200)); // points
        font.bold = table.flag("bold", false);
        p.fontClasses[name] = font;
    }

    const ProjectTable files = root.table("files", {"code_page", "drives"});
    p.codePage = files.text("code_page", p.codePage);
    const ProjectTable drives = files.table("drives", ProjectTable::anyKeys);
    for (const std::string &letter : drives.keys()) {
        if (letter.size() != 1 || asciiLower(letter[0]) < 'a' || asciiLower(letter[0]) > 'z')
            drives.fail(letter, "not a drive letter");
        const std::string given = drives.text(letter, "");
        // Called for its check alone. The map keeps the folder as written, so a relative one still
        // has to be taken from the run folder by whoever uses it.
        pathInside(drives, letter, p.runFolder, given, "run folder");
        p.drives[asciiUpper(letter[0])] = given;
    }

    p.tags = readTags(root);
    p.pages = readPages(root, p.folder, p.folderHandle, machineCount(p.tags));
    // A project that lists no pages gets one with a single slot on machine 1.
    if (p.pages.empty())
        p.pages.push_back(Page{"Page 1", {PageSlot{1}}, {}, 0});

    const ProjectTable simulator = root.table("simulator", {"enabled", "machines", "log_file"});
    p.simulator.machines = simulator.texts("machines");
    // Listing machines is enough to switch the simulator on; "enabled = false" keeps the list but
    // leaves it off. The machines are read first because this default depends on them.
    p.simulator.enabled = simulator.flag("enabled", !p.simulator.machines.empty());
    p.simulator.logFile = plantLogFile(simulator, p.drives);
    p.modbus = modbus::readChannels(root);
    p.access = readAccess(root);
    p.systemLog = root.table("logging", {"system_log"}).flag("system_log", p.systemLog);
    const ProjectTable audit = root.table("audit", {"panel", "service", "plant_store"});
    // The default uses the folder's name and not p.name, so changing the project's name leaves the
    // panel's name as it was.
    p.audit.panel = audit.text("panel", hostName() + "/" + fs::path(p.folder).filename().string());
    p.audit.service = audit.text("service", "");
    p.audit.plantStore = audit.text("plant_store", "");
    if (!p.audit.plantStore.empty()) {
        // A malformed connection string is refused while the file is read; an empty one means no
        // store and is not examined.
        if (const auto problem = plant_store::conninfoProblem(p.audit.plantStore))
            audit.fail("plant_store", *problem);
    }
    return p;
}

} // namespace

Project Project::parse(const std::string &text, const std::string &folder, const std::string &origin)
{
    int error = 0;
    // The text comes from the caller, but the folder is opened all the same, as the forms are
    // looked up beneath it. The origin stands for the file in messages.
    return parseIn(text, folder, Folder::open(folder, error), origin);
}

Project Project::load(const std::string &folder, const std::string &fileName)
{
    const std::string path = (fs::path(folder) / fileName).string();
    int error = 0;
    // One handle serves the project file and, moved into the Project, the files read later, so
    // they come from the same folder even if its path is renamed meanwhile.
    Folder handle = Folder::open(folder, error);
    std::string problem;
    const auto text = readWholeFile(handle, fileName, problem);
    // A file that cannot be read has its own exception type, apart from the errors about its
    // contents.
    if (!text)
        throw ProjectFileUnreadable(path + ": the project file " + problem);
    return parseIn(*text, folder, std::move(handle), path);
}

} // namespace qph::runtime
