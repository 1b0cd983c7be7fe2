/*
 * Keeps one trail for each pair of project and panel in a state folder and hands it out as a
 * shared object. open() maps the pair to a folder name, looks that up in trails_, and on a miss
 * has load() make or verify the folder and forwardLocked() decide whether its lines also go to the
 * plant store. checkAll() takes the same path for the folders already on disk, with the owner each
 * one records. mutex_ guards trails_, store_ and forwarding_. Forwarding is decided once, when a
 * trail is loaded, so forwardTo() has to come before the first open() or checkAll().
 */
#include "trail_service/server/panel_trails.h"

#include "runtime/files/value_text.h"
#include "runtime/audit/trail_line.h"
#include "trail_service/server/service_log.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::trail_service {

namespace {

std::string errnoText(int error) { return std::strerror(error); }

// The NUL between the two parts keeps different pairs apart: project "ab" with panel "c" and
// project "a" with panel "bc" would otherwise give the same key. The 32 bytes of the digest become
// 64 hex digits, so the result is a plain folder name even when the project holds slashes.
std::string folderId(const std::string &panel, const std::string &project)
{
    const std::string key = project + '\0' + panel;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    ::EVP_Digest(key.data(), key.size(), digest, &size, ::EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string id;
    // The high half of a byte comes first: 0xAF adds "af".
    for (unsigned i = 0; i < size; ++i)
        id += {hex[digest[i] >> 4], hex[digest[i] & 15]};
    return id;
}

// One pread of at most 16384 bytes; a longer file comes back cut there. An empty file gives an
// empty string, not nullopt. `error` tells the caller why nothing came back, and load() depends on
// that to tell a missing file from an unreadable one. O_NONBLOCK keeps the open from hanging on a
// FIFO put in the file's place.
std::optional<std::string> readSmall(const safe_open::Folder &folder, const char *name, int &error)
{
    const safe_open::Opened opened = folder.openBeneath(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    error = opened.error;
    if (!opened.ok())
        return std::nullopt;
    char buffer[16384];
    const ssize_t got = ::pread(opened.fd.get(), buffer, sizeof buffer, 0);
    if (got < 0) {
        error = errno;
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(got));
}

// What an owner file records, in parsed form; ownerText() writes the same three values.
struct Owner {
    uid_t uid;
    std::string panel, project;
};

// Takes the text of ownerText() apart from front to back, each step removing what it has matched.
// load() uses the result just to word a refusal, its decision being a comparison of the whole
// text; checkAll() uses it to learn whose trail a folder is.
std::optional<Owner> parseOwner(std::string_view text)
{
    constexpr std::string_view kUid = "uid ", kPanel = "\npanel ", kProject = "\nproject ";
    if (!text.starts_with(kUid))
        return std::nullopt;
    text.remove_prefix(kUid.size());
    Owner owner{};
    const std::size_t digits = text.find('\n');
    // std::stoul throws when there is no number and when it overflows; either way the text is no
    // owner record.
    try {
        owner.uid = static_cast<uid_t>(std::stoul(std::string(text.substr(0, digits))));
    } catch (...) {
        return std::nullopt;
    }
    text.remove_prefix(digits);
    if (!text.starts_with(kPanel))
        return std::nullopt;
    text.remove_prefix(kPanel.size());
    const auto panel = runtime::takeQuoted(text);
    if (!panel || !text.starts_with(kProject))
        return std::nullopt;
    text.remove_prefix(kProject.size());
    const auto project = runtime::takeQuoted(text);
    if (!project)
        return std::nullopt;
    owner.panel = *panel;
    owner.project = *project;
    return owner;
}

} // namespace

// load() compares this text byte for byte with the file on disk, so any change to the format makes
// the owner files already written stop matching, and their trails are refused.
std::string ownerText(uid_t uid, const std::string &panel, const std::string &project)
{
    return "uid " + std::to_string(uid) + "\npanel " + runtime::quotedText(panel) + "\nproject " +
           runtime::quotedText(project) + "\n";
}

// The result of mkdir is not looked at: an existing folder is the usual case, and a folder that
// could not be made shows up when it is opened.
PanelTrails::PanelTrails(const std::string &state, std::string systemLogSocket)
    : systemLogSocket_(std::move(systemLogSocket))
{
    ::mkdir(state.c_str(), 0750);
    int error = 0;
    const safe_open::Folder folder = safe_open::Folder::open(state, error);
    if (!folder.valid())
        throw std::runtime_error(state + ": the state folder cannot be opened (" + errnoText(error) + ")");
    // The check goes through the open descriptor, so it judges the very folder that is used
    // afterwards, whatever happens to the path. Mode 0750 passes; 0770 is refused for its group
    // write bit.
    struct stat status {};
    if (::fstat(folder.fd(), &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & S_IWOTH) ||
        (status.st_mode & S_IWGRP))
        throw std::runtime_error(state + ": the state folder must belong to the service's account, and no other "
                                         "may write it");
    panels_ = safe_open::Folder::make(folder, "panels", error);
    if (!panels_.valid())
        throw std::runtime_error(state + "/panels: cannot be made (" + errnoText(error) + ")");
}

// Runs with mutex_ held by open(). Returns null with `problem` set on failure; entering the trail
// in trails_ is left to the caller.
std::shared_ptr<PanelTrail> PanelTrails::load(const std::string &id, uid_t uid, const std::string &panel,
                                              const std::string &project, std::string &problem)
{
    int error = 0;
    safe_open::Folder folder = safe_open::Folder::make(panels_, id, error);
    if (!folder.valid()) {
        problem = "the trail's folder cannot be made (" + errnoText(error) + ")";
        return nullptr;
    }
    const std::string bound = ownerText(uid, panel, project);
    std::optional<std::string> owner = readSmall(folder, kOwnerFile, error);
    // Only a missing file lets the caller become the owner. Any other error, such as a denied
    // read, must not bind an existing trail to whoever asks, so it ends in the refusal below.
    if (!owner && error == ENOENT) {
        // With O_EXCL an owner file that appeared since the read makes this fail instead of being
        // overwritten.
        const safe_open::Opened made =
            folder.openBeneath(kOwnerFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, safe_open::BeneathWalk::Kernel, 0640);
        if (!made.ok() || ::write(made.fd.get(), bound.data(), bound.size()) != static_cast<ssize_t>(bound.size()) ||
            ::fsync(made.fd.get()) != 0) {
            problem = "the trail's owner cannot be recorded (" + errnoText(made.ok() ? errno : made.error) + ")";
            return nullptr;
        }
        owner = bound;
    }
    if (!owner) {
        problem = "the trail's owner cannot be read (" + errnoText(error) + ")";
        return nullptr;
    }
    // Two refusals are told apart. If the file says uid 1000 and 1001 asks, the message names
    // 1000; if the uid agrees but the panel or project differs, or the text cannot be parsed, the
    // file is said not to name this panel.
    if (*owner != bound) {
        const auto recorded = parseOwner(*owner);
        problem = recorded && recorded->uid != uid
                      ? "the trail of this panel belongs to the account with uid " + std::to_string(recorded->uid)
                      : "the trail's owner file does not name this panel";
        return nullptr;
    }
    try {
        // The copy names the project as the panel's own copy does, with the panel beside it.
        return std::make_shared<PanelTrail>(std::move(folder), panel, project, uid,
                                            std::make_shared<const runtime::SystemLog>(project, panel, systemLogSocket_));
    } catch (const std::exception &e) {
        problem = e.what();
        return nullptr;
    }
}

// Trails already in trails_ are not visited again; the settings count for those loaded later.
void PanelTrails::forwardTo(StoreSettings settings)
{
    std::lock_guard lock(mutex_);
    store_ = std::move(settings);
}

// Without settings the trail is left as it is and hears nothing. With them it is either given a
// forwarder or told why it has none.
void PanelTrails::forwardLocked(const std::string &id, PanelTrail &trail)
{
    if (!store_)
        return;
    const std::string quoted = runtime::quotedText(trail.panel());
    // A trail is sent under its panel name alone, so two projects with a panel of the same name
    // would share one name in the store. The first one loaded takes the name in forwarding_ and
    // keeps it while this object lives; a later one with another folder name is kept locally.
    const auto named = store_->panels.find(trail.panel());
    std::string why;
    if (named == store_->panels.end())
        why = "the trail service's plant store settings (" + store_->source + ") name no panel " + quoted +
              ": its trail is kept by the service, not sent to the plant store";
    else if (const auto other = forwarding_.find(trail.panel()); other != forwarding_.end() && other->second != id)
        why = "the trail of another project's panel " + quoted +
              " goes to the plant store under this name already: this one is kept, not sent";
    if (!why.empty()) {
        // Logged first, because the next statement moves `why` away.
        serviceLog(LogLevel::Warning, "panel " + quoted + " of project " + runtime::quotedText(trail.project()) + ": " + why);
        trail.notForwarded(std::move(why));
        return;
    }
    forwarding_[trail.panel()] = id;
    plant_store::Forwarder::Settings settings;
    settings.conninfo = named->second;
    settings.panel = trail.panel();
    // The service has no bar: what keeps lines back, and a fork, go to its log as they change.
    settings.changed = [quoted, last = std::make_shared<std::pair<std::string, std::string>>()](
                           const plant_store::ForwarderStatus &status) {
        // The forwarder may report often, so only a changed problem or fork is logged; a new count
        // of waiting lines alone is not. `last` starts as two empty strings, so a first report
        // without trouble stays silent, and "forwarding" is logged once an earlier problem has
        // gone. The shared pointer lets copies of this callback remember the same last state.
        if (status.problem == last->first && status.fork == last->second)
            return;
        *last = {status.problem, status.fork};
        if (!status.fork.empty())
            serviceLog(LogLevel::Error, "plant store, panel " + quoted + ": forwarding stopped: " + status.fork);
        else if (!status.problem.empty())
            serviceLog(LogLevel::Warning, "plant store, panel " + quoted + ": " + std::to_string(status.behind) +
                                              " lines wait: " + status.problem);
        else
            serviceLog(LogLevel::Info, "plant store, panel " + quoted + ": forwarding");
    };
    trail.forward(std::move(settings));
}

// A folder that fails is logged and passed over, so one bad trail does not keep the others from
// being loaded.
void PanelTrails::checkAll()
{
    // Opening "." gives the listing a descriptor and read position of its own: closedir() closes
    // it, while panels_ has to stay open.
    DIR *const listing = ::fdopendir(::openat(panels_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) {
        serviceLog(LogLevel::Error, panels_.path() + ": cannot be listed (" + errnoText(errno) + ")");
        return;
    }
    std::vector<std::string> ids;
    while (const dirent *entry = ::readdir(listing))
        if (entry->d_name[0] != '.')
            ids.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const std::string &id : ids) {
        int error = 0;
        const safe_open::Folder folder = safe_open::Folder::openInside(panels_, id, error);
        const auto text = folder.valid() ? readSmall(folder, kOwnerFile, error) : std::nullopt;
        const auto owner = text ? parseOwner(*text) : std::nullopt;
        // The name is computed again from the recorded panel and project. For a folder copied or
        // renamed, open() would otherwise load or make the folder of the computed name instead of
        // this one.
        if (!owner || folderId(owner->panel, owner->project) != id) {
            serviceLog(LogLevel::Warning, panels_.path() + "/" + id + ": no panel's trail folder; left as it is");
            continue;
        }
        // Opening as the recorded uid makes the owner text match, and counts the trail towards
        // that account's limit.
        const Opened opened = open(owner->uid, owner->panel, owner->project);
        if (!opened.trail)
            serviceLog(LogLevel::Error, panels_.path() + "/" + id + ": " + opened.problem);
    }
}

PanelTrails::Opened PanelTrails::open(uid_t uid, const std::string &panel, const std::string &project)
{
    const std::string id = folderId(panel, project);
    std::shared_ptr<PanelTrail> trail;
    {
        // Held from the lookup to the insertion, so that two threads asking for the same new panel
        // cannot both load it and write to one folder through two objects.
        std::lock_guard lock(mutex_);
        if (const auto known = trails_.find(id); known != trails_.end()) {
            trail = known->second;
            if (trail->owner() != uid || trail->panel() != panel || trail->project() != project)
                return {nullptr,
                        "the trail of this panel belongs to the account with uid " + std::to_string(trail->owner()), {}};
        } else {
            // Counted before load(), since load() already makes a folder. With 256 trails loaded
            // for the account, a request for one more is refused, while those it has can still be
            // opened.
            const auto owned = std::count_if(trails_.begin(), trails_.end(),
                                             [uid](const auto &known) { return known.second->owner() == uid; });
            if (static_cast<std::size_t>(owned) >= kMaxTrailsPerAccount)
                return {nullptr, "the account with uid " + std::to_string(uid) + " has " + std::to_string(owned) +
                                     " panels' trails already, as many as one account may",
                        {}};
            std::string problem;
            trail = load(id, uid, panel, project, problem);
            if (!trail)
                return {nullptr, problem, {}};
            trails_.emplace(id, trail);
            forwardLocked(id, *trail);
        }
    }
    // Done after the lock is released, so that checking one trail does not hold up requests for
    // others; the shared pointer keeps it alive. What this check finds comes first, otherwise what
    // the trail already had on record.
    std::string finding = trail->check();
    return {trail, {}, finding.empty() ? trail->finding() : finding};
}

} // namespace qph::trail_service
