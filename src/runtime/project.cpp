/*
 * Turns a project's TOML text into a Project, filling in defaults for absent settings and checking
 * the given ones. load() reads the file and hands its text to parse(), which works through the
 * sections in an order that matters: the folder comes first because relative paths are resolved
 * against it, and the general font family precedes the classes that inherit it. Reader does the
 * typed lookups and words the errors. A bad setting ends the parse with an exception that names
 * the origin and the setting, so no half-filled Project gets out. The Modbus table goes to its own
 * parser, whose errors are rethrown with the origin in front.
 */
#include "runtime/project.h"

#include "control/protocol.h"
#include "runtime/modbus/modbus_toml.h"

#include <toml++/toml.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qph::runtime {

namespace {

// Typed lookups on TOML nodes: an absent node gives the fallback, one of the wrong type ends in
// fail(). Looking up a path that does not exist yields an empty view, so nested lookups such as
// root["project"]["name"] need no check in between.
class Reader {
public:
    explicit Reader(std::string origin) : origin_(std::move(origin)) {}

    // Never returns, which is why the lookups can end in a call to it without a return value.
    [[noreturn]] void fail(const std::string &setting, const std::string &problem) const
    {
        throw std::runtime_error(origin_ + ": " + setting + ": " + problem);
    }

    // `required` asks only for the setting to be there; an empty text passes, and a caller that
    // cannot use one has to check for itself.
    template <class View>
    std::string text(const View &node, const std::string &setting,
                     std::string fallback, bool required = false) const
    {
        if (!node) {
            if (required)
                fail(setting, "missing");
            return fallback;
        }
        if (auto value = node.template value<std::string>())
            return *value;
        fail(setting, "must be a text");
    }

    template <class View>
    std::int64_t integer(const View &node, const std::string &setting,
                         std::int64_t fallback) const
    {
        if (!node)
            return fallback;
        // value() also converts, so 3.0 would pass as 3; is_integer() admits only what was written
        // as an integer.
        if (auto value = node.template value<std::int64_t>(); value && node.is_integer())
            return *value;
        fail(setting, "must be a whole number");
    }

    template <class View>
    bool flag(const View &node, const std::string &setting, bool fallback) const
    {
        if (!node)
            return fallback;
        // The node's own type is asked here too, since value() alone would accept more than true
        // and false.
        if (auto value = node.template value<bool>(); value && node.is_boolean())
            return *value;
        fail(setting, "must be true or false");
    }

    // An absent list is an empty one, but a single entry that is not a text fails the whole list.
    template <class View>
    std::vector<std::string> texts(const View &node, const std::string &setting) const
    {
        std::vector<std::string> out;
        if (!node)
            return out;
        const auto *array = node.as_array();
        if (!array)
            fail(setting, "must be a list of texts");
        for (const auto &item : *array) {
            auto value = item.template value<std::string>();
            if (!value)
                fail(setting, "must be a list of texts");
            out.push_back(*value);
        }
        return out;
    }

private:
    std::string origin_;
};

} // namespace

std::string absoluteFrom(const std::string &base, const std::string &path)
{
    // "run" under /srv/demo becomes /srv/demo/run, and "../x" becomes /srv/x. The folding works on
    // the text alone, so the path need not exist; an absolute path is returned as written.
    return fs::path(path).is_absolute() ? path : (fs::path(base) / path).lexically_normal().string();
}

namespace {

// The names are matched exactly, in lower case.
TagType tagType(const Reader &reader, const std::string &name, const std::string &setting)
{
    if (name == "integer") return TagType::Integer;
    if (name == "long") return TagType::Long;
    if (name == "boolean") return TagType::Boolean;
    if (name == "double") return TagType::Double;
    if (name == "string") return TagType::String;
    reader.fail(setting, "type \"" + name + "\" is none of integer, long, boolean, double, string");
}

Variant tomlValue(const Reader &reader, const toml::node *node, const std::string &setting)
{
    // A tag without a value gets a default-constructed Variant, which is no error.
    if (!node)
        return {};
    // Whole numbers are held as double too, so 5 and 5.0 give the same start value. The tag's
    // declared type plays no part here.
    if (auto v = node->as_integer())
        return Variant(static_cast<double>(v->get()));
    if (auto v = node->as_floating_point())
        return Variant(v->get());
    if (auto v = node->as_boolean())
        return Variant::boolean(v->get() ? True : False);
    if (auto v = node->as_string())
        return Variant(v->get());
    reader.fail(setting, "value must be a number, a text or true/false");
}

std::vector<TagDefinition> readTags(const Reader &reader, const toml::table &root)
{
    std::vector<TagDefinition> tags;
    const auto *array = root["tags"].as_array();
    if (!array)
        return tags;
    int index = 0;
    for (const auto &item : *array) {
        // Messages count from 0 as the file's order does: the first entry is tags[0].
        const std::string setting = "tags[" + std::to_string(index++) + "]";
        const auto *table = item.as_table();
        if (!table)
            reader.fail(setting, "must be a table with name, type and value");
        TagDefinition tag;
        // Only the name must be given; the type falls back to integer and the value may be left
        // out.
        tag.name = reader.text((*table)["name"], setting + ".name", "", true);
        tag.type = tagType(reader, reader.text((*table)["type"], setting + ".type", "integer"), setting + ".type");
        tag.initial = tomlValue(reader, table->get("value"), setting + ".value");
        tags.push_back(std::move(tag));
    }
    return tags;
}

std::vector<Page> readPages(const Reader &reader, const toml::table &root, const std::string &folder)
{
    std::vector<Page> pages;
    const auto *array = root["pages"].as_array();
    if (!array)
        return pages;
    int index = 0;
    for (const auto &item : *array) {
        // The index goes up here already, so an unnamed first page is called "Page 1" below while
        // its errors speak of pages[0].
        const std::string setting = "pages[" + std::to_string(index++) + "]";
        const auto *table = item.as_table();
        if (!table)
            reader.fail(setting, "must be a table with name and slots or form");
        Page page;
        page.name = reader.text((*table)["name"], setting + ".name", "Page " + std::to_string(index));
        const auto *slots = (*table)["slots"].as_array();
        // Asks whether the key is there, not whether it is a text, so a form of the wrong type is
        // reported as such instead of as missing slots.
        if (table->contains("form")) {
            if (slots)
                reader.fail(setting, "names its controls either by slots or by a form, not both");
            const auto form = reader.text((*table)["form"], setting + ".form", "", true);
            // An empty text would otherwise resolve to the project folder itself.
            if (form.empty())
                reader.fail(setting + ".form", "must name a .ui file");
            page.form = absoluteFrom(folder, form);
            page.designWidth = static_cast<int>(reader.integer((*table)["design_width"], setting + ".design_width", 0));
            // 0 stands for no width given, so it passes beside the three real ones.
            if (page.designWidth != 0 && page.designWidth != 800 && page.designWidth != 1024 && page.designWidth != 1280)
                reader.fail(setting + ".design_width", "must be 800, 1024 or 1280");
            pages.push_back(std::move(page));
            // A form page is complete without slots and must not reach the check for them below.
            continue;
        }
        // `slots` is null both when the key is absent and when it is not a list.
        if (!slots || slots->empty())
            reader.fail(setting + ".slots", "must list at least one slot");
        for (const auto &slotNode : *slots) {
            const auto *slot = slotNode.as_table();
            if (!slot)
                reader.fail(setting + ".slots", "each slot must be a table such as { maschine = 1 }");
            // An empty slot table stands for machine 1.
            const auto n = reader.integer((*slot)["maschine"], setting + ".slots.maschine", 1);
            // Checked on the 64-bit number, before the cast to Int16 below could change it.
            if (n < 1 || n > 5)
                reader.fail(setting + ".slots.maschine", "must be 1 to 5");
            page.controls.push_back(PageSlot{static_cast<Int16>(n)});
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace

Project Project::parse(const std::string &text, const std::string &folder, const std::string &origin)
{
    toml::table root;
    try {
        root = toml::parse(text, origin);
    } catch (const toml::parse_error &e) {
        // TOML syntax errors come out as origin, line and description, in one exception type with
        // the errors from Reader.
        std::ostringstream where;
        where << origin << ":" << e.source().begin.line << ": " << e.description();
        throw std::runtime_error(where.str());
    }
    const Reader reader(origin);
    Project p;
    // Made absolute against the current directory before anything else, since the paths below are
    // built on it and must not change if that directory does.
    p.folder = fs::absolute(folder).lexically_normal().string();
    // An unnamed project takes the last part of its folder: /srv/demo gives "demo".
    p.name = reader.text(root["project"]["name"], "project.name", fs::path(p.folder).filename().string());
    p.screenWidth = static_cast<int>(reader.integer(root["project"]["screen_width"], "project.screen_width", 1280));
    if (p.screenWidth != 800 && p.screenWidth != 1024 && p.screenWidth != 1280)
        reader.fail("project.screen_width", "must be 800, 1024 or 1280");
    p.runFolder = absoluteFrom(p.folder, reader.text(root["project"]["run_folder"], "project.run_folder", "run"));

    p.textTable = absoluteFrom(p.folder, reader.text(root["texts"]["table"], "texts.table", "texts.csv"));
    p.language = reader.text(root["texts"]["language"], "texts.language", "");
    p.rightToLeft = reader.texts(root["texts"]["right_to_left"], "texts.right_to_left");
    p.rightToLeftTag = reader.text(root["texts"]["right_to_left_tag"], "texts.right_to_left_tag", "");

    p.languages = reader.texts(root["texts"]["languages"], "texts.languages");

    // The fallback is the value the Project was created with, so an absent setting leaves it as it
    // is.
    p.fontFamily = reader.text(root["fonts"]["family"], "fonts.family", p.fontFamily);
    p.fontBold = reader.flag(root["fonts"]["bold"], "fonts.bold", p.fontBold);
    if (const auto *classes = root["fonts"]["classes"].as_table()) {
        for (const auto &[key, value] : *classes) {
            const std::string name(key.str());
            const std::string setting = "fonts.classes." + name;
            const auto *table = value.as_table();
            if (!table)
                reader.fail(setting, "must be a table such as { family = \"DejaVu Sans\", size = 12, bold = true }");
            Project::FontClass font;
            // A class without a family takes the general one read above. Boldness is not
            // inherited: it is false unless the class sets it.
            font.family = reader.text((*table)["family"], setting + ".family", p.fontFamily);
            font.size = static_cast<int>(reader.integer((*table)["size"], setting + ".size", 10));
            // Stops sizes that no text can have, 0 and negative ones among them; an absent size is
            // 10.
            if (font.size < 1 || font.size > 200)
                reader.fail(setting + ".size", "must be 1 to 200 points");
            font.bold = reader.flag((*table)["bold"], setting + ".bold", false);
            p.fontClasses[name] = font;
        }
    }

    p.codePage = reader.text(root["files"]["code_page"], "files.code_page", p.codePage);
    if (const auto *drives = root["files"]["drives"].as_table()) {
        for (const auto &[key, value] : *drives) {
            const std::string letter(key.str());
            // The key must be a single letter in either case. The cast matters because isalpha()
            // is undefined for negative char values.
            if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
                reader.fail("files.drives", "\"" + letter + "\" is no drive letter");
            auto folderName = value.value<std::string>();
            if (!folderName)
                reader.fail("files.drives." + letter, "must be a folder");
            // Kept in upper case, so c and C mean the same drive. The folder is stored as written,
            // without resolving it against the project folder.
            p.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])))] = *folderName;
        }
    }

    p.tags = readTags(reader, root);
    p.pages = readPages(reader, root, p.folder);
    // A project always has at least one page: without any in the file it gets one with a single
    // slot for machine 1, no form and no design width.
    if (p.pages.empty())
        p.pages.push_back(Page{"Page 1", {PageSlot{1}}, {}, 0});

    p.simulator.machines = reader.texts(root["simulator"]["machines"], "simulator.machines");
    // Must follow the line above: listing a machine switches the simulator on, unless `enabled`
    // says otherwise.
    p.simulator.enabled = reader.flag(root["simulator"]["enabled"], "simulator.enabled", !p.simulator.machines.empty());
    p.simulator.logFile = reader.text(root["simulator"]["log_file"], "simulator.log_file", protocol::LogPfad);
    // A ConfigError does not know which file it came from, so the origin is put in front here.
    try {
        p.modbus = modbus::parseChannels(root);
    } catch (const modbus::ConfigError &e) {
        throw std::runtime_error(origin + ": " + e.what());
    }
    return p;
}

Project Project::load(const std::string &folder, const std::string &fileName)
{
    const std::string path = (fs::path(folder) / fileName).string();
    // Binary mode hands the bytes to the parser as they are, without line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": the project file cannot be read");
    std::ostringstream text;
    // An empty file gives an empty text, which parses into a project made of defaults.
    text << in.rdbuf();
    // The path serves as the origin, so each error names the file it was found in.
    return parse(text.str(), folder, path);
}

} // namespace qph::runtime
