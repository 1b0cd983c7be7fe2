/*
 * Gives a test its own PostgreSQL cluster by running the installed server programs as child
 * processes, and sends SQL to it through libpq. Construction picks the binaries and the account,
 * makes a folder below /tmp, fills it with a fresh cluster or a copy of a primary, and starts it.
 * Each server program goes through one fork-and-exec helper, which turns a failed exit into an
 * exception carrying the log tails. A flag set after a successful start and cleared after a stop
 * tells cleanup whether a server must be stopped before its folder is removed.
 */
#include "plant_store/postgres_server.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qph::test {
namespace {

namespace fs = std::filesystem;

// The newest server installed: /usr/lib/postgresql/<version>/bin.
fs::path serverBinaries()
{
    fs::path found;
    int newest = -1;
    std::error_code error;
    // With the error code passed, a missing folder yields an empty range, so the search ends in
    // PostgresUnavailable below.
    for (const auto &entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string name = entry.path().filename().string();
        int version = 0;
        try {
            // Compared as numbers, since as text "9" would beat "16"; a name that does not start
            // with a number throws and is skipped.
            version = std::stoi(name);
        } catch (const std::exception &) {
            continue;
        }
        if (version > newest && fs::exists(entry.path() / "bin" / "initdb") && fs::exists(entry.path() / "bin" / "pg_ctl")) {
            newest = version;
            found = entry.path() / "bin";
        }
    }
    if (found.empty())
        throw PostgresUnavailable("no PostgreSQL server in /usr/lib/postgresql/<version>/bin (Debian's postgresql)");
    return found;
}

// Who runs the server: the caller, or `nobody` for root.
struct Account {
    // The ids mean something only when this is true; both users of the struct test it first.
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

Account serverAccount()
{
    if (::geteuid() != 0)
        return {};
    const passwd *nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        throw PostgresUnavailable("running as root, and there is no account `nobody` to run PostgreSQL as");
    return {true, nobody->pw_uid, nobody->pw_gid};
}

} // namespace

PostgresServer::PostgresServer() : PostgresServer(Options{}) {}

// The binaries and the account are looked up before the folder is made, so a PostgresUnavailable
// from either leaves nothing behind.
PostgresServer::PostgresServer(const Options &options) : binaries_(serverBinaries())
{
    const Account account = serverAccount();
    // mkdtemp writes the final name into this array and makes the folder with mode 0700, so
    // `nobody` can enter it only after the chown below.
    char pattern[] = "/tmp/qph-pg-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        throw std::runtime_error(std::string("cannot make a folder below /tmp: ") + std::strerror(errno));
    folder_ = pattern;
    data_ = folder_ / "data";
    if (account.drop && ::chown(folder_.c_str(), account.uid, account.gid) != 0) {
        // Saved first because remove_all may change errno.
        const int error = errno;
        fs::remove_all(folder_);
        throw PostgresUnavailable(std::string("cannot give the server's folder to `nobody`: ") + std::strerror(error));
    }
    try {
        initialise(options);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so a server already started,
        // say when CREATE DATABASE fails, is stopped here before its folder goes.
        if (running_)
            stop(Stop::Immediate);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw;
    }
}

PostgresServer::~PostgresServer()
{
    // An exception leaving a destructor would end the test program; the folder is removed even
    // when the stop fails.
    try {
        if (running_)
            stop(Stop::Immediate);
    } catch (const std::exception &) {
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void PostgresServer::initialise(const Options &options)
{
    if (options.standbyOf != nullptr) {
        const std::string source = "host=" + options.standbyOf->socketFolder().string() + " port=" +
                                   std::to_string(kPort) + " user=" + kAdmin;
        // -R writes the standby signal and the primary's connection settings, so the plain start
        // below brings it up as a standby. The primary must be running for the copy.
        run({"pg_basebackup", "-D", data_.string(), "-R", "-X", "stream", "-c", "fast", "-d", source});
    } else {
        run({"initdb", "-D", data_.string(), "-U", kAdmin, "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"});
    }
    {
        // Later settings win, so a standby's copy of its primary's file is overridden here.
        std::ofstream conf(data_ / "postgresql.conf", std::ios::app);
        // Servers can share one port number because each has its socket in its own folder. With
        // fsync off, data survives an immediate stop of the server, though not a crash of the
        // machine.
        conf << "\nlisten_addresses = ''\n"
             << "unix_socket_directories = '" << folder_.string() << "'\n"
             << "port = " << kPort << "\n"
             << "max_connections = " << options.maxConnections << "\n"
             << "shared_buffers = 16MB\n"
             << "fsync = off\n";
        if (!conf)
            throw std::runtime_error("cannot write the server's postgresql.conf");
    }
    // The block above has closed the file by now, so the server reads the settings complete.
    start();
    // A standby is read-only and gets the database from its primary. The connection goes to
    // `postgres` because the new database does not exist yet.
    if (options.standbyOf == nullptr)
        query(conninfo(kAdmin, "postgres"), std::string("CREATE DATABASE ") + kDatabase);
}

void PostgresServer::start()
{
    run({"pg_ctl", "start", "-w", "-t", "60", "-D", data_.string(), "-l", (folder_ / "server.log").string()});
    running_ = true;
}

void PostgresServer::stop(Stop how)
{
    // Immediate skips the shutdown checkpoint, so the next start recovers from the write-ahead
    // log; fast disconnects the clients and shuts down in order.
    run({"pg_ctl", "stop", "-w", "-t", "60", "-D", data_.string(), "-m", how == Stop::Immediate ? "immediate" : "fast"});
    running_ = false;
}

void PostgresServer::promote() { run({"pg_ctl", "promote", "-w", "-t", "60", "-D", data_.string()}); }

std::string PostgresServer::conninfo(const std::string &role, const std::string &database) const
{
    return "host=" + folder_.string() + " port=" + std::to_string(kPort) + " user=" + role + " dbname=" + database +
           " connect_timeout=5";
}

// Runs one of the server's programs as the server's account, in the server's folder, its output
// kept in commands.log there for the message when it fails.
void PostgresServer::run(const std::vector<std::string> &arguments) const
{
    // The account lookup and all strings are prepared before the fork: in a child of a threaded
    // process only async-signal-safe calls are dependable, and a lookup or allocation could hang
    // on a lock another thread held.
    const Account account = serverAccount();
    const std::string program = (binaries_ / arguments.front()).string();
    const std::string log = (folder_ / "commands.log").string();
    // The program's whole path as its argv[0]: initdb and pg_ctl find the server's other programs
    // beside their own, which they look for on PATH when argv[0] has no folder.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (std::size_t i = 1; i < arguments.size(); ++i)
        argv.push_back(const_cast<char *>(arguments[i].c_str()));
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error(std::string("cannot start ") + arguments.front() + ": " + std::strerror(errno));
    if (child == 0) {
        // The descriptor closes on exec, but its copies on 1 and 2 stay open for the program.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
            ::_exit(126);
        // The server must hold none of the test's descriptors: CTest waits for its pipes to close.
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        // Groups go first and the user id last, because once the user id is dropped the process
        // may no longer change its groups.
        if (account.drop && (::setgroups(0, nullptr) != 0 || ::setresgid(account.gid, account.gid, account.gid) != 0 ||
                             ::setresuid(account.uid, account.uid, account.uid) != 0))
            ::_exit(125);
        // The caller's working directory may be closed to `nobody`.
        if (::chdir(folder_.c_str()) != 0)
            ::_exit(124);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Reported as unavailable, so the test can skip instead of fail.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 125)
        throw PostgresUnavailable("cannot switch to the account `nobody` to run PostgreSQL");
    // The message shows the raw wait status, so on Linux an exit code of 1 reads as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments.front() + " " + (arguments.size() > 1 ? arguments[1] : "") +
                                 " failed (status " + std::to_string(status) + "):\n" + logTail());
}

std::string PostgresServer::logTail() const
{
    std::string text;
    for (const char *name : {"commands.log", "server.log"}) {
        std::ifstream file(folder_ / name);
        std::stringstream content;
        content << file.rdbuf();
        std::string all = content.str();
        // Keeps the last 2000 bytes of each log: one of 5000 is cut from offset 3000. A log that
        // does not exist yet adds only its heading.
        if (all.size() > 2000)
            all = all.substr(all.size() - 2000);
        text += std::string("--- ") + name + "\n" + all;
    }
    return text;
}

std::vector<std::vector<std::string>> query(const std::string &conninfo, const std::string &sql)
{
    // libpq hands back a connection object even when connecting fails, and it must still be
    // finished. The result is declared later and so cleared first.
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(conninfo.c_str()), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(connection.get()));
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    // A statement without rows, such as CREATE ROLE, ends in PGRES_COMMAND_OK and gives an empty
    // list.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error(PQresultErrorMessage(result.get()));
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        std::vector<std::string> fields;
        for (int column = 0; column < PQnfields(result.get()); ++column)
            fields.emplace_back(PQgetvalue(result.get(), row, column));
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::string failure(const std::string &conninfo, const std::string &sql)
{
    try {
        query(conninfo, sql);
        return {};
    } catch (const std::exception &e) {
        const std::string message = e.what();
        // An empty message becomes "failed", since "" already stands for success. A failed
        // connection is reported the same way as a failed statement.
        return message.empty() ? "failed" : message;
    }
}

} // namespace qph::test
