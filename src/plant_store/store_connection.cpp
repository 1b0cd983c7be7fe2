/*
 * Opens a libpq connection without blocking and runs statements on it against a deadline. The
 * constructor splits the connection string into one list of settings per host and tries these in
 * turn until connect succeeds. run and runScript only send their statement; collect then flushes
 * it and gathers the results. Their waits meet in await, which polls the socket together with the
 * interrupt descriptor and turns a missed deadline or an interrupt into a StoreError.
 */
#include "plant_store/store_connection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <poll.h>

namespace qph::plant_store {
namespace {

std::string message(const char *text)
{
    // libpq ends its messages with a newline, which would break the joined texts: "timeout\n"
    // becomes "timeout", and null or blank text becomes the fixed phrase.
    std::string line = text != nullptr ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line.empty() ? "no reason given" : line;
}


// The connection strings of each host of `conninfo` on its own, so that a host that takes the
// connection and never answers costs its own deadline and not the others' turns: libpq leaves the
// waiting of a non-blocking connection to its caller, connect_timeout too.
std::vector<std::vector<std::pair<std::string, std::string>>> eachHost(const std::string &conninfo)
{
    char *error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo.c_str(), &error),
                                                                         &PQconninfoFree);
    if (!options) {
        // Copied before PQfreemem releases the text, which libpq allocated for the caller.
        const std::string why = message(error);
        PQfreemem(error);
        throw StoreError("no libpq connection string: " + why);
    }
    std::vector<std::pair<std::string, std::string>> common;
    std::vector<std::string> hosts, addresses, ports;
    // Empty parts are kept so that positions still match across the lists: "a,,b" gives "a", ""
    // and "b".
    const auto split = [](const char *list) {
        std::vector<std::string> parts;
        std::string part;
        for (const char *c = list; *c != '\0'; ++c) {
            if (*c == ',') {
                parts.push_back(part);
                part.clear();
            } else {
                part += *c;
            }
        }
        parts.push_back(part);
        return parts;
    };
    // The parser fills in no defaults: an option the string does not name has a null value and is
    // left to libpq at connect time.
    for (const PQconninfoOption *option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val == nullptr)
            continue;
        const std::string keyword = option->keyword;
        if (keyword == "host")
            hosts = split(option->val);
        else if (keyword == "hostaddr")
            addresses = split(option->val);
        else if (keyword == "port")
            ports = split(option->val);
        else
            common.emplace_back(keyword, option->val);
    }
    // At least one attempt, so a string without a host still reaches libpq's default. "host=a,b
    // port=5433" gives two lists, both with port 5433.
    const std::size_t count = std::max<std::size_t>({1, hosts.size(), addresses.size()});
    std::vector<std::vector<std::pair<std::string, std::string>>> each;
    for (std::size_t i = 0; i < count; ++i) {
        auto one = common;
        if (i < hosts.size() && !hosts[i].empty())
            one.emplace_back("host", hosts[i]);
        if (i < addresses.size() && !addresses[i].empty())
            one.emplace_back("hostaddr", addresses[i]);
        // One port stands for every host, as libpq takes it.
        if (!ports.empty() && !ports[ports.size() == 1 ? 0 : std::min(i, ports.size() - 1)].empty())
            one.emplace_back("port", ports[ports.size() == 1 ? 0 : std::min(i, ports.size() - 1)]);
        each.push_back(std::move(one));
    }
    return each;
}

} // namespace

StoreConnection::StoreConnection(const std::string &conninfo, std::chrono::milliseconds timeout, int interrupt)
    : timeout_(timeout), interrupt_(interrupt)
{
    std::string failures;
    for (const auto &host : eachHost(conninfo)) {
        try {
            connect(host);
            return;
        } catch (const StoreError &e) {
            // An interrupt ends the whole search, not just this host's turn; otherwise each
            // remaining host would be started only to be stopped again.
            if (interrupted())
                throw;
            failures += (failures.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    throw StoreError(failures);
}

void StoreConnection::connect(const std::vector<std::pair<std::string, std::string>> &settings)
{
    std::chrono::milliseconds allowed = timeout_;
    std::vector<const char *> keywords, values;
    for (const auto &[keyword, value] : settings) {
        // Only pointers are gathered here; the strings stay in `settings`, which outlives the call
        // that reads them.
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
        // The connection string's own connect_timeout, in seconds, 2 at the least as libpq takes it.
        if (keyword == "connect_timeout") {
            char *end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            // Only a whole positive number below a day counts: "10" allows 10 s, "1" is raised to
            // 2 s, while "0" or "5x" keeps timeout_.
            if (end != value.c_str() && *end == '\0' && seconds > 0 && seconds < 86400)
                allowed = std::chrono::seconds(std::max(seconds, 2L));
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + allowed;
    // libpq finds the end of both arrays by a null keyword.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    connection_ = PQconnectStartParams(keywords.data(), values.data(), 0);
    if (connection_ == nullptr)
        throw StoreError("no memory for a connection to the plant store");
    if (PQstatus(connection_) == CONNECTION_BAD) {
        // The message belongs to the connection, so it is copied before PQfinish. Even a failed
        // start returns an object that has to be finished.
        const std::string why = message(PQerrorMessage(connection_));
        PQfinish(connection_);
        connection_ = nullptr;
        throw StoreError("the plant store cannot be reached: " + why);
    }
    try {
        // libpq wants the first wait to be for writing, as if PQconnectPoll had just asked for it;
        // after that its last answer names the direction.
        for (PostgresPollingStatusType status = PGRES_POLLING_WRITING;;) {
            if (status == PGRES_POLLING_OK)
                break;
            if (status == PGRES_POLLING_FAILED)
                throw StoreError("the plant store cannot be reached: " + message(PQerrorMessage(connection_)));
            await(status == PGRES_POLLING_WRITING, deadline, allowed, "connect");
            status = PQconnectPoll(connection_);
        }
        if (PQsetnonblocking(connection_, 1) != 0)
            throw StoreError("the connection to the plant store cannot be made non-blocking");
    } catch (...) {
        // The destructor does not run when the constructor throws, so the handle is released here,
        // and the next host starts from null.
        PQfinish(connection_);
        connection_ = nullptr;
        throw;
    }
}

bool StoreConnection::interrupted() const
{
    // A look without waiting. Nothing is read from the descriptor, so it stays readable for the
    // caller and for later checks.
    pollfd wait{interrupt_, POLLIN, 0};
    return interrupt_ >= 0 && ::poll(&wait, 1, 0) > 0;
}

StoreConnection::~StoreConnection() { PQfinish(connection_); }

// Returns once the socket has an event. `allowed` serves only the error text; `deadline` alone
// decides when to give up.
void StoreConnection::await(bool forWriting, std::chrono::steady_clock::time_point deadline,
                            std::chrono::milliseconds allowed, const char *what)
{
    for (;;) {
        // Worked out anew each round, so a signal does not lengthen the wait: with 5000 ms allowed
        // and a signal after 1200, the next poll gets 3800.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw StoreError(std::string("the plant store did not ") + what + " within " +
                             std::to_string(allowed.count()) + " ms");
        pollfd waits[2] = {{PQsocket(connection_), short(forWriting ? POLLOUT : POLLIN), 0}, {interrupt_, POLLIN, 0}};
        if (waits[0].fd < 0)
            throw StoreError("the connection to the plant store has no socket");
        const int ready = ::poll(waits, interrupt_ >= 0 ? 2 : 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw StoreError(std::string("cannot wait for the plant store: ") + std::strerror(errno));
        // Tested before the socket, so a stop wins when both are ready.
        if (interrupt_ >= 0 && (waits[1].revents & POLLIN))
            throw StoreError("stopped while waiting for the plant store");
        // An error or hang-up on the socket also ends the wait; the libpq call that follows
        // reports it.
        if (ready > 0)
            return;
    }
}

StoreConnection::Rows StoreConnection::run(const std::string &sql, const std::vector<std::optional<std::string>> &parameters)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    std::vector<const char *> values;
    for (const auto &parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    // Without types the server infers each parameter's; a null pointer stands for NULL. Values and
    // results travel as text.
    if (PQsendQueryParams(connection_, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) != 1)
        throw StoreError("cannot send to the plant store: " + message(PQerrorMessage(connection_)));
    return collect(deadline);
}

void StoreConnection::runScript(const std::string &sql)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    // The simple protocol takes several statements in one text, which PQsendQueryParams refuses.
    if (PQsendQuery(connection_, sql.c_str()) != 1)
        throw StoreError("cannot send to the plant store: " + message(PQerrorMessage(connection_)));
    collect(deadline);
}

StoreConnection::Rows StoreConnection::collect(std::chrono::steady_clock::time_point deadline)
{
    // A non-blocking send may leave part of the statement queued; PQflush returns 1 until all of
    // it is out.
    for (int flushed; (flushed = PQflush(connection_)) != 0;) {
        if (flushed < 0)
            throw StoreError("cannot send to the plant store: " + message(PQerrorMessage(connection_)));
        await(true, deadline, timeout_, "take the statement");
    }
    Rows rows;
    std::optional<StoreError> failed;
    for (;;) {
        // PQgetResult would block while libpq is busy, so input is consumed under the deadline
        // first.
        while (PQisBusy(connection_)) {
            await(false, deadline, timeout_, "answer");
            if (PQconsumeInput(connection_) != 1)
                throw StoreError("the plant store went away: " + message(PQerrorMessage(connection_)));
        }
        // Results are read until null even after a failure, because libpq accepts no new statement
        // before that.
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQgetResult(connection_), &PQclear);
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_TUPLES_OK) {
            // With several results, the rows of the last one that returns any set are kept.
            rows.clear();
            for (int row = 0; row < PQntuples(result.get()); ++row) {
                auto &fields = rows.emplace_back();
                for (int column = 0; column < PQnfields(result.get()); ++column) {
                    // PQgetvalue gives an empty string for NULL too, so only this test tells them
                    // apart.
                    if (PQgetisnull(result.get(), row, column))
                        fields.emplace_back(std::nullopt);
                    else
                        fields.emplace_back(PQgetvalue(result.get(), row, column));
                }
            }
        } else if (status != PGRES_COMMAND_OK && !failed) {
            // The first failure is the one kept. The state is null for errors libpq raises itself,
            // and is then stored as empty.
            const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
            failed.emplace(message(PQresultErrorMessage(result.get())), state != nullptr ? state : "");
        }
    }
    if (failed)
        throw *failed;
    return rows;
}

} // namespace qph::plant_store
