#pragma once

#include "runtime/modbus/modbus_config.h"

#include "runtime/project_file/project_reader.h"

namespace qph::modbus {

// Reads the table `modbus` of a project file's root table:
//
//   [modbus]                      # timings for every controller, each optional
//   poll_interval_ms = 100        # also response_timeout_ms, connect_timeout_ms,
//   stale_after_ms = 2000         # write_timeout_ms, reconnect_min_ms, reconnect_max_ms
//   [[modbus.controllers]]
//   host = "127.0.0.1"
//   port = 1502
//   unit = 1
//   write_timeout_ms = 300        # a timing here overrides the one above
//   handshake = { designation = "M1", register = 0 }
//   tags = [ { name = "parameter<.maschinenbez_1>", register = 8, type = "string", registers = 4 } ]
//
// Gives no controllers when the project has no `modbus` table. Throws runtime::ProjectFileError
// for an unknown key, a value of the wrong kind or range, a name mapped twice, overlapping
// registers, or a controller whose registers do not fit into one block read (125 registers).
std::vector<ControllerConfig> readChannels(const runtime::ProjectTable &project);

} // namespace qph::modbus
