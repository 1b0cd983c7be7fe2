/*
 * Checks a user and password through PAM and, on success, returns the user with the names of their
 * Unix groups. signIn() opens a PAM transaction whose modules call back into converse(), which
 * reads the credentials through the Answers pointer PAM hands along. Authentication comes first
 * and the account check only after it succeeds; a failure of either becomes the operator's text in
 * problemOf(). The caller's password string is emptied on every way out.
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

struct Answers {
    const std::string *user;
    const std::string *password;
};

// PAM asks; a hidden prompt gets the password, a shown one the user, messages need no answer.
int converse(int count, const struct pam_message **messages, struct pam_response **responses, void *data)
{
    const auto *answers = static_cast<const Answers *>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    // PAM takes over this array and its strings and releases them with free(), hence calloc and
    // strdup. The zeroed resp stays null for messages that get no answer.
    auto *replies = static_cast<pam_response *>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const std::string *answer = messages[i]->msg_style == PAM_PROMPT_ECHO_OFF  ? answers->password
                                    : messages[i]->msg_style == PAM_PROMPT_ECHO_ON ? answers->user
                                                                                   : nullptr;
        if (answer && !(replies[i].resp = ::strdup(answer->c_str()))) {
            // On an error PAM takes nothing over, so the replies made so far are wiped and freed
            // here: a failure at i = 2 releases 0 and 1.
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

std::string problemOf(pam_handle_t *handle, int status)
{
    switch (status) {
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
        // Which of the two was wrong is not told, so that the panel reveals no account names.
        return "wrong user or password";
    case PAM_ACCT_EXPIRED: return "the account has expired";
    case PAM_NEW_AUTHTOK_REQD: return "the password has expired; change it first";
    case PAM_PERM_DENIED: return "the account may not sign in here";
    default: return std::string("sign-in failed: ") + ::pam_strerror(handle, status);
    }
}

} // namespace

SignInOutcome PamSignIn::signIn(const std::string &user, std::string &password) const
{
    // Declared first so that it is destroyed last, after PAM has finished reading the password
    // through answers.
    const Wiped wiped(password);
    if (user.empty())
        return {std::nullopt, "wrong user or password"};
    Answers answers{&user, &password};
    const pam_conv conversation{converse, &answers};
    pam_handle_t *handle = nullptr;
    int status = ::pam_start(service_.c_str(), user.c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS)
        return {std::nullopt, "sign-in is not set up: PAM service " + service_ + " cannot be started"};
    status = ::pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS)
        status = ::pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // problemOf() may need the open handle for pam_strerror(), so the outcome is built before
    // pam_end().
    SignInOutcome outcome;
    if (status == PAM_SUCCESS)
        outcome.signedIn = Operator{user, unixGroups(user)};
    else
        outcome.problem = problemOf(handle, status);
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
    // With 40 groups the first call fails and sets count to 40, and the second fits. Should count
    // come back no larger, the room doubles from 32 to 64. On success count is the number of
    // groups stored.
    while (::getgrouplist(user.c_str(), found->pw_gid, ids.data(), &count) < 0) {
        if (count <= static_cast<int>(ids.size()))
            count = static_cast<int>(ids.size()) * 2;
        ids.resize(static_cast<std::size_t>(count));
    }
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        group entry{}, *named = nullptr;
        // This overwrites the account's strings in buffer; only pw_gid was needed, and it has been
        // used. A group that cannot be looked up is left out.
        if (::getgrgid_r(ids[static_cast<std::size_t>(i)], &entry, buffer.data(), buffer.size(), &named) == 0 && named)
            names.emplace_back(named->gr_name);
    }
    return names;
}

} // namespace qph::access
