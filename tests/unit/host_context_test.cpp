// The outside objects belong to the host a site stands for: a host's controls read its own tags,
// whichever host came first on the thread, and a host's end lets go of what it made.
#include "control/parameter_h.h"
#include "ports/trace/trace_platform.h"
#include "ports/trace/trace_site.h"
#include "server/server.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <vector>

using namespace qph;
using qph::test::onFreshThread;

namespace {

// One host on the recording platform: machine M1 with request word `bitsVS`, and its controls.
class Host {
public:
    explicit Host(Int16 bitsVS) : platform(out, std::nullopt)
    {
        platform.variables["parameter<.maschinenanzahl>"] = Variant(Int16(1));
        platform.variables["parameter<.maschinenbez_1>"] = Variant("M1");
        platform.variables["Ch1.M1_T_rezept<.mM1_mw_ph_bits_vs>"] = Variant(bitsVS);
    }
    ~Host()
    {
        controls_.clear(); // before the sites they use
        sites_.clear();
    }

    // A new control of this host, started for M1.
    ParameterH &startControl()
    {
        sites_.push_back(std::make_unique<trace::TraceSite>(platform));
        controls_.push_back(server::createControl(*sites_.back()));
        ParameterH &control = *controls_.back();
        control.set(Member(dispid::Maschine), Variant(Int16(1)));
        control.set(Member(dispid::Start), Variant::boolean(True));
        return control;
    }
    // Whether the OK key of the n-th control shows.
    bool okKeyShown(std::size_t n) const
    {
        return toBoolean(sites_.at(n)->element("Antwort1")->get(Member("Visible"))) == True;
    }

    std::ostringstream out;
    trace::Platform platform;

private:
    std::vector<std::unique_ptr<trace::TraceSite>> sites_;
    std::vector<std::shared_ptr<ParameterH>> controls_;
};

constexpr Int16 kNoRequest = 0;
constexpr Int16 kConfirm = 8 | 2; // OK asked for, yellow

struct TwoHosts {
    Int16 first, second;
};
const TwoHosts kPairs[] = {{kNoRequest, kConfirm}, {kConfirm, kNoRequest}, {kConfirm, kConfirm}};

TEST(HostContext, aHostAfterAnotherReadsItsOwnTags)
{
    for (const TwoHosts &pair : kPairs) {
        onFreshThread([&] {
            std::optional<Host> a(std::in_place, pair.first);
            a->startControl();
            EXPECT_EQ(a->okKeyShown(0), pair.first == kConfirm);
            a.reset();
            Host b(pair.second);
            b.startControl();
            EXPECT_EQ(b.okKeyShown(0), pair.second == kConfirm) << "first " << pair.first << ", then " << pair.second;
        });
    }
}

TEST(HostContext, twoHostsAtOnceReadTheirOwnTags)
{
    for (const TwoHosts &pair : kPairs) {
        onFreshThread([&] {
            Host a(pair.first), b(pair.second);
            a.startControl();
            b.startControl();
            a.startControl(); // a second control of the first host, after the other host's
            EXPECT_EQ(a.okKeyShown(0), pair.first == kConfirm);
            EXPECT_EQ(a.okKeyShown(1), pair.first == kConfirm);
            EXPECT_EQ(b.okKeyShown(0), pair.second == kConfirm) << pair.first << " beside " << pair.second;
        });
    }
}

TEST(HostContext, theControlsOfOneHostShareItsObjectsAndItsEndReleasesThem)
{
    onFreshThread([] {
        std::weak_ptr<VariableAccess> made;
        {
            Host host(kConfirm);
            host.startControl();
            made = host.platform.hostContext.variableAccess;
            ASSERT_FALSE(made.expired());
            host.startControl();
            EXPECT_EQ(host.platform.hostContext.variableAccess, made.lock()) << "the second control made no other";
        }
        EXPECT_TRUE(made.expired()) << "the host's end releases its variable access";
    });
}

} // namespace
