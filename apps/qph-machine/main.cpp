// qph-machine: simulated machines serving their handshake registers over Modbus TCP.
#include "machine.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qph::machine::Machine;

volatile std::sig_atomic_t stopRequested = 0;

struct Options {
    std::string listen = "127.0.0.1";
    int port = 1502;
    int machines = 1;
    double seconds = 0; // 0: until stopped
    bool fast = false;
    std::optional<unsigned> seed;
};

constexpr int kMaxClients = 32;

[[noreturn]] void usage(const char *why)
{
    std::fprintf(stderr,
                 "qph-machine: %s\n"
                 "usage: qph-machine [--port P] [--listen ADDR] [--machines N] [--seconds S] [--fast] [--random SEED]\n"
                 "  --port P       TCP port, 0 for a free one (default 1502); the first line names it\n"
                 "  --listen ADDR  address to listen on (default 127.0.0.1, loopback only)\n"
                 "  --machines N   machines M1..MN as units 1..N (1 to 5, default 1)\n"
                 "  --seconds S    stop after S seconds (default: until SIGINT or SIGTERM)\n"
                 "  --fast         one machine step per millisecond instead of per 100 ms\n"
                 "  --random SEED  random request words instead of the fixed transfer program\n",
                 why);
    std::exit(2);
}

long number(const char *text, long low, long high, const char *option)
{
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno || !end || *end || value < low || value > high)
        usage((std::string("bad value for ") + option).c_str());
    return value;
}

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
            options.seconds = double(number(value(), 0, 86400 * 365, "--seconds"));
        else if (arg == "--fast")
            options.fast = true;
        else if (arg == "--random")
            options.seed = unsigned(number(value(), 0, 0xFFFFFFFFL, "--random"));
        else if (arg == "--help" || arg == "-h")
            usage("simulated machines on Modbus TCP");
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
    return options;
}

// The function code's write, if the request is one: its first register and its values.
bool writeOf(const std::uint8_t *query, int length, int header, int &address, std::vector<std::uint16_t> &values)
{
    auto word = [&](int at) { return std::uint16_t(query[at] << 8 | query[at + 1]); };
    const int function = query[header];
    values.clear();
    if (function == MODBUS_FC_WRITE_SINGLE_REGISTER && length >= header + 5) {
        address = word(header + 1);
        values.push_back(word(header + 3));
        return true;
    }
    if (function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS && length >= header + 6) {
        address = word(header + 1);
        int count = word(header + 3);
        if (length < header + 6 + 2 * count)
            return false;
        for (int i = 0; i < count; ++i)
            values.push_back(word(header + 6 + 2 * i));
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });

    std::vector<std::unique_ptr<Machine>> machines;
    for (int unit = 1; unit <= options.machines; ++unit)
        machines.push_back(std::make_unique<Machine>(unit, "M" + std::to_string(unit), options.seed, stdout));

    modbus_t *ctx = modbus_new_tcp(options.listen.c_str(), options.port);
    if (!ctx) {
        std::fprintf(stderr, "qph-machine: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_byte_timeout(ctx, 0, 100000); // 0.1 s for the rest of a request once it began
    const int server = modbus_tcp_listen(ctx, kMaxClients);
    if (server == -1) {
        std::fprintf(stderr, "qph-machine: cannot listen on %s:%d: %s\n", options.listen.c_str(), options.port,
                     modbus_strerror(errno));
        modbus_free(ctx);
        return 1;
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(server, reinterpret_cast<sockaddr *>(&bound), &boundLength);
    std::printf("listening %s:%d machines %d\n", options.listen.c_str(), ntohs(bound.sin_port), options.machines);
    std::fflush(stdout);

    const auto step = options.fast ? std::chrono::milliseconds(1) : std::chrono::milliseconds(100);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    auto nextStep = start;
    std::vector<int> clients;
    std::vector<std::uint8_t> query(MODBUS_TCP_MAX_ADU_LENGTH);
    std::vector<std::uint16_t> values;
    const int header = modbus_get_header_length(ctx);

    while (!stopRequested && (options.seconds == 0 || Clock::now() < end)) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(server, &readable);
        int highest = server;
        for (int fd : clients) {
            FD_SET(fd, &readable);
            highest = std::max(highest, fd);
        }
        auto wait = std::max(nextStep - Clock::now(), Clock::duration::zero());
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
        timeval tv{long(us / 1000000), long(us % 1000000)};
        int ready = select(highest + 1, &readable, nullptr, nullptr, &tv);
        if (ready == -1 && errno != EINTR) {
            std::perror("qph-machine: select");
            break;
        }
        if (ready > 0 && FD_ISSET(server, &readable)) {
            int fd = accept(server, nullptr, nullptr);
            if (fd >= 0 && int(clients.size()) >= kMaxClients) {
                close(fd);
            } else if (fd >= 0) {
                int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                clients.push_back(fd);
            }
        }
        for (std::size_t i = 0; ready > 0 && i < clients.size();) {
            const int fd = clients[i];
            if (!FD_ISSET(fd, &readable)) {
                ++i;
                continue;
            }
            modbus_set_socket(ctx, fd);
            const int length = modbus_receive(ctx, query.data());
            if (length == -1) {
                close(fd);
                clients.erase(clients.begin() + long(i));
                continue;
            }
            ++i;
            if (length == 0)
                continue;
            const int unit = query[header - 1];
            auto machine = std::find_if(machines.begin(), machines.end(), [&](auto &m) { return m->unit() == unit; });
            if (machine == machines.end()) {
                modbus_reply_exception(ctx, query.data(), MODBUS_EXCEPTION_GATEWAY_TARGET);
                continue;
            }
            int address = 0;
            if (writeOf(query.data(), length, header, address, values))
                (*machine)->beforeWrite(address, values);
            modbus_reply(ctx, query.data(), length, (*machine)->mapping());
        }
        if (Clock::now() >= nextStep) {
            for (auto &machine : machines)
                machine->tick();
            nextStep += step;
            // A machine that fell behind (a stopped process) does not race to catch up.
            if (nextStep < Clock::now())
                nextStep = Clock::now() + step;
        }
    }

    for (int fd : clients)
        close(fd);
    close(server);
    modbus_free(ctx);
    for (auto &machine : machines)
        std::printf("%s answers %d, unexpected %d\n", machine->designation().c_str(), machine->answers(),
                    machine->unexpected());
    std::fflush(stdout);
    return 0;
}
