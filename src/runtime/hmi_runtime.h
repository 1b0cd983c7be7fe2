#pragma once

#include "access/password_check.h"
#include "plant_store/forwarder.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/audit/standing_conditions.h"
#include "runtime/audit/trail_lock.h"
#include "runtime/error_reporter.h"
#include "runtime/project/font_classes.h"
#include "runtime/modbus/link_state.h"
#include "runtime/project/project.h"
#include "runtime/files/runtime_files.h"
#include "runtime/tags/tag_store.h"
#include "runtime/project/text_catalogue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qph::modbus {
class ModbusVariableAccess;
}

namespace qph::runtime {

// What an HMI runtime gives the pages of one project: its process variables, texts, fonts,
// files, pictures and the sinks for writes and reports. Used on the user-interface thread.
//
//     HmiRuntime runtime(Project::load("/srv/plant"));    // std::runtime_error for a bad project
//     runtime.tags().write("parameter<.maschinenanzahl>", Variant(Int16(1)));
//     RuntimeServices services(runtime);                   // for qph::qt::QtSite
// The runtime outlives the sites that use it.
class HmiRuntime {
public:
    // A trail service reached for this panel: the trail it keeps, and its check of operators'
    // passwords, which also writes the sign-in lines.
    struct TrailService {
        std::shared_ptr<Trail> trail;
        access::PasswordCheck passwordCheck;
    };
    // Reaches the trail service at `socket` for `project`'s panel; what the service finds wrong
    // with the trail may stand in `conditions`. A service that is down is no error here: its
    // trail refuses lines until it is back. std::runtime_error for one that cannot be used at all.
    using TrailServiceOpener = std::function<TrailService(const std::string &socket, const Project &project,
                                                          std::shared_ptr<StandingConditions> conditions)>;

    struct Options {
        bool reportsToStandardError = true;
        // Where the system log's copies go: empty for journald or /dev/log, else a syslog socket.
        std::string systemLogSocket;

        // Nothing is made or written in the run folder: no drive folder, no report log (reports
        // go to standard error only). A check leaves the project's place as it found it.
        bool writesNothing = false;
        // journald's socket, where not the system's (a journald of a test's own).
        std::string journalSocket = SystemLog::kJournalSocket;

        // The trail service the installed package names, for a project that names none
        // ([audit] service); empty: the panel keeps its own trail in the run folder.
        std::string installedTrailService;
        // How the program reaches a trail service; a project that names one cannot start
        // without it.
        TrailServiceOpener openTrailService;

        // Reports into reports.log only, as tests want them.
        static Options quiet()
        {
            Options options;
            options.reportsToStandardError = false;
            return options;
        }
        // For a check: nothing written, reports on standard error.
        static Options check()
        {
            Options options;
            options.writesNothing = true;
            return options;
        }
    };
    // std::runtime_error for a project that cannot be set up (text table, code page, tags).
    explicit HmiRuntime(Project project, Options options);
    explicit HmiRuntime(Project project) : HmiRuntime(std::move(project), Options{}) {}
    // The trail's end line: `panel closed`.
    ~HmiRuntime();

    const Project &project() const { return project_; }
    TagStore &tags() { return *tags_; }
    const TextCatalogue &texts() const { return texts_; }
    const FontClasses &fonts() const { return fonts_; }
    RuntimeFileAccess &files() { return files_; }
    // Whoever keeps it: the panel's own file (audit.log of the run folder) or the trail service.
    Trail &audit() { return *audit_; }
    // The socket of the trail service that keeps the trail; empty when the panel keeps its own.
    const std::string &trailService() const { return trailService_; }
    // The trail service's check of passwords where it keeps the trail; empty where the panel
    // checks them itself.
    const access::PasswordCheck &passwordCheck() const { return passwordCheck_; }
    ReportLog &reports() { return *reports_; }
    // Who is signed in at the panel and what the project lets them do; the panel's bar signs
    // operators in and out here.
    access::Session &session() { return *session_; }
    // The same, for a sign-in check that may end after the dialog that began it.
    std::shared_ptr<access::Session> sharedSession() { return session_; }

    // What stands wrong with the record keeping, for the bar, until it is mended; any thread may
    // set and clear conditions in it.
    StandingConditions &conditions() { return *conditions_; }
    // Where the trail's forwarding to the plant's store stands; nullopt without a store.
    std::optional<plant_store::ForwarderStatus> plantStoreStatus() const
    {
        return forwarder_ ? std::optional(forwarder_->status()) : std::nullopt;
    }
    std::shared_ptr<StandingConditions> sharedConditions() { return conditions_; }

    const std::string &language() const { return language_; }
    // The languages the operator can choose.
    const std::vector<std::string> &languages() const { return languages_; }
    // Makes `language` current; false (and no change) for a language that is not offered.
    // Sets the project's right-to-left tag to match.
    bool setLanguage(const std::string &language);
    bool rightToLeft() const;
    std::optional<std::string> lookupText(const std::string &id) const { return texts_.lookup(id, language_); }

    // The local path of a Windows path of the plant, for the simulated machines.
    std::optional<std::string> localPath(const std::string &windowsPath) const
    {
        return files_.drives().localPath(windowsPath);
    }

    // The bytes of a file the project names (`path` absolute, inside the project folder), read
    // beneath the project folder held since the project was read (readWholeFile); nothing, and
    // in `problem` why, when it cannot be had.
    std::optional<std::string> readProjectFile(const std::string &path, std::string &problem) const;

    // Outside objects for a control.
    std::shared_ptr<VariableAccess> createVariableAccess();
    std::shared_ptr<PathResolver> createPathResolver();
    ObjectRef createErrorReporter();
    void fallbackReport(const std::string &line);

    // What the pages' controls show of their machines, for the record of each answer; the sites
    // add their views to it on the user-interface thread.
    std::shared_ptr<ShownTexts> sharedShownTexts() { return shownTexts_; }

    // The link of the controller that holds machine `designation`'s handshake; nullopt when the
    // handshake lives in the panel's own store. Safe to ask on every repaint: it never waits.
    std::optional<modbus::LinkState> linkState(const std::string &designation) const;
    // The same link as machine `designation`'s control sees it: not Up until the handshake values
    // it last read come from after the link's last failure, so that an answer from them is taken.
    std::optional<modbus::LinkState> shownState(const std::string &designation) const;

    // Told about every operator write and its outcome; for a write to a controller, on the
    // thread that awaited its confirmation.
    void setWriteObserver(AuditedVariableAccess::WriteObserver observer) { writeObserver_->set(std::move(observer)); }
    // Told of an answer that failed after its key press had returned (an unconfirmed or late
    // refused write to a controller), with the key's name ("Antwort1") and why, on the thread
    // that learned it. Once this returns, the observer it replaces is never called again.
    using AnswerFailureObserver = std::function<void(const std::string &key, const std::string &reason)>;
    void setAnswerFailureObserver(AnswerFailureObserver observer) { answerFailureObserver_->set(std::move(observer)); }
    // Told of every answer refused for want of the right, for the panel's note of why. Both
    // observers reach every access of this runtime, made before they are set or after.
    void setRefusalObserver(AuditedVariableAccess::RefusalObserver observer)
    {
        *refusalObserver_ = std::move(observer);
    }

private:
    Project project_;
    // Held from the start: the trail, the reports and the drives are opened beneath it, so a run
    // folder swapped for a link later is never followed.
    safe_open::Folder runFolder_;
    std::shared_ptr<TagStore> tags_;
    TextCatalogue texts_;
    FontClasses fonts_;
    RuntimeFileAccess files_;
    std::shared_ptr<Trail> audit_;
    std::shared_ptr<AuditTrail> ownTrail_; // audit_ where the panel keeps its own trail, else null
    std::string trailService_;
    access::PasswordCheck passwordCheck_;
    TrailLock trailLock_; // this panel is its own trail's one writer while it runs
    bool recordsSession_ = false; // the trail has this panel's start line, and gets its end line
    std::shared_ptr<ReportLog> reports_;
    safe_open::Folder pictures_; // the project folder the controls' pictures are found in
    std::shared_ptr<access::Session> session_;
    std::shared_ptr<StandingConditions> conditions_ = std::make_shared<StandingConditions>();
    std::shared_ptr<ShownTexts> shownTexts_ = std::make_shared<ShownTexts>();
    std::vector<std::string> languages_;
    std::string language_;
    // An observer that other threads call: set and called under its lock.
    template <class Function> class Guarded {
    public:
        void set(Function function)
        {
            std::lock_guard lock(mutex_);
            function_ = std::move(function);
        }
        template <class... Args> void operator()(Args &&...args)
        {
            std::lock_guard lock(mutex_);
            if (function_)
                function_(std::forward<Args>(args)...);
        }

    private:
        std::mutex mutex_;
        Function function_;
    };
    // Shared with the accesses, which may outlive the runtime.
    std::shared_ptr<Guarded<AuditedVariableAccess::WriteObserver>> writeObserver_ =
        std::make_shared<Guarded<AuditedVariableAccess::WriteObserver>>();
    std::shared_ptr<Guarded<AnswerFailureObserver>> answerFailureObserver_ =
        std::make_shared<Guarded<AnswerFailureObserver>>();
    std::shared_ptr<AuditedVariableAccess::RefusalObserver> refusalObserver_ =
        std::make_shared<AuditedVariableAccess::RefusalObserver>();
    std::shared_ptr<modbus::ModbusVariableAccess> modbus_; // the project's Modbus channels, if any
    // Sends the trail to the plant's store where the project names one; ends first.
    std::shared_ptr<plant_store::Forwarder> forwarder_;
};

} // namespace qph::runtime
