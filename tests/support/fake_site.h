/*
 * Lets code that needs a Site run in a test with no real platform behind it. A test assigns the
 * std::function members, and the matching override looks at its function on each call, so a
 * behaviour can be swapped midway. Message boxes and fallback reports are appended to vectors in
 * call order for the test to read afterwards. A FakeResolver can be handed out through
 * onCreatePathResolver.
 */
#pragma once

// A Site for unit tests: every service fails with 5 unless a test gives it a behaviour.
#include "automation/runtime_error.h"
#include "platform/site.h"

#include <functional>
#include <string>
#include <vector>

namespace qph::test {

class FakeSite : public Site {
public:
    std::function<ObjectRef(const ElementDesign &)> onCreateElement;
    std::function<ObjectRef(const std::string &)> onLoadPicture;
    std::function<std::shared_ptr<VariableAccess>()> onCreateVariableAccess;
    std::function<std::shared_ptr<PathResolver>()> onCreatePathResolver;
    std::function<ObjectRef()> onCreateErrorReporter;
    std::vector<std::string> messages;  // message box texts
    std::vector<std::string> fallbacks; // fallback report lines
    HostContext host;                   // this site is a host of its own

    ObjectRef createElement(const ElementDesign &design) override
    {
        // With no function set the caller gets an empty ObjectRef and no error, unlike loadPicture
        // and the other create calls, which raise.
        return onCreateElement ? onCreateElement(design) : ObjectRef{};
    }
    Surface &surface() override { raise(err::InvalidCall); }
    void messageBox(const std::string &text, const std::string &) override { messages.push_back(text); }
    void pumpEvents() override {}
    FileAccess &files() override { raise(err::InvalidCall); }
    ObjectRef loadPicture(const std::string &path) override
    {
        // Calling an empty std::function would throw std::bad_function_call, so this check comes
        // first and the caller meets an error from err instead.
        if (!onLoadPicture)
            raise(err::InvalidPicture);
        return onLoadPicture(path);
    }
    ScreenMetrics screen() override { return {}; }
    std::string moduleFileName() override { return "/usr/lib/QuenloParameterHandling.so"; }
    // Hands out the member itself, so changes made through the reference last between calls and
    // show in host.
    HostContext &hostContext() override { return host; }
    std::shared_ptr<VariableAccess> createVariableAccess() override
    {
        if (!onCreateVariableAccess)
            raise(err::CantCreateObject);
        return onCreateVariableAccess();
    }
    std::shared_ptr<PathResolver> createPathResolver() override
    {
        if (!onCreatePathResolver)
            raise(err::CantCreateObject);
        return onCreatePathResolver();
    }
    ObjectRef createErrorReporter() override
    {
        if (!onCreateErrorReporter)
            raise(err::CantCreateObject);
        return onCreateErrorReporter();
    }
    void fallbackReport(const std::string &line) override { fallbacks.push_back(line); }
};

// A resolver driven by a function, so a test can make its n-th call fail.
class FakeResolver : public PathResolver {
public:
    explicit FakeResolver(std::function<std::string(const std::string &)> resolve) : resolve_(std::move(resolve)) {}
    // Nothing is counted here: a test that fails the n-th call keeps the count in its function,
    // whose exceptions pass straight to the caller.
    std::string ResolvePath(const std::string &name) override { return resolve_(name); }

private:
    std::function<std::string(const std::string &)> resolve_;
};

} // namespace qph::test
