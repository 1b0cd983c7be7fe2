#include "project_check.h"

#include "form_page.h"
#include "page_fit.h"

#include "automation/runtime_error.h"
#include "designer/page_loader.h"
#include "runtime/hmi_runtime.h"
#include "runtime/project_file/project_reader.h"
#include "runtime/files/project_paths.h"
#include "runtime/runtime_services.h"

#include <QImageReader>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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

// A form that cannot be shown is a problem. A page the panel leaves out at this width, or one
// larger than the screen, which it scrolls, is a note: the operator still reaches every key.
void checkForms(qph::runtime::HmiRuntime &runtime, Problems &problems)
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

} // namespace

int checkProject(const std::string &folderOrFile, std::optional<int> screenWidth)
{
    fs::path given = fs::absolute(folderOrFile).lexically_normal();
    if (given.filename().empty()) // "plant/" names the folder
        given = given.parent_path();
    std::optional<Project> project;
    Problems problems;
    try {
        project = fs::is_regular_file(given) ? Project::load(given.parent_path().string(), given.filename().string())
                                             : Project::load(given.string());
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
        checkForms(runtime, problems);
    } catch (const std::exception &e) {
        problems.add(e.what());
    }
    if (!problems.any())
        std::printf("%s: no problems\n", project->name.c_str());
    return problems.any() ? 1 : 0;
}
