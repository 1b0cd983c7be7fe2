#pragma once

#include "runtime/hmi_runtime.h"

#include <QString>

#include <string>

// Who keeps the panel's trail. A project's [audit] service names the trail service's socket;
// where it names none, the installed package's settings do (trail.toml, a conffile:
// /etc/quenlo-parameter-handling/trail.toml for a package installed to /usr, PREFIX/etc/... for
// another prefix). A panel of a build tree has no installed settings and keeps its own trail.

// The settings file of the panel whose binary lies in `binaryFolder`; empty for a build tree's.
std::string installedTrailSettings(const QString &binaryFolder);
// The service those settings name; empty where there is no such file or it names none.
// std::runtime_error ("FILE:LINE: service: ...") for a file that cannot be read or used.
std::string installedTrailService(const std::string &settingsFile);

// The trail the service at `socket` keeps for `project`'s panel, and its check of passwords;
// what the service finds changed in that trail stands in `conditions` under kTrailFinding.
qph::runtime::HmiRuntime::TrailService openServiceTrail(const std::string &socket, const qph::runtime::Project &project,
                                                        std::shared_ptr<qph::runtime::StandingConditions> conditions);
inline constexpr const char *kTrailFinding = "trail-changed";

// The runtime's options for a panel: `options` with the installed service and the means to reach
// a trail service.
qph::runtime::HmiRuntime::Options trailOptions(qph::runtime::HmiRuntime::Options options,
                                               const QString &binaryFolder);
