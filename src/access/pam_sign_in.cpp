/*
 * Turns one user name and password into either an operator with Unix groups or a classified
 * refusal. PAM calls back into the conversation function for its prompts, and a single status
 * value is carried through authentication, the account check and the lookup of the settled name,
 * each step running only while the one before succeeded. Groups are then looked up through the
 * system's name services under the settled name, not the typed one.
 */
#include "access/pam_sign_in.h"

#include <cstdlib>
#include <cstring>

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <string.h>
#include <unistd.h>

namespace qph::access {

namespace {

// The password is overwritten in place, so no copy of it outlives the check.
class Wiped {
public:
    explicit Wiped(std::string &secret) : secret_(secret) {}
    ~Wiped()
    {
        ::explicit_bzero(secret_.data(), secret_.size());
        secret_.clear();
    }
    Wiped(const Wiped &) = delete;
    Wiped &operator=(const Wiped &) = delete;

private:
    std::string &secret_;
};

// Borrowed pointers into signIn's arguments and outcome, so they hold only while that call runs.
struct Answers {
    const std::string *user;
    const std::string *password;
    std::vector<std::string> *messages;
};

// PAM asks; a hidden prompt gets the password, a shown one the user; its messages are kept for
// the operator.
int converse(int count, const struct pam_message **messages, struct pam_response **responses, void *data)
{
    const auto *answers = static_cast<const Answers *>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    // Zeroed, so a message that needs no answer keeps a null resp, which the cleanup below tests
    // for. The C allocator is required because PAM releases the replies with free().
    auto *replies = static_cast<pam_response *>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if ((style == PAM_ERROR_MSG || style == PAM_TEXT_INFO) && messages[i]->msg && *messages[i]->msg) {
            // An exception must not unwind through PAM's C frames.
            try {
                answers->messages->emplace_back(messages[i]->msg);
            } catch (...) {
                // A message that cannot be kept is left out; the check goes on.
            }
        }
        const std::string *answer = messages[i]->msg_style == PAM_PROMPT_ECHO_OFF  ? answers->password
                                    : messages[i]->msg_style == PAM_PROMPT_ECHO_ON ? answers->user
                                                                                   : nullptr;
        if (answer && !(replies[i].resp = ::strdup(answer->c_str()))) {
            // Only entries before i can hold a copy: if the user was copied at 0 and the password
            // fails at 1, just entry 0 is wiped and freed. PAM receives no array on this path, so
            // it is released here.
            for (int j = 0; j < i; ++j) {
                if (replies[j].resp) {
                    ::explicit_bzero(replies[j].resp, std::strlen(replies[j].resp));
                    std::free(replies[j].resp);
                }
            }
            std::free(replies);
            return PAM_BUF_ERR;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

void refuse(SignInOutcome &outcome, pam_handle_t *handle, int status)
{
    switch (status) {
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT:
        // Which of the two was wrong is not told, so that the panel reveals no account names.
        outcome.refusal = SignInRefusal::WrongUserOrPassword;
        outcome.problem = "wrong user or password";
        return;
    case PAM_ACCT_EXPIRED:
        outcome.refusal = SignInRefusal::AccountExpired;
        outcome.problem = "account expired";
        return;
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_AUTHTOK_EXPIRED:
        outcome.refusal = SignInRefusal::PasswordMustChange;
        outcome.problem = "password must be changed";
        return;
    case PAM_PERM_DENIED:
        outcome.refusal = SignInRefusal::AccountLocked;
        outcome.problem = "account locked or not permitted";
        return;
    default:
        outcome.refusal = SignInRefusal::Other;
        outcome.problem = std::string("sign-in failed: ") + ::pam_strerror(handle, status);
        return;
    }
}

// The account PAM settled on: a module may map the name typed to another; empty when it has none.
std::string settledUser(pam_handle_t *handle)
{
    const void *item = nullptr;
    if (::pam_get_item(handle, PAM_USER, &item) != PAM_SUCCESS || !item)
        return {};
    return static_cast<const char *>(item);
}

} // namespace

SignInOutcome PamSignIn::signIn(const std::string &user, std::string &password) const
{
    // Declared first and so destroyed last: the password stays readable for PAM's callback through
    // the whole check, and every return wipes it.
    const Wiped wiped(password);
    SignInOutcome outcome;
    if (user.empty()) {
        // The null handle is fine for this status, since only the default case passes the handle
        // on.
        refuse(outcome, nullptr, PAM_AUTH_ERR);
        return outcome;
    }
    Answers answers{&user, &password, &outcome.messages};
    const pam_conv conversation{converse, &answers};
    pam_handle_t *handle = nullptr;
    int status = ::pam_start(service_.c_str(), user.c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS) {
        outcome.refusal = SignInRefusal::Other;
        outcome.problem = "sign-in is not set up: PAM service " + service_ + " cannot be started";
        return outcome;
    }
    status = ::pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // A correct password is not enough: the account may be expired or need a new password, which
    // this call reports.
    if (status == PAM_SUCCESS)
        status = ::pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // Copied out now, because the item belongs to PAM and goes away with pam_end().
    const std::string settled = status == PAM_SUCCESS ? settledUser(handle) : std::string();
    if (status == PAM_SUCCESS && settled.empty())
        status = PAM_USER_UNKNOWN;
    // Both branches come before pam_end(), as the refusal may still need the handle for its error
    // text.
    if (status == PAM_SUCCESS)
        outcome.signedIn = Operator{settled, unixGroups(settled)};
    else
        refuse(outcome, handle, status);
    ::pam_end(handle, status);
    return outcome;
}

std::vector<std::string> unixGroups(const std::string &user)
{
    std::vector<char> buffer(16384);
    passwd account{}, *found = nullptr;
    if (::getpwnam_r(user.c_str(), &account, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    std::vector<gid_t> ids(32);
    int count = static_cast<int>(ids.size());
    // Too small an array gives a negative result. With 40 groups, glibc sets count to 40 and the
    // second call fits; were count left at 32, it would double to 64.
    while (::getgrouplist(user.c_str(), found->pw_gid, ids.data(), &count) < 0) {
        if (count <= static_cast<int>(ids.size()))
            count = static_cast<int>(ids.size()) * 2;
        ids.resize(static_cast<std::size_t>(count));
    }
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        group entry{}, *named = nullptr;
        // A group id without a resolvable name is left out, so the result can be shorter than
        // count.
        if (::getgrgid_r(ids[static_cast<std::size_t>(i)], &entry, buffer.data(), buffer.size(), &named) == 0 && named)
            names.emplace_back(named->gr_name);
    }
    return names;
}

} // namespace qph::access
