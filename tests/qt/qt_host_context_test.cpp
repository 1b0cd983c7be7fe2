// Each host's controls read that host's tags, on the Qt port as on the trace port: a site's
// outside objects are those of its HmiServices.
#include "qt_test_support.h"


#include <optional>

namespace qph::qt::test {
namespace {

std::string handshake(const char *member) { return std::string("Ch1.M1_T_rezept<.mM1_mw_ph_") + member + ">"; }

constexpr Int16 kNoRequest = 0;
constexpr Int16 kConfirm = 8 | 2; // OK asked for, yellow

// One host with machine M1 asking `bitsVS`, and a started control on it.
struct Host {
    explicit Host(Int16 bitsVS)
    {
        auto &v = services.variables().values;
        v["parameter<.maschinenanzahl>"] = Variant(Int16(1));
        v["parameter<.maschinenbez_1>"] = Variant("M1");
        v[handshake("bits_vs")] = Variant(bitsVS);
    }
    QtSite &startControl()
    {
        QtSite &site = *sites.emplace_back(std::make_unique<QtSite>(services));
        site.control().set(Member("Maschine"), Variant(Int16(1)));
        site.control().set(Member("Start"), Variant::boolean(True));
        return site;
    }
    static bool okKeyShown(QtSite &site) { return toBoolean(site.element("Antwort1")->get(Member("Visible"))) == True; }

    FakeHmiServices services;
    std::vector<std::unique_ptr<QtSite>> sites; // after the services they use
};

struct TwoHosts {
    Int16 first, second;
};
const TwoHosts kPairs[] = {{kNoRequest, kConfirm}, {kConfirm, kNoRequest}};

class QtHostContext : public ::testing::Test {
protected:
    QtHostContext() { ModuleState::current() = ModuleState{}; }
    ~QtHostContext() override { ModuleState::current() = ModuleState{}; }
};

TEST_F(QtHostContext, aHostAfterAnotherReadsItsOwnTags)
{
    for (const TwoHosts &pair : kPairs) {
        std::optional<Host> a(std::in_place, pair.first);
        EXPECT_EQ(Host::okKeyShown(a->startControl()), pair.first == kConfirm);
        a.reset();
        Host b(pair.second);
        EXPECT_EQ(Host::okKeyShown(b.startControl()), pair.second == kConfirm)
            << pair.first << ", then " << pair.second;
    }
}

TEST_F(QtHostContext, twoHostsAtOnceReadTheirOwnTags)
{
    for (const TwoHosts &pair : kPairs) {
        Host a(pair.first), b(pair.second);
        QtSite &first = a.startControl();
        QtSite &other = b.startControl();
        QtSite &second = a.startControl();
        EXPECT_EQ(Host::okKeyShown(first), pair.first == kConfirm);
        EXPECT_EQ(Host::okKeyShown(second), pair.first == kConfirm);
        EXPECT_EQ(Host::okKeyShown(other), pair.second == kConfirm) << pair.first << " beside " << pair.second;
    }
}

} // namespace
} // namespace qph::qt::test
