// What the audit trail adds to an operator's answer: the reservation before it is sent and the
// synced line after, against the panel's own tag store, in a folder on the disk the run folder
// would use.
#include "protocol/handshake.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/tags/tag_store.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace qph;
using namespace qph::runtime;

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

void BM_AuditedAnswer(benchmark::State &state)
{
    const char *base = std::getenv("QPH_BENCH_RUN_FOLDER");
    std::string pattern = (std::filesystem::path(base ? base : "/var/tmp") / "qph-audit-XXXXXX").string();
    const std::string folder = mkdtemp(pattern.data());
    {
        auto tags = std::make_shared<TagStore>(std::vector<TagDefinition>{{kBitsZs, TagType::Integer, Variant(Int16(0))}});
        AuditedVariableAccess access(std::make_shared<PanelVariableAccess>(tags),
                                     std::make_shared<AuditTrail>(folder + "/audit.log"));
        for (auto _ : state) {
            Variant value(Int16(8)), result;
            access.WriteVariable(kBitsZs, value, result);
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AuditedAnswer)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
