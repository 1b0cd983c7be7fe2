#include "runtime/hmi_runtime.h"

#include "plant_store/store_conditions.h"

#include "protocol/handshake.h"
#include "runtime/modbus/modbus_variable_access.h"
#include "runtime/watched_trail.h"
#include "runtime/files/value_text.h"
#include "runtime/files/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::runtime {

using namespace safe_open;

namespace {

// The run folder, made unless `writesNothing`, and opened once; invalid when it cannot be, and
// the run folder's own check says why.
Folder openRunFolder(const Project &project, bool writesNothing)
{
    std::error_code ec;
    if (!writesNothing)
        std::filesystem::create_directories(project.runFolder, ec);
    int error = 0;
    return Folder::open(project.runFolder, error);
}

// Each drive's folder made and held open beneath the run folder, so that neither its name nor a
// link in its place leads the plant's files out of it.
// With `writesNothing`, only the drive folders already there are mapped.
DriveMapping driveMapping(const Project &project, const Folder &runFolder, bool writesNothing)
{
    DriveMapping mapping;
    if (project.drives.empty())
        return mapping;
    int error = 0;
    for (const auto &[drive, given] : project.drives) {
        const std::string key = std::string("files.drives.") + drive + ": \"" + given + "\" ";
        const std::string name = relativeInside(project.runFolder, absoluteFrom(project.runFolder, given));
        if (name.empty())
            throw std::runtime_error(key + "does not lie inside the run folder (" + project.runFolder + ")");
        if (!runFolder.valid())
            continue; // the run folder's own check below says why
        Folder folder = writesNothing ? Folder::openInside(runFolder, name, error) : Folder::make(runFolder, name, error);
        if (writesNothing && error == ENOENT)
            continue;
        if (error == EXDEV || error == ELOOP)
            throw std::runtime_error(key + "leads out of the run folder (" + project.runFolder + ") through a link");
        mapping.map(drive, std::move(folder));
    }
    return mapping;
}

// The project folder held since the project was read, when it holds `path`; else the project's
// folder as it is named now (a host may name another after loading, for its pictures say).
Folder folderHolding(const Project &project, const std::string &path)
{
    if (project.folderHandle.valid() && !relativeInside(project.folderHandle.path(), path).empty())
        return project.folderHandle;
    int error = 0;
    return Folder::open(project.folder, error);
}

std::optional<std::string> readInside(const Project &project, const std::string &path, std::string &problem)
{
    const Folder folder = folderHolding(project, path);
    return readWholeFile(folder, relativeInside(folder.path(), path), problem);
}

TextCatalogue textTable(const Project &project)
{
    std::string problem;
    const auto text = readInside(project, project.textTable, problem);
    if (!text)
        throw std::runtime_error(project.textTable + ": the text table " + problem);
    return TextCatalogue::fromText(*text, project.textTable);
}

std::shared_ptr<const CodePage> codePage(const Project &project)
{
    try {
        return std::make_shared<const CodePage>(project.codePage);
    } catch (const std::invalid_argument &e) {
        throw std::runtime_error("files.code_page: " + std::string(e.what()));
    }
}

std::shared_ptr<TagStore> tagStore(const Project &project)
{
    try {
        auto store = std::make_shared<TagStore>(project.tags);
        if (store->contains("parameter<.aufloesung>"))
            store->write("parameter<.aufloesung>", Variant(static_cast<Int16>(project.screenWidth)));
        return store;
    } catch (const std::invalid_argument &e) {
        throw std::runtime_error(std::string("tags: ") + e.what());
    }
}

// The panel's answers and reports go into the run folder, so a panel that could not write there
// would refuse every answer and lose every report without a word: it does not start instead.
// Whether the panel could make and write `folder`, asked without making anything: the folder or,
// where it is missing, the nearest folder above it must be writable.
std::error_code folderWouldBeWritable(std::filesystem::path folder)
{
    for (;;) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return std::error_code(ENOTDIR, std::generic_category());
            return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::error_code()
                                                               : std::error_code(errno, std::generic_category());
        }
        if (errno != ENOENT || !folder.has_relative_path())
            return std::error_code(errno, std::generic_category());
        folder = folder.parent_path();
    }
}

void requireWritableFolder(const std::string &folder, const Folder &held, bool writesNothing)
{
    std::error_code ec;
    if (writesNothing)
        ec = folderWouldBeWritable(std::filesystem::absolute(folder).lexically_normal());
    else
        std::filesystem::create_directories(folder, ec);
    if (!ec && !writesNothing && !held.valid()) {
        int error = 0;
        Folder::open(folder, error); // only for its reason
        ec = std::error_code(error ? error : ENOTDIR, std::generic_category());
    }
    if (!ec && !writesNothing) {
        constexpr const char *probe = ".qph-write-test";
        const int fd = ::openat(held.fd(), probe, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            ec = std::error_code(errno, std::generic_category());
        else {
            ::close(fd);
            ::unlinkat(held.fd(), probe, 0);
        }
    }
    if (ec)
        throw std::runtime_error(folder + ": the run folder cannot be written (" + ec.message() +
                                 "); give project.run_folder or --run-folder a folder the panel may write");
}

void writeFallback(ReportLog &reports, const std::string &line) { reports.write("fallback " + quotedText(line)); }

// The answer keys whose bits an answer word sets: "Antwort1" (OK), "Antwort2" (Repeat), or both.
std::string answerKeys(const Variant &word)
{
    Int16 bits = 0;
    try {
        bits = Int16(toInteger(word));
    } catch (...) {
        // Not a word at all: no key is named.
    }
    std::string keys;
    if (bits & protocol::AnswerOK)
        keys = "Antwort1";
    if (bits & protocol::AnswerRepeat)
        keys += keys.empty() ? "Antwort2" : " or Antwort2";
    return keys.empty() ? "answer" : keys;
}

} // namespace

HmiRuntime::HmiRuntime(Project project, Options options)
    : project_(std::move(project)),
      runFolder_(openRunFolder(project_, options.writesNothing)),
      tags_(tagStore(project_)),
      texts_(textTable(project_)),
      fonts_(QString::fromStdString(project_.fontFamily), project_.fontBold),
      files_(driveMapping(project_, runFolder_, options.writesNothing), codePage(project_)),
      reports_(options.writesNothing
                   ? std::make_shared<ReportLog>("", options.reportsToStandardError)
                   : std::make_shared<ReportLog>(runFolder_, "reports.log", options.reportsToStandardError)),
      pictures_(folderHolding(project_, project_.folder + "/Standard")),
      session_(std::make_shared<access::Session>(project_.access.rights))
{
    requireWritableFolder(project_.runFolder, runFolder_, options.writesNothing);
    trailService_ = project_.audit.service.empty() ? options.installedTrailService : project_.audit.service;
    if (trailService_.empty() || options.writesNothing) {
        trailService_.clear();
        ownTrail_ = std::make_shared<AuditTrail>(runFolder_, "audit.log");
        if (!options.writesNothing)
            trailLock_ = TrailLock::take(runFolder_);
        audit_ = ownTrail_;
    } else {
        if (!options.openTrailService)
            throw std::runtime_error("audit.service: \"" + trailService_ +
                                     "\": this program cannot keep its trail with a trail service");
        TrailService service = options.openTrailService(trailService_, project_, conditions_);
        // Never the panel's own trail instead: what the service does not take is refused.
        audit_ = std::make_shared<WatchedTrail>(std::move(service.trail), trailService_, conditions_, reports_);
        passwordCheck_ = std::move(service.passwordCheck);
    }
    // Who signed in and out, in the trail beside their answers; the session may outlive the
    // runtime, so it keeps the trail, not the runtime. Where the service checks passwords, it
    // writes the sign-in lines itself.
    session_->setObserver([audit = audit_, reports = reports_, signInsKept = !passwordCheck_](
                              const char *what, const std::string &user, const std::string &why) {
        const std::string_view kind(what);
        if (!signInsKept && (kind == "sign-in" || kind == "sign-in failed"))
            return;
        // `sign-in "mara"`, `sign-in failed "mara" (wrong user or password)`, `sign-out "mara" (idle)`:
        // the name quoted, so that no name breaks a line. A failed one names no operator: the
        // name is only what was typed.
        const std::string event = what + (" " + quotedText(user)) + (why.empty() ? "" : " (" + why + ")");
        const bool failed = kind == "sign-in failed";
        if (!audit->note(event, failed ? std::string(access::kAnyone) : user))
            writeFallback(*reports, "The audit trail " + audit->where() + " cannot be written; not recorded: " + event);
    });
    if (project_.systemLog) {
        auto systemLog = std::make_shared<const SystemLog>(
            project_.name, project_.audit.panel.empty() ? project_.name : project_.audit.panel, options.systemLogSocket,
            options.journalSocket);
        if (ownTrail_) // a copy of the service's lines is the service's to send, not the panel's
            ownTrail_->copyTo(std::make_shared<JournalCopy>(
                systemLog, [reports = reports_](const std::string &line) { writeFallback(*reports, line); }, conditions_));
        reports_->copyTo(systemLog);
    }
    languages_ = project_.languages.empty() ? texts_.languages() : project_.languages;
    for (const auto &language : languages_) {
        if (!texts_.hasLanguage(language))
            throw std::runtime_error("texts.languages: \"" + language + "\" is no column of " + project_.textTable);
    }
    for (const auto &[name, font] : project_.fontClasses) {
        QFont q(QString::fromStdString(font.family), font.size, font.bold ? QFont::Bold : QFont::Normal);
        fonts_.define(QString::fromStdString(name), q);
    }
    if (!project_.rightToLeftTag.empty() && !tags_->contains(project_.rightToLeftTag))
        throw std::runtime_error("texts.right_to_left_tag: \"" + project_.rightToLeftTag + "\" is no tag");
    const std::string start = project_.language.empty() ? languages_.front() : project_.language;
    if (!setLanguage(start)) {
        std::string offered;
        for (const std::string &language : languages_)
            offered += (offered.empty() ? "" : ", ") + language;
        throw std::runtime_error("texts.language: \"" + start + "\" is not one of the project's languages: " + offered);
    }
    if (!project_.modbus.empty()) {
        modbus_ = std::make_shared<modbus::ModbusVariableAccess>(project_.modbus);
        for (const auto &channel : modbus_->channels())
            channel->reportTo([reports = reports_](const std::string &line) { reports->write("link " + quotedText(line)); });
        // The page's first cycle should find the machines' values; a controller that is down
        // delays the start by at most this.
        modbus_->waitForImages(std::chrono::seconds(1));
    }
    // The forwarder reads the trail in the run folder: the panel's own.
    if (!options.writesNothing && !project_.audit.plantStore.empty() && !ownTrail_)
        writeFallback(*reports_, "audit.plant_store: the trail service keeps this panel's trail and forwards it as its own "
                                 "settings say (plant-store.conf); the project's plant_store is not used");
    if (!options.writesNothing && !project_.audit.plantStore.empty() && ownTrail_) {
        plant_store::Forwarder::Settings store;
        store.conninfo = project_.audit.plantStore;
        store.panel = project_.audit.panel;
        store.folder = runFolder_;
        store.changed = [conditions = conditions_](const plant_store::ForwarderStatus &status) {
            plant_store::showStatus(*conditions, status);
        };
        forwarder_ = std::make_shared<plant_store::Forwarder>(std::move(store));
        // The trail may outlive the runtime in an access still held.
        ownTrail_->afterEachLine([forwarder = std::weak_ptr(forwarder_)] {
            if (const auto alive = forwarder.lock())
                alive->wake();
        });
    }
    // Only a panel that came up has a session in the trail; one that writes nothing has no trail.
    if (!options.writesNothing) {
        recordsSession_ = true;
        std::vector<std::uint64_t> unconfirmed;
        if (!audit_->beginSession(QPH_VERSION, project_.folder, project_.runFolder, &unconfirmed))
            writeFallback(*reports_, "The audit trail " + audit_->where() + " cannot be written; not recorded: the panel's start");
        reportUnconfirmed(*reports_, unconfirmed);
    }
}

HmiRuntime::~HmiRuntime()
{
    if (recordsSession_ && !audit_->endSession())
        writeFallback(*reports_, "The audit trail " + audit_->where() + " cannot be written; not recorded: " +
                                     std::string(AuditTrail::kEnd));
}

bool HmiRuntime::setLanguage(const std::string &language)
{
    if (std::find(languages_.begin(), languages_.end(), language) == languages_.end())
        return false;
    language_ = language;
    if (!project_.rightToLeftTag.empty() && tags_->contains(project_.rightToLeftTag))
        tags_->write(project_.rightToLeftTag, Variant::boolean(rightToLeft() ? True : False));
    return true;
}

bool HmiRuntime::rightToLeft() const
{
    const auto &rtl = project_.rightToLeft;
    return std::find(rtl.begin(), rtl.end(), language_) != rtl.end();
}

std::shared_ptr<VariableAccess> HmiRuntime::createVariableAccess()
{
    std::shared_ptr<VariableAccess> store = std::make_shared<PanelVariableAccess>(tags_);
    // The handshakes live in the machines' controllers, the rest in the panel's own store.
    if (modbus_)
        store = std::make_shared<modbus::RoutingVariableAccess>(modbus_, store);
    // The access may outlive the runtime, so it keeps the report log, not the runtime.
    auto fallback = [reports = reports_](const std::string &line) { writeFallback(*reports, line); };
    auto written = [observer = writeObserver_](const std::string &name, const Variant &value, WriteOutcome outcome) {
        (*observer)(name, value, outcome);
    };
    auto late = [reports = reports_, observer = answerFailureObserver_](const std::string &name, const Variant &value,
                                                                        WriteOutcome outcome, const std::string &reason) {
        const std::string key = answerKeys(value);
        reports->write("answer " + quotedText(key) + " " + outcomeName(outcome) + ": " + quotedText(reason) +
                       " (write " + quotedText(name) + " " + valueText(value) + ")");
        (*observer)(key, reason);
    };
    auto refused = [observer = refusalObserver_](access::Action action) {
        if (*observer)
            (*observer)(action);
    };
    return std::make_shared<AuditedVariableAccess>(store, audit_, written, fallback, session_, refused, late,
                                                   shownTexts_);
}

std::optional<modbus::LinkState> HmiRuntime::linkState(const std::string &designation) const
{
    if (!modbus_)
        return std::nullopt;
    // The word the poll cycle reads first stands for the whole handshake.
    return modbus_->linkState(protocol::HandshakeName(designation, protocol::HandshakeSuffixes[0]));
}

std::optional<modbus::LinkState> HmiRuntime::shownState(const std::string &designation) const
{
    if (!modbus_)
        return std::nullopt;
    std::vector<std::string> names;
    for (const char *suffix : protocol::HandshakeSuffixes)
        names.push_back(protocol::HandshakeName(designation, suffix));
    return modbus_->shownState(names);
}

std::optional<std::string> HmiRuntime::readProjectFile(const std::string &path, std::string &problem) const
{
    return readInside(project_, path, problem);
}

std::shared_ptr<PathResolver> HmiRuntime::createPathResolver()
{
    return std::make_shared<ProjectPathResolver>(pictures_);
}

ObjectRef HmiRuntime::createErrorReporter() { return std::make_shared<ErrorReporter>(reports_); }

void HmiRuntime::fallbackReport(const std::string &line) { writeFallback(*reports_, line); }

} // namespace qph::runtime
