// qph-panel [PROJECT]: the operator panel. Opens an HMI project folder (the demonstration plant
// by default), shows its pages (one ParameterH per slot, or the controls of a Qt Designer form),
// and runs the project's simulated machines. Without a display it runs on Qt's offscreen platform.
#include "auto_operator.h"
#include "event_log.h"
#include "headless_screen.h"
#include "machine_simulator.h"
#include "page_fit.h"
#include "page_watch.h"
#include "panel_application.h"
#include "panel_window.h"
#include "project_check.h"
#include "protocol/handshake.h"
#include "screen_dpi.h"
#include "scripted_sign_in.h"
#include "termination_signals.h"
#include "trail_choice.h"
#include "runtime/hmi_runtime.h"
#include "runtime/runtime_services.h"
#include "runtime/files/value_text.h"

#include <QuenloParameterHandling/version.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

bool headlessPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return qgetenv("QT_QPA_PLATFORM") == "offscreen";
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int fail(const QString &message, int status = 2)
{
    std::fprintf(stderr, "qph-panel: %s\n", qPrintable(message));
    return status;
}

// Another panel writes this run folder's trail: sysexits' EX_TEMPFAIL, as it may start later.
constexpr int kRunFolderInUse = 75;

// A command line the panel cannot follow; main ends with its message and status 2.
struct UsageError {
    QString message;
};

// A page by its number (from 1) or its name in the project; nullopt for neither.
std::optional<std::size_t> pageIndex(const qph::runtime::Project &project, const QString &given)
{
    bool isNumber = false;
    const int number = given.toInt(&isNumber);
    if (isNumber)
        return number >= 1 && static_cast<std::size_t>(number) <= project.pages.size()
                   ? std::optional<std::size_t>(number - 1)
                   : std::nullopt;
    for (std::size_t i = 0; i < project.pages.size(); ++i)
        if (QString::fromStdString(project.pages[i].name) == given)
            return i;
    return std::nullopt;
}

// The demo plant that belongs to this binary: the build tree's for the build's panel, else the one
// installed beside it (found from the binary's folder, so an unpacked package finds its own).
// Neither ever opens the other's.
QString demoProject()
{
    // The binary's folder comes with its links resolved, so the build folder is compared so too.
    const QString here = QDir::cleanPath(QCoreApplication::applicationDirPath());
    if (here == QFileInfo(QStringLiteral(QPH_BUILD_BINARY_DIR)).canonicalFilePath())
        return QStringLiteral(QPH_DEMO_PROJECT);
    return QDir::cleanPath(here + QStringLiteral("/" QPH_INSTALLED_DEMO_FROM_BINARY));
}

// Chooses the platform before Qt starts; true when the panel runs without a display.
bool choosePlatform(int argc, char **argv)
{
    // A check opens no window, so it needs no display.
    const bool checkOnly = std::find_if(argv + 1, argv + argc, [](const char *arg) { return !std::strcmp(arg, "--check"); }) !=
                           argv + argc;
    if (checkOnly)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool headless = headlessPlatform();
    if (headless) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Nobody is there to close a message box; its text goes to the report log instead
        // (QPH_MSGBOX_AUTOCLOSE=0 keeps the box, for a test of a box that is never closed).
        if (!qEnvironmentVariableIsSet("QPH_MSGBOX_AUTOCLOSE"))
            qputenv("QPH_MSGBOX_AUTOCLOSE", "1");
    }
    return headless;
}

// The panel's command-line options.
struct Options {
    const QCommandLineOption resolution{QStringLiteral("resolution"), QStringLiteral("Screen width: 800, 1024 or 1280."),
                                        QStringLiteral("width")};
    const QCommandLineOption autoOperator{QStringLiteral("auto-operator"),
                                          QStringLiteral("Press every answer key shortly after it appears.")};
    const QCommandLineOption operatorDelay{QStringLiteral("operator-delay"),
                                           QStringLiteral("How long the operator takes to answer (default 1500)."),
                                           QStringLiteral("ms"), QStringLiteral("1500")};
    const QCommandLineOption snapshots{QStringLiteral("snapshots"),
                                       QStringLiteral("Write a PNG of the panel at each visible change."),
                                       QStringLiteral("folder")};
    const QCommandLineOption seconds{QStringLiteral("seconds"), QStringLiteral("Quit after this many seconds."),
                                     QStringLiteral("n")};
    const QCommandLineOption simSpeed{QStringLiteral("sim-speed"),
                                      QStringLiteral("Run the simulated machines this many times faster (default 1)."),
                                      QStringLiteral("factor"), QStringLiteral("1")};
    const QCommandLineOption runFolder{QStringLiteral("run-folder"),
                                       QStringLiteral("Where audit trail, report log and the plant's drives go."),
                                       QStringLiteral("folder")};
    const QCommandLineOption language{QStringLiteral("language"),
                                      QStringLiteral("The language at start: one of the project's language codes, the "
                                                     "columns of its text table (de, en, ar in the demo plant)."),
                                      QStringLiteral("code")};
    const QCommandLineOption noSimulator{QStringLiteral("no-simulator"),
                                         QStringLiteral("Do not run the project's simulated machines.")};
    const QCommandLineOption page{QStringLiteral("page"),
                                  QStringLiteral("The page to open, by number or name; given more than once, the "
                                                 "pages in turn, sharing --seconds."),
                                  QStringLiteral("page")};
    const QCommandLineOption check{QStringLiteral("check"),
                                   QStringLiteral("List the project's problems, one line each, and quit: no window, no "
                                                  "machine (exit 0 clean, 1 problems, 2 unreadable).")};
    const QCommandLineOption signInAs{QStringLiteral("sign-in-as"),
                                      QStringLiteral("Sign this operator in at start, with the password read as one "
                                                     "line from standard input."),
                                      QStringLiteral("user")};
    const QCommandLineOption fullScreen{QStringLiteral("fullscreen"),
                                        QStringLiteral("Fill the screen, without a window frame (a panel PC).")};

    void describe(QCommandLineParser &parser) const
    {
        parser.setApplicationDescription(QStringLiteral("Operator panel for ParameterH controls."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addPositionalArgument(QStringLiteral("project"),
                                     QStringLiteral("The HMI project folder or project file (default: the demo plant)."),
                                     QStringLiteral("[project]"));
        parser.addOption(check);
        parser.addOptions({resolution, autoOperator, operatorDelay, snapshots, seconds, simSpeed, runFolder, language,
                           noSimulator, page, signInAs, fullScreen});
    }
};

// The run's time limit in seconds, 0 for none. It holds from here, whatever the start then waits
// for (a controller, a box on the first page).
double armTimeLimit(const QCommandLineParser &parser, const Options &options, bool &timeIsUp,
                    std::unique_ptr<PageWatch> &watch)
{
    if (!parser.isSet(options.seconds))
        return 0;
    bool ok = false;
    const double limit = parser.value(options.seconds).toDouble(&ok);
    if (!ok || limit <= 0)
        throw UsageError{QStringLiteral("--seconds must be a number above 0")};
    // Quitting ends every event loop, a modal box's too.
    QTimer::singleShot(static_cast<int>(limit * 1000), qApp, [&timeIsUp, &watch] {
        timeIsUp = true;
        if (watch)
            watch->look();
        QApplication::quit();
    });
    return limit;
}

std::optional<int> chosenWidth(const QCommandLineParser &parser, const Options &options)
{
    if (!parser.isSet(options.resolution))
        return std::nullopt;
    const int width = parser.value(options.resolution).toInt();
    if (width != 800 && width != 1024 && width != 1280)
        throw UsageError{QStringLiteral("--resolution must be 800, 1024 or 1280")};
    return width;
}

// The runtime of the project as the command line adjusts it.
void openRuntime(std::optional<qph::runtime::HmiRuntime> &runtime, const QString &folder, std::optional<int> width,
                 const QCommandLineParser &parser, const Options &options)
{
    try {
        // A folder opens its project.toml; a file names another configuration of a project.
        const std::filesystem::path given = std::filesystem::absolute(folder.toStdString());
        auto project = std::filesystem::is_regular_file(given)
                           ? qph::runtime::Project::load(given.parent_path().string(), given.filename().string())
                           : qph::runtime::Project::load(given.string());
        if (width)
            project.screenWidth = *width;
        if (parser.isSet(options.runFolder))
            project.runFolder =
                std::filesystem::absolute(parser.value(options.runFolder).toStdString()).lexically_normal().string();
        if (parser.isSet(options.noSimulator))
            project.simulator.enabled = false;
        runtime.emplace(std::move(project), trailOptions({}, QCoreApplication::applicationDirPath()));
    } catch (const qph::runtime::TrailInUse &) {
        throw;
    } catch (const std::exception &e) {
        throw UsageError{QString::fromUtf8(e.what())};
    }
    if (parser.isSet(options.language) && !runtime->setLanguage(parser.value(options.language).toStdString())) {
        QStringList codes;
        for (const std::string &code : runtime->languages())
            codes << QString::fromStdString(code);
        throw UsageError{QStringLiteral("--language: \"%1\" is not one of the project's languages: %2")
                             .arg(parser.value(options.language), codes.join(QStringLiteral(", ")))};
    }
}

// Every answer written shows in the event log, with its outcome.
void logAnswers(qph::runtime::HmiRuntime &runtime, EventLog &events)
{
    // A controller's confirmation arrives on its writer thread: the line is printed on the
    // user-interface thread.
    runtime.setWriteObserver([&events](const std::string &name, const qph::Variant &value,
                                       qph::runtime::WriteOutcome outcome) {
        const auto handshake = qph::protocol::ParseHandshakeName(name);
        const QString line = QStringLiteral("answer written to %1: %2 (%3)")
                                 .arg(QString::fromStdString(name), QString::fromStdString(qph::runtime::valueText(value)),
                                      QString::fromLatin1(qph::runtime::outcomeName(outcome)));
        const QString machine = QString::fromStdString(handshake ? handshake->designation : "panel");
        if (QThread::currentThread() == qApp->thread())
            events.print(machine, line);
        else
            QMetaObject::invokeMethod(qApp, [&events, machine, line] { events.print(machine, line); },
                                      Qt::QueuedConnection);
    });
}

std::unique_ptr<MachineSimulator> makeSimulator(qph::runtime::HmiRuntime &runtime, EventLog &events,
                                                const QCommandLineParser &parser, const Options &options)
{
    if (!runtime.project().simulator.enabled)
        return nullptr;
    bool ok = false;
    const double speed = parser.value(options.simSpeed).toDouble(&ok);
    if (!ok || speed <= 0 || speed > 100)
        throw UsageError{QStringLiteral("--sim-speed must be a number above 0 and at most 100")};
    return std::make_unique<MachineSimulator>(runtime, events, speed);
}

// The pages --page names, in their order; each must be offered on the screen's width.
std::vector<std::size_t> chosenPages(const qph::runtime::Project &project, const QCommandLineParser &parser,
                                     const Options &options)
{
    std::vector<std::size_t> pages;
    for (const QString &given : parser.values(options.page)) {
        const auto index = pageIndex(project, given);
        if (!index)
            throw UsageError{QStringLiteral("the project has no page %1").arg(given)};
        const auto &page = project.pages[*index];
        const auto offered = offeredPages(project, project.screenWidth);
        if (std::find(offered.begin(), offered.end(), *index) == offered.end())
            throw UsageError{QStringLiteral("page %1 is laid out for %2 pixels and not offered on the %3-pixel screen")
                                 .arg(QString::fromStdString(page.name))
                                 .arg(page.designWidth)
                                 .arg(project.screenWidth)};
        pages.push_back(*index);
    }
    if (pages.size() > 1 && !parser.isSet(options.seconds))
        throw UsageError{QStringLiteral("several --page need --seconds to share")};
    return pages;
}

// The pages after the first share the time in equal parts, in the order given.
void turnPages(PanelWindow &panel, std::unique_ptr<PageWatch> &watch, const std::vector<std::size_t> &pages, double limit)
{
    for (std::size_t i = 1; i < pages.size(); ++i)
        QTimer::singleShot(static_cast<int>(limit * 1000 * i / pages.size()), &panel, [&panel, &watch, &pages, i] {
            watch->look();
            panel.openPage(pages[i]);
        });
}

} // namespace

int main(int argc, char **argv)
{
    const bool headless = choosePlatform(argc, argv);
    const HeadlessScreen headlessScreen(headless);
    layOutAt96Dpi();
    PanelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qph-panel"));
    QApplication::setApplicationVersion(QString::fromLatin1(QuenloParameterHandling::versionString()));

    QCommandLineParser parser;
    const Options options;
    options.describe(parser);
    parser.process(app);

    // Told to stop, the panel ends as when its window closes, so that its operator is signed out
    // on record; told while it starts, it ends before its event loop would run.
    bool toldToStop = false;
    const TerminationSignals termination([&toldToStop] {
        toldToStop = true;
        QApplication::quit();
    });
    std::unique_ptr<PageWatch> watch;
    bool timeIsUp = false;
    double limit = 0;
    std::optional<qph::runtime::HmiRuntime> runtime;
    try {
        limit = armTimeLimit(parser, options, timeIsUp, watch);
        const QStringList positional = parser.positionalArguments();
        const QString folder = positional.isEmpty() ? demoProject() : positional.front();
        const std::optional<int> width = chosenWidth(parser, options);
        if (parser.isSet(options.check))
            return checkProject(folder.toStdString(), width);
        openRuntime(runtime, folder, width, parser, options);
    } catch (const UsageError &error) {
        return fail(error.message);
    } catch (const qph::runtime::TrailInUse &inUse) {
        return fail(QString::fromUtf8(inUse.what()), kRunFolderInUse);
    }

    // The event log's clock starts once the project is open.
    EventLog events;
    logAnswers(*runtime, events);
    qph::runtime::RuntimeServices services(*runtime);
    std::unique_ptr<MachineSimulator> simulator;
    std::vector<std::size_t> pages;
    try {
        simulator = makeSimulator(*runtime, events, parser, options);
        pages = chosenPages(runtime->project(), parser, options);
    } catch (const UsageError &error) {
        return fail(error.message);
    }

    // The plant runs before the page opens, so the first poll finds this run's log.
    if (simulator)
        simulator->start();
    PanelWindow panel(services, runtime->project().screenWidth, pages.empty() ? 0 : pages.front());
    if (parser.isSet(options.fullScreen))
        panel.showFullScreen();
    else
        panel.show();
    watch = std::make_unique<PageWatch>(panel, events, parser.value(options.snapshots));
    std::unique_ptr<AutoOperator> operatorAtPanel;
    if (parser.isSet(options.autoOperator))
        operatorAtPanel = std::make_unique<AutoOperator>(panel, events, parser.value(options.operatorDelay).toInt());
    turnPages(panel, watch, pages, limit);
    if (parser.isSet(options.signInAs) && !signInFromStandardInput(panel, parser.value(options.signInAs), events))
        return fail(QStringLiteral("--sign-in-as: no password on standard input, or no sign-in on the bar"));

    const int status = timeIsUp || toldToStop ? 0 : QApplication::exec();
    std::fprintf(stdout, "qph-panel: %d events, %d snapshots, %s platform\n", events.count(), watch->snapshots(),
                 headless ? "offscreen" : qPrintable(QApplication::platformName()));
    watch.reset(); // before the panel it looks at
    return status;
}
