#include "project_check.h"

#include "form_page.h"
#include "page_fit.h"

#include "automation/runtime_error.h"
#include "designer/page_loader.h"
#include "designer/widget_class.h"
#include "protocol/handshake.h"
#include "runtime/hmi_runtime.h"
#include "runtime/project_file/key_suggestion.h"
#include "runtime/project_file/project_reader.h"
#include "runtime/files/project_paths.h"
#include "runtime/runtime_services.h"

#include <QImageReader>
#include <QWidget>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using qph::runtime::Project;

namespace {

const std::string kLibrary(qph::kLibrarySource);

// Problems in the order they are found, each once.
class Problems {
public:
    void add(const std::string &line)
    {
        if (seen_.insert(line).second)
            std::printf("%s\n", line.c_str());
    }
    bool any() const { return !seen_.empty(); }

private:
    std::set<std::string> seen_;
};

// The values the demo's simulated machines write into each handshake word whose text the control
// shows (src/simulation/transfer_program.cpp), so their texts are asked for.
struct ValueRange {
    const char *key;
    int first, last;
};
constexpr ValueRange kSimulatedValues[] = {
    {"Unit", 1, 6}, {"Order", 0, 4}, {"State", 0, 7}, {"ButtonOK", 0, 2}, {"ButtonRepeat", 0, 1},
};

// The identifiers the panel and its controls ask for, whatever the machines write.
std::vector<std::string> identifiersAskedFor(const Project &project)
{
    std::vector<std::string> ids = {"@Language.Name", "@" + kLibrary + ".10", "@" + kLibrary + ".20",
                                    "@" + kLibrary + ".30"};
    if (project.simulator.enabled)
        for (const ValueRange &range : kSimulatedValues)
            for (int n = range.first; n <= range.last; ++n)
                ids.push_back("@" + kLibrary + "." + range.key + "." + std::to_string(n));
    return ids;
}

void checkTexts(const qph::runtime::HmiRuntime &runtime, Problems &problems)
{
    const auto &texts = runtime.texts();
    const std::string &table = runtime.project().textTable;
    for (const std::string &id : identifiersAskedFor(runtime.project()))
        if (!texts.lookup(id, runtime.languages().front()))
            problems.add(table + ": " + id + " is not in the table; the operator sees the identifier itself");
    // Every identifier of the table is there because a control or a log line asks for it; one
    // left empty in every language is a text meant to be blank.
    const std::string &first = texts.languages().front();
    for (const auto &[id, row] : texts.rows()) {
        const auto &offered = runtime.languages();
        const bool blank = std::none_of(offered.begin(), offered.end(),
                                        [&, &id = id](const std::string &language) { return texts.hasOwnText(id, language); });
        for (const std::string &language : offered)
            if (!blank && !texts.hasOwnText(id, language))
                problems.add(table + ":" + std::to_string(row) + ": " + id + " has no text in \"" + language +
                             "\"; the operator sees " +
                             (language == first || !texts.hasOwnText(id, first) ? std::string("nothing")
                                                                                 : "the \"" + first + "\" text"));
    }
}

// The designations the line declares, as the controls read them.
std::vector<std::string> designations(const Project &project)
{
    auto initial = [&](const std::string &name) -> std::optional<qph::Variant> {
        for (const auto &tag : project.tags)
            if (tag.name == name)
                return tag.initial;
        return std::nullopt;
    };
    std::vector<std::string> out;
    try {
        const auto count = initial("parameter<.maschinenanzahl>");
        const int machines = count ? std::min<int>(qph::toInteger(*count), 5) : 0;
        for (int n = 1; n <= machines; ++n)
            if (const auto designation = initial("parameter<.maschinenbez_" + std::to_string(n) + ">"))
                out.push_back(qph::toString(*designation));
    } catch (const qph::AutomationError &) {
        // A value that does not fit is the project reader's to refuse.
    }
    return out;
}

void checkPictures(const Project &project, Problems &problems)
{
    std::set<int> widths = {project.screenWidth};
    for (const auto &page : project.pages)
        if (!page.form.empty() && page.designWidth)
            widths.insert(page.designWidth);
    qph::runtime::ProjectPathResolver resolver(project.folder);
    for (int width : widths) {
        const std::string w = std::to_string(width);
        std::vector<std::pair<std::string, std::string>> pictures = {
            {"Standard\\OK_" + w + ".gif", "the OK key"},
            {"Standard\\" + kLibrary + "\\" + kLibrary + "_Repeat_" + w + ".gif", "the Repeat key"},
            {"Standard\\" + kLibrary + "\\" + kLibrary + "_Service_" + w + ".gif", "the service symbol"},
        };
        for (const std::string &designation : designations(project))
            pictures.push_back({"Standard\\MachineSymbol_" + designation + "_" + w + ".gif", "machine " + designation});
        for (const auto &[name, what] : pictures) {
            const std::string path = resolver.ResolvePath(name);
            QImageReader reader(QString::fromStdString(path));
            if (!fs::is_regular_file(path))
                problems.add(path + ": missing (" + what + " at " + w + " pixels)");
            else if (reader.read().isNull())
                problems.add(path + ": cannot be read as a picture (" + what + " at " + w + " pixels): " +
                             reader.errorString().toStdString());
        }
    }
}

// A control that follows a machine, and where the project or its form places it: "<file>:<line>:
// <what>", as the lines of --check begin.
struct MachineUse {
    int machine = 0;
    std::string place;
};

// The line of each ParameterH on a form, by its object name.
std::map<QString, qint64> controlLines(const std::string &form)
{
    std::map<QString, qint64> lines;
    QXmlStreamReader reader(QByteArray::fromStdString(form));
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"widget" &&
            qph::designer::isControlClass(reader.attributes().value(QLatin1String("class"))))
            lines.emplace(reader.attributes().value(QLatin1String("name")).toString(), reader.lineNumber());
    return lines;
}

// A form that cannot be shown is a problem. A page the panel leaves out at this width, or one
// larger than the screen, which it scrolls, is a note: the operator still reaches every key.
// The machines its controls follow go to `uses`.
void checkForms(qph::runtime::HmiRuntime &runtime, Problems &problems, std::vector<MachineUse> &uses)
{
    qph::runtime::RuntimeServices services(runtime);
    const Project &project = runtime.project();
    const QSize screen = screenOf(project.screenWidth);
    for (const auto &page : project.pages) {
        if (page.form.empty())
            continue;
        QString error;
        const auto form = openFormPage(services, page.form, nullptr, error);
        if (!form) {
            problems.add(page.form + ": page \"" + page.name + "\" cannot be shown: " + error.toStdString());
            continue;
        }
        // A control its container cuts off may hide a key from the operator.
        for (const QString &clipped : form->problems())
            problems.add(page.form + ": page \"" + page.name + "\": " + clipped.toStdString());
        std::string unread;
        const auto lines = controlLines(runtime.readProjectFile(page.form, unread).value_or(std::string()));
        for (const auto &control : form->controls())
            if (control.machine) {
                const auto line = lines.find(control.name);
                uses.push_back({*control.machine, page.form +
                                                      (line == lines.end() ? "" : ":" + std::to_string(line->second)) +
                                                      ": page \"" + page.name + "\", control \"" +
                                                      control.name.toStdString() + "\""});
            }
        if (!offeredAt(page, project.screenWidth)) {
            std::printf("%s: note: page \"%s\" is laid out for %d pixels and not offered on the %d-pixel screen\n",
                        page.form.c_str(), page.name.c_str(), page.designWidth, project.screenWidth);
            continue;
        }
        const QString over = excessText(form->widget()->size(), screen);
        if (!over.isEmpty())
            std::printf("%s: note: page \"%s\" is %s the %d x %d screen; the panel scrolls it\n", page.form.c_str(),
                        page.name.c_str(), qPrintable(over), screen.width(), screen.height());
    }
}

// The controls of the pages of slots, each placed at its slot's line of the project file.
void slotUses(const Project &project, const toml::table &file, const std::string &path, std::vector<MachineUse> &uses)
{
    const toml::node_view pages = file["pages"];
    for (std::size_t i = 0; i < project.pages.size(); ++i) {
        const toml::array *slotArray = pages[i]["slots"].as_array();
        for (std::size_t j = 0; j < project.pages[i].controls.size(); ++j) {
            const std::string setting = "pages[" + std::to_string(i + 1) + "].slots[" + std::to_string(j + 1) + "]";
            const toml::node *at = slotArray && j < slotArray->size() ? slotArray->get(j) : nullptr;
            uses.push_back({project.pages[i].controls[j].machine,
                            qph::runtime::projectPlace(path, at, setting) + ": page \"" + project.pages[i].name +
                                "\""});
        }
    }
}

// A tag of the project's tags table and where the file names it.
struct TableTag {
    std::string name;
    std::string place; // "<file>:<line>: tags[i].name"
    std::string line;  // "line <line> of <file's name>"
};

std::vector<TableTag> tableTags(const toml::table &file, const std::string &path)
{
    std::vector<TableTag> out;
    if (const toml::array *tags = file["tags"].as_array())
        for (std::size_t i = 0; i < tags->size(); ++i)
            if (const toml::table *tag = tags->get(i)->as_table())
                if (const auto name = (*tag)["name"].value<std::string>()) {
                    const toml::node *at = (*tag)["name"].node();
                    out.push_back({*name,
                                   qph::runtime::projectPlace(path, at, "tags[" + std::to_string(i + 1) + "].name"),
                                   "line " + std::to_string(at->source().begin.line) + " of " +
                                       fs::path(path).filename().string()});
                }
    return out;
}

// The seven members of a machine's handshake, by name.
std::vector<std::string> handshakeOf(const std::string &designation)
{
    std::vector<std::string> names;
    for (const char *suffix : qph::protocol::HandshakeSuffixes)
        names.push_back(qph::protocol::HandshakeName(designation, suffix));
    return names;
}

// A tag of the table that reads like a member of a configured machine's handshake and is none:
// most likely that member misspelt. Each with the member it misses by one edit, where there is one.
struct StrayTag {
    const TableTag *tag;
    std::string designation;
    std::optional<std::string> meant;
};

std::vector<StrayTag> strayTags(const std::vector<TableTag> &table, const std::vector<std::string> &line)
{
    std::vector<StrayTag> stray;
    for (const TableTag &tag : table)
        for (const std::string &designation : line) {
            const std::vector<std::string> members = handshakeOf(designation);
            if (std::find(members.begin(), members.end(), tag.name) != members.end())
                break;
            const auto near = qph::runtime::keyOneEditAway(tag.name, {members.begin(), members.end()});
            if (near || tag.name.starts_with(qph::protocol::HandshakeName(designation, "_mw_ph_"))) {
                stray.push_back({&tag, designation, near ? std::optional<std::string>(*near) : std::nullopt});
                break;
            }
        }
    return stray;
}

// Every handshake member of a machine some page's control follows must be a tag or a controller's
// register: the panel otherwise reports the name unknown on every poll, and the control keeps the
// last texts it had.
void checkHandshakes(const Project &project, const std::vector<MachineUse> &uses, const std::vector<TableTag> &table,
                     Problems &problems)
{
    std::set<std::string> provided;
    for (const auto &tag : project.tags)
        provided.insert(tag.name);
    for (const auto &controller : project.modbus)
        for (const auto &tag : controller.tags)
            provided.insert(tag.name);
    const std::vector<std::string> line = designations(project);
    const std::vector<StrayTag> stray = strayTags(table, line);

    std::set<std::string> checked;
    for (const MachineUse &use : uses) {
        if (use.machine < 1 || use.machine > int(line.size()) || !checked.insert(line[use.machine - 1]).second)
            continue;
        const std::string &designation = line[use.machine - 1];
        for (const std::string &member : handshakeOf(designation))
            if (!provided.contains(member)) {
                const auto near =
                    std::find_if(stray.begin(), stray.end(), [&](const StrayTag &s) { return s.meant == member; });
                problems.add(use.place + " follows machine " + designation + ": no tag and no controller provides \"" +
                             member + "\"" +
                             (near == stray.end() ? std::string()
                                                  : " (" + near->tag->line + " names \"" + near->tag->name + "\")"));
            }
    }
    for (const StrayTag &s : stray)
        problems.add(s.tag->place + ": \"" + s.tag->name + "\" is no member of machine " + s.designation +
                     "'s handshake" + (s.meant ? "; did you mean \"" + *s.meant + "\"?" : std::string()));
}

} // namespace

int checkProject(const std::string &folderOrFile, std::optional<int> screenWidth)
{
    fs::path given = fs::absolute(folderOrFile).lexically_normal();
    if (given.filename().empty()) // "plant/" names the folder
        given = given.parent_path();
    const fs::path projectFile = fs::is_regular_file(given) ? given : given / "project.toml";
    std::optional<Project> project;
    Problems problems;
    try {
        project = Project::load(projectFile.parent_path().string(), projectFile.filename().string());
    } catch (const qph::runtime::ProjectFileUnreadable &e) {
        std::fprintf(stderr, "qph-panel: %s\n", e.what());
        return 2;
    } catch (const std::exception &e) {
        problems.add(e.what());
        return 1;
    }

    if (screenWidth)
        project->screenWidth = *screenWidth;
    checkPictures(*project, problems);
    // Checked as the panel would set it up, with the machines' controllers left alone.
    Project offline = *project;
    offline.modbus.clear();
    try {
        qph::runtime::HmiRuntime runtime(std::move(offline), qph::runtime::HmiRuntime::Options::check());
        checkTexts(runtime, problems);
        std::string unread;
        const std::string path = projectFile.string();
        const toml::table file = toml::parse(runtime.readProjectFile(path, unread).value_or(std::string()), path);
        std::vector<MachineUse> uses;
        slotUses(*project, file, path, uses);
        checkForms(runtime, problems, uses);
        checkHandshakes(*project, uses, tableTags(file, path), problems);
    } catch (const std::exception &e) {
        problems.add(e.what());
    }
    if (!problems.any())
        std::printf("%s: no problems\n", project->name.c_str());
    return problems.any() ? 1 : 0;
}
