#include "access/session.h"

namespace qph::access {

void Session::setObserver(Observer observer)
{
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void Session::signIn(Operator signedIn)
{
    std::lock_guard lock(mutex_);
    // Runs before the new operator is stored, so the observer hears the old sign-out first; with
    // nobody signed in it does nothing.
    signOutLocked("another signs in");
    signedIn_ = std::move(signedIn);
    tellLocked("sign-in", signedIn_->user, {});
}

void Session::signInFailed(const std::string &typed, const std::string &why)
{
    std::lock_guard lock(mutex_);
    tellLocked("sign-in failed", typed, why);
}

void Session::signOut(const std::string &why)
{
    std::lock_guard lock(mutex_);
    signOutLocked(why);
}

void Session::signOutLocked(const std::string &why)
{
    if (!signedIn_)
        return;
    const std::string user = std::move(signedIn_->user);
    signedIn_.reset();
    tellLocked("sign-out", user, why);
}

// A record that cannot be told loses no sign-in: what the observer throws is dropped.
void Session::tellLocked(const char *event, const std::string &user, const std::string &why) const
{
    try {
        if (observer_)
            observer_(event, user, why);
    } catch (...) {
        // Dropped on purpose: the sign-in or sign-out has happened whatever the observer does.
    }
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
    // The pointer aims into signedIn_, so the lock has to last until the call returns.
    return rights_.refusal(action, signedIn_ ? &*signedIn_ : nullptr);
}

} // namespace qph::access
