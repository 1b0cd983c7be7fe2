// Round trips of the Modbus channel against qph-machine on loopback: a poll cycle's seven reads
// from the process image, a write to its controller's confirmation, and a read while the
// controller is gone.
#include "automation/runtime_error.h"
#include "protocol/handshake.h"
#include "machine_process.h"
#include "runtime/modbus/modbus_variable_access.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

namespace {

using namespace qph;
using namespace qph::modbus;

// The machine process is declared first, so that it is destroyed last, after the channel that
// talks to it.
struct Plant {
    test::MachineProcess machine{{}};
    std::unique_ptr<ModbusVariableAccess> access;
    Plant()
    {
        // Started before the configuration is put together, because the text needs the port.
        machine.start();
        access = std::make_unique<ModbusVariableAccess>(parseChannelsText(
            "[modbus]\npoll_interval_ms = 20\nresponse_timeout_ms = 100\nwrite_timeout_ms = 300\n"
            "[[modbus.controllers]]\nhost = \"127.0.0.1\"\nport = " +
                std::to_string(machine.port()) +
                "\nhandshake = { designation = \"M1\", register = 0 }\n"
                "tags = [ { name = \"bench<.scratch>\", register = 12 } ]\n",
            "bench"));
        // Gives the first poll up to two seconds, so that the benchmarks find a filled image.
        access->waitForImages(std::chrono::seconds(2));
    }
};

// Built on first use and shared by the three benchmarks, so the order in which they are registered
// matters.
Plant &plant()
{
    static Plant instance;
    return instance;
}

void BM_CycleReadsFromImage(benchmark::State &state)
{
    // The names are built outside the timed loop; one iteration reads the whole handshake.
    ModbusVariableAccess &access = *plant().access;
    std::vector<std::string> names;
    for (const char *suffix : protocol::HandshakeSuffixes)
        names.push_back(protocol::HandshakeName("M1", suffix));
    for (auto _ : state)
        for (const std::string &name : names)
            benchmark::DoNotOptimize(toInteger(access.ReadVariable(name)));
}
BENCHMARK(BM_CycleReadsFromImage);

void BM_WriteToConfirmation(benchmark::State &state)
{
    ModbusVariableAccess &access = *plant().access;
    Int16 n = 0;
    for (auto _ : state) {
        // The mask keeps the value within 0 to 32767: after 32767, n wraps to -32768 and 0 is
        // written. Successive writes therefore always differ.
        Variant value(Int16(++n & 0x7FFF)), result;
        access.WriteVariable("bench<.scratch>", value, result);
    }
}
// Wall time counts here, as the thread spends the round trip waiting and uses little CPU time.
BENCHMARK(BM_WriteToConfirmation)->UseRealTime();

void BM_ReadDuringOutage(benchmark::State &state)
{
    Plant &p = plant();
    // The process is not started again, so this benchmark has to stay the last one registered.
    p.machine.kill();
    // The channel may answer from its image for a while after the kill; timing starts once a read
    // reports failure.
    while (p.access->channels()[0]->read().ok)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string name = protocol::HandshakeName("M1", protocol::BitsVSSuffix);
    for (auto _ : state) {
        // The exception is the expected result here, and its cost is part of what is measured.
        try {
            p.access->ReadVariable(name);
        } catch (const AutomationError &error) {
            benchmark::DoNotOptimize(error.number());
        }
    }
}
BENCHMARK(BM_ReadDuringOutage);

} // namespace

BENCHMARK_MAIN();
