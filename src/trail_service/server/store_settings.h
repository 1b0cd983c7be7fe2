#pragma once

#include <map>
#include <string>

namespace qph::trail_service {

// Where the service sends each panel's trail: the plant's store and the database account of each
// panel, from a file of the service's own, never from what a panel sends. One line per panel:
//
//     # panel name (quoted)   libpq connection string with the panel's own role
//     "hostA/plant"           host=db1,db2 user=panel_a dbname=plant target_session_attrs=read-write
//
// Blank lines and lines starting with '#' say nothing. A password never stands in it: libpq's
// password file (~/.pgpass of the service's account), service file or client certificate give it.
struct StoreSettings {
    std::string source;                         // the file, for messages
    std::map<std::string, std::string> panels;  // panel name → connection string

    // The file at `path`; throws std::runtime_error naming the file and line when it cannot be
    // read, another account than this one's or root may write it, or a line is no panel's.
    static StoreSettings read(const std::string &path);
    static StoreSettings parse(const std::string &text, const std::string &source);
};

// The service's settings when the package installs them.
inline constexpr const char *kInstalledStoreSettings = "/etc/qph-trail/plant-store.conf";

} // namespace qph::trail_service
