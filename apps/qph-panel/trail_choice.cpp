#include "trail_choice.h"

#include "runtime/project_file/project_reader.h"
#include "trail_service/client/service_sign_in.h"
#include "trail_service/client/service_store_conditions.h"
#include "trail_service/client/service_trail.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string installedTrailSettings(const QString &binaryFolder)
{
    // Compared with their links resolved, as the binary's folder comes.
    const QString here = QFileInfo(binaryFolder).canonicalFilePath();
    if (here == QFileInfo(QStringLiteral(QPH_BUILD_BINARY_DIR)).canonicalFilePath())
        return {};
    const QString prefix = QDir::cleanPath(here + QStringLiteral("/.."));
    // The package's settings live beside the system's in /etc, as its PAM service does.
    const QString etc = prefix == QStringLiteral("/usr") ? QStringLiteral("/etc") : prefix + QStringLiteral("/etc");
    return (etc + QStringLiteral("/quenlo-parameter-handling/trail.toml")).toStdString();
}

std::string installedTrailService(const std::string &settingsFile)
{
    if (settingsFile.empty())
        return {};
    std::ifstream in(settingsFile, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return {};
        throw std::runtime_error(settingsFile + ": cannot be read (" + std::strerror(errno) + ")");
    }
    std::ostringstream text;
    text << in.rdbuf();
    const qph::runtime::ProjectFile file(text.str(), settingsFile);
    return file.root({"service"}).text("service", "");
}

qph::runtime::HmiRuntime::TrailService openServiceTrail(const std::string &socket, const qph::runtime::Project &project,
                                                        std::shared_ptr<qph::runtime::StandingConditions> conditions)
{
    using qph::trail_service::ServiceTrail;
    // The panel is its project folder with its name, as the service keeps one trail for each.
    auto trail = std::make_shared<ServiceTrail>(socket, project.audit.panel, project.folder);
    // A trail changed behind the service's back stands on the bar as long as the service says so.
    trail->onStatus([conditions = std::move(conditions)](const ServiceTrail::Status &status) {
        // How the service's forwarding of this trail stands, as the panel's own forwarder says it.
        qph::trail_service::showPlantStore(*conditions, status);
        if (status.finding.empty())
            conditions->clear(kTrailFinding);
        else
            conditions->set({kTrailFinding, "@Panel.TrailChanged", "The trail service found the audit trail changed: %1",
                             {status.finding}});
    });
    return {trail, qph::access::passwordCheckOf(qph::trail_service::ServiceSignIn(trail))};
}

qph::runtime::HmiRuntime::Options trailOptions(qph::runtime::HmiRuntime::Options options, const QString &binaryFolder)
{
    options.installedTrailService = installedTrailService(installedTrailSettings(binaryFolder));
    options.openTrailService = openServiceTrail;
    return options;
}
