#pragma once

#include "runtime/audit/hash_chain.h"

#include <string>
#include <vector>

namespace qph::test {

// A trail file's text: "seq N TIME RECORD" for each (time, record), sealed in a chain.
struct TimedRecord {
    std::string time;
    std::string record;
};
inline std::string sealedTrail(const std::vector<TimedRecord> &records)
{
    std::string previous = runtime::HashChain::kStart;
    std::string text;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string line = "seq " + std::to_string(i + 1) + " " + records[i].time + " " + records[i].record;
        previous = runtime::chainHash(previous, line);
        text += line + " sha256:" + previous + "\n";
    }
    return text;
}

} // namespace qph::test
