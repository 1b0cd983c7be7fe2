/*
 * Runs LadeBild against a fake site in which each test supplies the path resolver and, where a
 * picture should load, the loader. The path goes through the resolver first and then to the
 * loader. When no picture comes back, the path is resolved again for the message, so the outcome
 * is read from the returned reference and from the site's message list.
 */
#include "services/lade_bild.h"

#include "platform/module_state.h"
#include "support/fake_site.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>


namespace qph {
namespace {

using test::onFreshThread;

TEST(LadeBild, MissingPictureShowsTheResolvedPathOnceAndGivesNothing)
{
    onFreshThread([] {
        test::FakeSite site;
        site.onCreatePathResolver = [] {
            return std::make_shared<test::FakeResolver>([](const std::string &n) { return "/project/" + n; });
        };
        EXPECT_EQ(LadeBild(site, "Standard\\OK_1280.gif"), nullptr);
        EXPECT_EQ(LadeBild(site, "Standard\\OK_1280.gif"), nullptr);
        // Two failing calls give two messages: each call shows its own, and an earlier failure is
        // not remembered.
        ASSERT_EQ(site.messages.size(), 2u);
        EXPECT_EQ(site.messages[0], "Picture '/project/Standard\\OK_1280.gif' can not be loaded !");
    });
}

TEST(LadeBild, ReadablePictureShowsNoMessage)
{
    onFreshThread([] {
        test::FakeSite site;
        site.onCreatePathResolver = [] {
            return std::make_shared<test::FakeResolver>([](const std::string &n) { return n; });
        };
        site.onLoadPicture = [](const std::string &path) { return std::make_shared<Picture>(path, 15, 15); };
        ObjectRef picture = LadeBild(site, "a.gif");
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(static_cast<Picture &>(*picture).path(), "a.gif");
        EXPECT_TRUE(site.messages.empty());
    });
}

TEST(LadeBild, FailingSecondResolutionShowsNoMessage)
{
    onFreshThread([] {
        test::FakeSite site;
        int calls = 0;
        site.onCreatePathResolver = [&] {
            return std::make_shared<test::FakeResolver>([&](const std::string &n) {
                // The first resolution passes and the load finds nothing; the second one, made for
                // the message, raises. The caller still gets a null picture and no exception.
                if (++calls == 2)
                    raise(err::Unspecified, "PathResolver");
                return n;
            });
        };
        EXPECT_EQ(LadeBild(site, "missing.gif"), nullptr);
        EXPECT_EQ(calls, 2);
        EXPECT_TRUE(site.messages.empty());
        EXPECT_TRUE(site.fallbacks.empty());
    });
}

} // namespace
} // namespace qph
