#include "access/session.h"

namespace qph::access {

void Session::signIn(Operator signedIn)
{
    std::lock_guard lock(mutex_);
    signedIn_ = std::move(signedIn);
}

void Session::signOut()
{
    std::lock_guard lock(mutex_);
    signedIn_.reset();
}

std::optional<Operator> Session::signedIn() const
{
    std::lock_guard lock(mutex_);
    return signedIn_;
}

std::string Session::operatorName() const
{
    std::lock_guard lock(mutex_);
    return signedIn_ ? signedIn_->user : std::string(kAnyone);
}

std::optional<std::string> Session::refusal(Action action) const
{
    std::lock_guard lock(mutex_);
    return rights_.refusal(action, signedIn_ ? &*signedIn_ : nullptr);
}

} // namespace qph::access
