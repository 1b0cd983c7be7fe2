#pragma once

// The module state (variables, resolver, reporter, message count) is per thread, so a test that
// needs it fresh runs its body on a thread of its own, as a control on a fresh panel would.
#include <functional>
#include <thread>

namespace qph::test {

inline void onFreshThread(const std::function<void()> &body) { std::thread(body).join(); }

} // namespace qph::test
