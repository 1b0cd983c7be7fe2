/*
 * Checks the path of an error through ReportErrorSink: a reporter is created through the site when
 * the host context holds none, its ErrMessage receives the report, and a success raises the count
 * in ModuleState. If creation or the call fails, a line goes to the site's fallback and the caller
 * sees no error. The fakes count creations and fail on request, and each test runs on a fresh
 * thread so that the module values start from their defaults. Further tests cover the composed
 * message, a Trap feeding the sink, and the shared objects, whose failed creation can be tried
 * again.
 */
#include "automation/trap.h"
#include "platform/module_state.h"
#include "services/report_error.h"
#include "services/shared_objects.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qph {
namespace {

using test::onFreshThread;

// Takes ErrMessage itself and leaves any other member to the base class.
class FakeReporter final : public AutomationObject {
public:
    std::string className() const override { return "ErrorReporter"; }
    Variant call(const Member &member, std::span<Variant> args) override
    {
        if (!member.is("ErrMessage"))
            return AutomationObject::call(member, args);
        // Checked before the arguments are stored, so a failed call leaves no entry in calls.
        if (failing)
            raise(-2147467259, "Unspecified error", "ErrorReporter");
        // Copied, because the span only views arguments that belong to the caller.
        calls.emplace_back(args.begin(), args.end());
        return {};
    }
    bool failing = false;
    std::vector<std::vector<Variant>> calls;
};

// Only what ReportError needs; everything else fails with 5.
class FakeSite final : public Site {
public:
    ObjectRef createElement(const ElementDesign &) override { raise(err::InvalidCall); }
    Surface &surface() override { raise(err::InvalidCall); }
    void messageBox(const std::string &, const std::string &) override { raise(err::InvalidCall); }
    void pumpEvents() override { raise(err::InvalidCall); }
    FileAccess &files() override { raise(err::InvalidCall); }
    ObjectRef loadPicture(const std::string &) override { raise(err::InvalidCall); }
    ScreenMetrics screen() override { raise(err::InvalidCall); }
    std::string moduleFileName() override { raise(err::InvalidCall); }
    HostContext &hostContext() override { return host; }
    std::shared_ptr<VariableAccess> createVariableAccess() override { raise(err::InvalidCall); }
    std::shared_ptr<PathResolver> createPathResolver() override
    {
        ++resolverCreations;
        // The counter was raised just before, so the first creation takes entry 0. With a list
        // that is not empty, there must be an entry for each creation; an empty list yields
        // nullptr every time.
        return resolverResults.empty() ? nullptr : resolverResults[std::size_t(resolverCreations - 1)];
    }

    ObjectRef createErrorReporter() override
    {
        // Counts attempts, including those that failCreations makes fail.
        ++creations;
        if (failCreations > 0) {
            --failCreations;
            raise(err::CantCreateObject);
        }
        lastReporter = std::make_shared<FakeReporter>();
        return lastReporter;
    }
    void fallbackReport(const std::string &line) override { fallback.push_back(line); }

    int creations = 0;
    int resolverCreations = 0;
    std::vector<std::shared_ptr<PathResolver>> resolverResults; // one per creation, nullptr for none
    int failCreations = 0;
    // Replaced at each creation, so after a second one its calls hold only what the newer reporter
    // received.
    std::shared_ptr<FakeReporter> lastReporter;
    HostContext host; // this site is a host of its own
    std::vector<std::string> fallback;
};

TEST(ReportError, FirstReportCreatesTheReporterAndLaterOnesShareIt)
{
    onFreshThread([] {
        FakeSite site;
        ReportErrorSink sink(site);
        sink.ReportError(13, "Type mismatch", "QuenloParameterHandling", "Timer_Timer");
        sink.ReportError(-2147467259, "Unspecified error", "VariableAccess", "Init");

        ModuleState &m = ModuleState::current();
        EXPECT_EQ(site.creations, 1);
        ASSERT_TRUE(site.lastReporter);
        // The reporter is held by the host context, which is why resetting Melder there makes the
        // next report create a new one.
        EXPECT_EQ(site.host.Melder, site.lastReporter);
        EXPECT_EQ(m.MeldungAnzahl, 2);
        ASSERT_EQ(site.lastReporter->calls.size(), 2u);
        // The arguments of ErrMessage in order: the number as a Double, description, source,
        // composed message, and a flag that is True only for the first report to a newly created
        // reporter.
        const std::vector<Variant> first = {Variant(13.0), Variant("Type mismatch"), Variant("QuenloParameterHandling"),
                                            Variant("###U:### ###B:false### ###F:0###Timer_Timer"),
                                            Variant::boolean(True)};
        const std::vector<Variant> second = {Variant(-2147467259.0), Variant("Unspecified error"),
                                             Variant("VariableAccess"), Variant("###U:### ###B:false### ###F:0###Init"),
                                             Variant::boolean(False)};
        EXPECT_TRUE(site.lastReporter->calls[0] == first);
        EXPECT_TRUE(site.lastReporter->calls[1] == second);
        EXPECT_TRUE(site.fallback.empty());
    });
}

TEST(ReportError, MessageCarriesTheModuleValues)
{
    onFreshThread([] {
        // With untouched module values the text between the marks is empty, false and 0; the name
        // passed in comes last.
        EXPECT_EQ(composeReportMessage("Rahmen"), "###U:### ###B:false### ###F:0###Rahmen");
        ModuleState &m = ModuleState::current();
        m.WertU = "Linie 2";
        m.WertB = True;
        m.WertF = -17;
        EXPECT_EQ(composeReportMessage("Rahmen"), "###U:Linie 2### ###B:true### ###F:-17###Rahmen");
        // Only all bits set is True.
        m.WertB = 1;
        // WertB is 1 here, not True (-1), so it shows as false. With an empty name the message
        // ends at the last mark.
        EXPECT_EQ(composeReportMessage(""), "###U:Linie 2### ###B:false### ###F:-17###");
    });
}

TEST(ReportError, CountStopsAt32767WithoutAnErrorReachingTheCaller)
{
    onFreshThread([] {
        FakeSite site;
        ReportErrorSink sink(site);
        // Creates the reporter before the count is set by hand, so all three reports go to the
        // same object.
        sink.ReportError(6, "Overflow", "QuenloParameterHandling", "PosObjekt");
        ModuleState &m = ModuleState::current();
        m.MeldungAnzahl = 32766;
        sink.ReportError(6, "Overflow", "QuenloParameterHandling", "PosObjekt");
        // 32766 + 1 is the largest value of an Int16; one more would overflow, so the next report
        // must leave the count alone.
        EXPECT_EQ(m.MeldungAnzahl, 32767);
        sink.ReportError(6, "Overflow", "QuenloParameterHandling", "PosObjekt");
        EXPECT_EQ(m.MeldungAnzahl, 32767);
        // The report at the limit still reaches the reporter.
        EXPECT_EQ(site.lastReporter->calls.size(), 3u);
        EXPECT_TRUE(site.fallback.empty());
    });
}

TEST(ReportError, FailedCreationGoesToTheFallbackAndTheNextReportCreatesAgain)
{
    onFreshThread([] {
        FakeSite site;
        // Only the first creation fails; the counter then stands at 0 and the second one succeeds.
        site.failCreations = 1;
        ReportErrorSink sink(site);
        sink.ReportError(438, "Object doesn't support this property or method", "QuenloParameterHandling",
                         "Maschine");
        ModuleState &m = ModuleState::current();
        EXPECT_FALSE(site.host.Melder);
        EXPECT_EQ(m.MeldungAnzahl, 0);
        ASSERT_EQ(site.fallback.size(), 1u);
        const std::string &line = site.fallback[0];
        // Only the presence of the procedure, number, description and source is required; their
        // order and the words around them stay open.
        for (const char *part : {"Maschine", "438", "Object doesn't support this property or method", "QuenloParameterHandling"})
            EXPECT_NE(line.find(part), std::string::npos) << part << " missing in " << line;

        sink.ReportError(5, "Invalid procedure call or argument", "QuenloParameterHandling", "Start");
        EXPECT_EQ(site.creations, 2);
        ASSERT_TRUE(site.lastReporter);
        ASSERT_EQ(site.lastReporter->calls.size(), 1u);
        // The report lost to the fallback does not use up the first flag: it goes with the first
        // report the new reporter receives.
        EXPECT_TRUE(site.lastReporter->calls[0][4] == Variant::boolean(True));
        EXPECT_EQ(m.MeldungAnzahl, 1);
    });
}

TEST(ReportError, FailingErrMessageIsNotCountedAndKeepsTheReporter)
{
    onFreshThread([] {
        FakeSite site;
        ReportErrorSink sink(site);
        sink.ReportError(9, "Subscript out of range", "QuenloParameterHandling", "ZeigeLogDaten");
        // The reporter exists already, so this makes the call fail and not the creation.
        site.lastReporter->failing = true;
        sink.ReportError(11, "Division by zero", "QuenloParameterHandling", "ZeigeLogDaten");
        ModuleState &m = ModuleState::current();
        EXPECT_EQ(m.MeldungAnzahl, 1);
        // A failed call does not drop the reporter; otherwise the next report would create another
        // and carry the first flag again.
        EXPECT_EQ(site.host.Melder, site.lastReporter);
        ASSERT_EQ(site.fallback.size(), 1u);
        EXPECT_NE(site.fallback[0].find("Division by zero"), std::string::npos);

        site.lastReporter->failing = false;
        sink.ReportError(11, "Division by zero", "QuenloParameterHandling", "ZeigeLogDaten");
        EXPECT_EQ(site.creations, 1);
        EXPECT_EQ(m.MeldungAnzahl, 2);
        // The failed call was not stored, so back() is the third report; its flag is False because
        // the reporter is still the one that took the first.
        EXPECT_TRUE(site.lastReporter->calls.back()[4] == Variant::boolean(False));
    });
}

TEST(ReportError, ReleasedReporterIsCreatedAgainWithFirstFlag)
{
    onFreshThread([] {
        FakeSite site;
        ReportErrorSink sink(site);
        sink.ReportError(6, "Overflow", "QuenloParameterHandling", "Start");
        site.host.Melder.reset(); // what UserControl_Terminate does
        sink.ReportError(6, "Overflow", "QuenloParameterHandling", "Start");
        EXPECT_EQ(site.creations, 2);
        // The count runs on across the release while the flag starts over, so the flag follows the
        // creation and not the count.
        EXPECT_EQ(ModuleState::current().MeldungAnzahl, 2);
        EXPECT_TRUE(site.lastReporter->calls[0][4] == Variant::boolean(True));
    });
}

TEST(ReportError, FallbackIsOneLine)
{
    onFreshThread([] {
        FakeSite site;
        site.failCreations = 1;
        ReportErrorSink sink(site);
        // Line breaks stand in both the description and the source, so both have to be cleaned for
        // the line to stay whole.
        sink.ReportError(5, "two\r\nlines", "src\n", "Init");
        ASSERT_EQ(site.fallback.size(), 1u);
        EXPECT_EQ(site.fallback[0].find_first_of("\r\n"), std::string::npos);
    });
}

TEST(ReportError, TrapReportsThroughTheSink)
{
    onFreshThread([] {
        FakeSite site;
        ReportErrorSink sink(site);
        // An armed trap catches what the callable raises and passes it to the sink, with the name
        // given here at the end of the message.
        Trap trap(sink, "Rahmen", Trap::Mode::Armed);
        trap([] { raise(err::ObjectNotSet); });
        ASSERT_TRUE(site.lastReporter);
        ASSERT_EQ(site.lastReporter->calls.size(), 1u);
        // raise was given only the number 91; the description and the source were filled in from
        // it.
        const std::vector<Variant> expected = {
            Variant(91.0), Variant("Object variable or With block variable not set"), Variant("QuenloParameterHandling"),
            Variant("###U:### ###B:false### ###F:0###Rahmen"), Variant::boolean(True)};
        EXPECT_TRUE(site.lastReporter->calls[0] == expected);
    });
}

// Only the identity of this object matters to the test below, not the paths it returns.
class SameName final : public PathResolver {
public:
    std::string ResolvePath(const std::string &name) override { return name; }
};

TEST(SharedObjects, FailedCreationIsTriedAgainAndASuccessIsKept)
{
    onFreshThread([] {
        FakeSite site;
        auto resolver = std::make_shared<SameName>();
        // The first creation yields nothing and the second succeeds. A third would read past the
        // list, so the success has to be kept.
        site.resolverResults = {nullptr, resolver};
        try {
            sharedPathResolver(site);
            // FAIL returns from the lambda instead of throwing, so the handler below does not
            // swallow it.
            FAIL() << "a creation that yields nothing must fail";
        } catch (const AutomationError &e) {
            EXPECT_EQ(e.number(), 429);
        }
        // The first of these calls creates again after the failure, the second gets the kept
        // object: two creations in all.
        EXPECT_EQ(&sharedPathResolver(site), resolver.get());
        EXPECT_EQ(&sharedPathResolver(site), resolver.get());
        EXPECT_EQ(site.resolverCreations, 2);
        try {
            sharedVariableAccess(site);
            FAIL() << "the fake site cannot create a VariableAccess";
        } catch (const AutomationError &e) {
            // The error raised by the site arrives with its own number, unlike the 429 for a
            // creation that returns nullptr.
            EXPECT_EQ(e.number(), 5);
        }
        // Nothing is stored after a failure, so a later call is free to try again.
        EXPECT_FALSE(site.host.variableAccess);
    });
}

} // namespace
} // namespace qph
