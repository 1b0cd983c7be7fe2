#pragma once

// The demo plant's Modbus project with every controller on one loopback port and a fresh run
// folder, for the tests of the runtime against a server.
#include "runtime/project/project.h"

#include <cstdlib>
#include <string>

namespace qph::modbus::test {

// `runFolder` becomes the new temporary folder, "" when none could be made; the caller removes it.
inline runtime::Project demoOnPort(int port, std::string &runFolder)
{
    auto project = runtime::Project::load(QPH_DEMO_SOURCE, "project-modbus.toml");
    for (ControllerConfig &controller : project.modbus)
        controller.port = std::uint16_t(port);
    char folder[] = "/tmp/qph-runtime-modbus.XXXXXX";
    runFolder = mkdtemp(folder) ? folder : "";
    project.runFolder = runFolder;
    return project;
}

} // namespace qph::modbus::test
