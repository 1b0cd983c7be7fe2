#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qph::test {

// Why a PostgreSQL of the test's own cannot run here (no server binaries, no account to run it
// as): the test prints it and skips.
class PostgresUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A PostgreSQL server of the test's own: initdb and pg_ctl from /usr/lib/postgresql/<version>/bin
// on a data folder below /tmp, listening only on a Unix socket in that folder. initdb refuses
// root, so as root the server runs as `nobody`, which owns the folder; otherwise as the caller.
// Trust authentication on the socket: a connection names the role it acts as. Never the
// system's cluster. Stopped (immediately) and removed with the object.
class PostgresServer {
public:
    struct Options {
        int maxConnections = 50;
        // A standby of `primary` (pg_basebackup, streaming) instead of a fresh cluster.
        const PostgresServer *standbyOf = nullptr;
    };
    // Throws PostgresUnavailable when no server can run here, std::runtime_error when one fails.
    PostgresServer();
    explicit PostgresServer(const Options &options);
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    enum class Stop { Immediate, Fast };
    void stop(Stop how = Stop::Fast);
    // Starts it again on the same data.
    void start();
    bool running() const { return running_; }
    // A standby becomes the primary.
    void promote();

    // The folder that holds the socket, and the port in its name.
    const std::filesystem::path &socketFolder() const { return folder_; }
    int port() const { return kPort; }
    // "host=<socket folder> port=5432 user=<role> dbname=<database> connect_timeout=5"
    std::string conninfo(const std::string &role = kAdmin, const std::string &database = kDatabase) const;

    // The superuser initdb made, and the database made beside `postgres` for the tests.
    static constexpr const char *kAdmin = "qph_admin";
    static constexpr const char *kDatabase = "plant";
    static constexpr int kPort = 5432;

private:
    void initialise(const Options &options);
    void run(const std::vector<std::string> &arguments) const;
    std::string logTail() const;

    std::filesystem::path binaries_;
    std::filesystem::path folder_;
    std::filesystem::path data_;
    bool running_ = false;
};

// The rows of one statement, each a row of texts (NULL as ""); throws std::runtime_error with
// the server's message when the statement fails.
std::vector<std::vector<std::string>> query(const std::string &conninfo, const std::string &sql);
// The server's message when `sql` fails, "" when it succeeds.
std::string failure(const std::string &conninfo, const std::string &sql);

} // namespace qph::test
