// A PAM module for the sign-in tests, for what pam_matrix cannot make: a name typed that PAM
// maps to another account, accounts that pam_acct_mgmt refuses, a slow check, and messages to
// the operator. It answers for its own users only (password "module-secret") and leaves every
// other to pam_matrix (PAM_IGNORE).
#include <security/pam_modules.h>
#include <security/pam_ext.h>

#include <cstring>
#include <initializer_list>

#include <unistd.h>

namespace {

constexpr const char *kPassword = "module-secret";

const char *userOf(pam_handle_t *pamh)
{
    const char *user = nullptr;
    return pam_get_user(pamh, &user, nullptr) == PAM_SUCCESS && user ? user : "";
}

bool ours(const char *user)
{
    for (const char *known : {"shift-lead", "slow", "expired", "stale", "locked"})
        if (!std::strcmp(user, known))
            return true;
    return false;
}

} // namespace

extern "C" {

PAM_EXTERN int pam_sm_authenticate(pam_handle_t *pamh, int, int, const char **)
{
    const char *user = userOf(pamh);
    if (!ours(user))
        return PAM_IGNORE;
    const char *password = nullptr;
    if (pam_get_authtok(pamh, PAM_AUTHTOK, &password, nullptr) != PAM_SUCCESS || !password)
        return PAM_AUTH_ERR;
    if (!std::strcmp(user, "slow"))
        sleep(2);
    if (std::strcmp(password, kPassword))
        return PAM_AUTH_ERR;
    if (!std::strcmp(user, "shift-lead")) {
        pam_info(pamh, "%s", "Signed in as mara, the shift's lead");
        return pam_set_item(pamh, PAM_USER, "mara");
    }
    return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t *, int, int, const char **)
{
    return PAM_IGNORE;
}

PAM_EXTERN int pam_sm_acct_mgmt(pam_handle_t *pamh, int, int, const char **)
{
    const char *user = userOf(pamh);
    if (!std::strcmp(user, "expired")) {
        pam_error(pamh, "%s", "Your account has expired; please contact your system administrator.");
        return PAM_ACCT_EXPIRED;
    }
    if (!std::strcmp(user, "stale"))
        return PAM_NEW_AUTHTOK_REQD;
    if (!std::strcmp(user, "locked"))
        return PAM_PERM_DENIED;
    return ours(user) ? PAM_SUCCESS : PAM_IGNORE;
}

} // extern "C"
