// qph-machine: simulated machines serving their handshake registers over Modbus TCP.
#include "machine.h"
#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using qph::machine::Machine;

// Set by the signal handlers and polled by serve(). volatile makes the loop read it afresh, and
// sig_atomic_t can be written whole from a handler.
volatile std::sig_atomic_t stopRequested = 0;

// The defaults hold for whatever the command line leaves out; an empty seed selects the fixed
// transfer program.
struct Options {
    std::string listen = "127.0.0.1";
    int port = 1502;
    int machines = 1;
    bool fast = false;
    std::optional<unsigned> seed;
    qph::machine::ServerSettings server;
};

// Exits: 2 after a wrong command line, 0 when the usage was asked for (on standard output), which
// starts "Usage: NAME ..." and a blank line, what help2man makes the man page's SYNOPSIS of.
[[noreturn]] void usage(const char *why, std::FILE *out = stderr, int status = 2)
{
    // With status 0, `why` is no error but the program's description, so it is left out here and
    // goes into the text below by the second of the two %s arguments.
    if (status != 0)
        std::fprintf(out, "qph-machine: %s\n", why);
    std::fprintf(out,
                 "Usage: qph-machine [OPTION]...\n"
                 "\n"
                 "%s%s\n"
                 "\n"
                 "Options:\n"
                 "  --port P               TCP port, 0 for a free one (default 1502); the first line names it\n"
                 "  --listen ADDR          address to listen on (default 127.0.0.1, loopback only)\n"
                 "  --machines N           machines M1..MN as units 1..N (1 to 5, default 1)\n"
                 "  --seconds S            stop after S seconds (default: until SIGINT or SIGTERM)\n"
                 "  --fast                 one machine step per millisecond instead of per 100 ms\n"
                 "  --random SEED          random request words instead of the fixed transfer program\n"
                 "  --idle-seconds S       close a connection that sends nothing for S seconds (default 60)\n"
                 "  --max-connections N    at most N clients; a new one first closes one that never sent a\n"
                 "                         request, else the longest idle (default 32)\n"
                 "  --version              print the version and exit\n",
                 status == 0 ? "" : "Simulated machines on Modbus TCP", status == 0 ? why : "");
    std::exit(status);
}

// Returns a decimal number within low..high, both included; anything refused ends the program
// through usage(), so callers need no error path.
long number(const char *text, long low, long high, const char *option)
{
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise spoil a good value.
    errno = 0;
    long value = std::strtol(text, &end, 10);
    // *end is the first character not converted: "12x" stops at the x and is refused, although 12
    // itself may be in range.
    if (errno || !end || *end || value < low || value > high)
        usage((std::string("bad value for ") + option).c_str());
    return value;
}

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the current option and moves i onto it, so that the loop does
        // not read it as an option in its turn. For "--port 1600", i goes from "--port" to "1600",
        // and the loop's own ++i then passes on to the next option.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc)
                usage(("missing value for " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--port")
            options.port = int(number(value(), 0, 65535, "--port"));
        else if (arg == "--listen")
            options.listen = value();
        else if (arg == "--machines")
            options.machines = int(number(value(), 1, 5, "--machines"));
        else if (arg == "--seconds")
            options.server.seconds = double(number(value(), 0, 86400 * 365, "--seconds"));
        else if (arg == "--fast")
            options.fast = true;
        else if (arg == "--random")
            options.seed = unsigned(number(value(), 0, 0xFFFFFFFFL, "--random"));
        else if (arg == "--idle-seconds")
            options.server.idle = std::chrono::seconds(number(value(), 1, 86400, "--idle-seconds"));
        else if (arg == "--max-connections")
            options.server.maxConnections = int(number(value(), 1, 1000, "--max-connections"));
        else if (arg == "--help" || arg == "-h")
            usage("Simulated machines on Modbus TCP: M1..MN serve their handshake registers as Modbus units.", stdout, 0);
        else if (arg == "--version") {
            std::printf("qph-machine %s\n", QPH_VERSION);
            std::exit(0);
        }
        else
            usage(("unknown option " + arg).c_str());
    }
    in_addr address{};
    if (inet_pton(AF_INET, options.listen.c_str(), &address) != 1)
        usage("--listen takes an IPv4 address");
    // Modbus TCP has no authentication: whoever reaches the port can write the registers.
    if ((ntohl(address.s_addr) >> 24) != 127)
        std::fprintf(stderr, "qph-machine: warning: %s is reachable from other hosts, and Modbus lets anyone "
                             "who reaches it write the registers\n",
                     options.listen.c_str());
    // Shortens only the real wait between ticks; each tick is still 100 ms of machine time, so the
    // program runs the same sequence sooner.
    if (options.fast)
        options.server.step = std::chrono::milliseconds(1);
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    // The log goes to stdout: if that is a pipe whose reader has gone, the default action would
    // kill the process at the next write.
    std::signal(SIGPIPE, SIG_IGN);
    // The handlers do nothing but set the flag; closing connections and printing totals is left to
    // the normal path after serve() returns.
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });

    std::vector<std::unique_ptr<Machine>> machines;
    // Unit and name come from the same number, so M3 answers as unit 3.
    for (int unit = 1; unit <= options.machines; ++unit)
        machines.push_back(std::make_unique<Machine>(unit, "M" + std::to_string(unit), options.seed, stdout));

    const int listener = qph::machine::listenOn(options.listen, options.port);
    if (listener == -1) {
        // errno is still the one listenOn() left, which keeps the bind or listen error across its
        // own close of the socket.
        std::fprintf(stderr, "qph-machine: cannot listen on %s:%d: %s\n", options.listen.c_str(), options.port,
                     std::strerror(errno));
        return 1;
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    // With --port 0 the system picks the port, so the number to announce has to be asked from the
    // socket.
    getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &boundLength);
    std::printf("listening %s:%d machines %d\n", options.listen.c_str(), ntohs(bound.sin_port), options.machines);
    // Output to a pipe is buffered in blocks; without this flush, a program waiting for the port
    // would not see the line yet. It is also the first line on stdout, as the machines log nothing
    // before serve() ticks them or takes requests.
    std::fflush(stdout);

    // Returns on a signal, at the time limit or when poll fails. It closes its clients'
    // connections but not the listener.
    qph::machine::serve(listener, machines, options.server, stopRequested);

    close(listener);
    for (auto &machine : machines)
        std::printf("%s answers %d, unexpected %d\n", machine->designation().c_str(), machine->answers(),
                    machine->unexpected());
    std::fflush(stdout);
    return 0;
}
