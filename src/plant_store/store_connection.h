#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct pg_conn;

namespace qph::plant_store {

// The store could not be reached, did not answer in time, or refused a statement.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The server's SQLSTATE ("23505", "42501"), empty when the statement never got an answer.
    StoreError(const std::string &what, std::string state) : std::runtime_error(what), state(std::move(state)) {}
    std::string state;
};

// One connection to the plant's PostgreSQL that never waits longer than its deadline: libpq is
// driven without blocking, and every wait also watches `interrupt` (a descriptor that becomes
// readable when the caller must stop waiting, -1 for none). Not for several threads at once.
class StoreConnection {
public:
    using Rows = std::vector<std::vector<std::optional<std::string>>>;

    // Connects within `timeout` (the string's connect_timeout where it has one) to each host of a
    // multi-host string in turn, until one takes it that `target_session_attrs` accepts (libpq
    // checks it); each statement has `timeout` for its answer. Throws StoreError.
    StoreConnection(const std::string &conninfo, std::chrono::milliseconds timeout, int interrupt = -1);
    ~StoreConnection();
    StoreConnection(const StoreConnection &) = delete;
    StoreConnection &operator=(const StoreConnection &) = delete;

    // Runs one statement with text parameters ($1, $2, … ; nullopt for NULL) and gives its rows.
    // Throws StoreError; after one without a state the connection is unusable.
    Rows run(const std::string &sql, const std::vector<std::optional<std::string>> &parameters = {});
    // Several statements without parameters, as one text.
    void runScript(const std::string &sql);

private:
    void connect(const std::vector<std::pair<std::string, std::string>> &settings);
    bool interrupted() const;
    void await(bool forWriting, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds allowed,
               const char *what);
    Rows collect(std::chrono::steady_clock::time_point deadline);

    pg_conn *connection_ = nullptr;
    std::chrono::milliseconds timeout_;
    int interrupt_;
};

} // namespace qph::plant_store
