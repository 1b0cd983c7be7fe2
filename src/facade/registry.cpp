/*
 * Offers the internal class registry and library loader to embedders in plain types. Look-ups go
 * to the internal registry, and published() turns what they find into a RegisteredClass whose
 * class id is text. A look-up that finds nothing gives nullopt, a failed load a null pointer, and
 * the optional `error` pointer is handed down for the reason. ServerLibrary holds one loaded
 * module and reduces its result codes to true or false.
 */
#include <QuenloParameterHandling/registry.h>

#include "server/loader.h"
#include "server/registry.h"

#include <utility>

QUENLO_PARAMETER_HANDLING_BEGIN_NAMESPACE

namespace {

std::optional<RegisteredClass> published(const std::optional<qph::server::ClassEntry> &entry)
{
    if (!entry)
        return std::nullopt;
    return RegisteredClass{entry->progId, qph::server::toString(entry->classId), entry->library};
}

} // namespace

struct Registry::Private {
    qph::server::Registry registry;
};

Registry::Registry(const std::string &folder) : d(std::make_unique<Private>(Private{qph::server::Registry(folder)})) {}

std::unique_ptr<Registry> Registry::fromEnvironment(std::string *error)
{
    std::optional<qph::server::Registry> found = qph::server::Registry::fromEnvironment(error);
    if (!found)
        return nullptr;
    // The constructor takes one folder only, so the object is first made for that folder and then
    // given the whole registry found, with the folders it reads afterwards. The folder must be
    // asked for before the move empties `found`.
    std::unique_ptr<Registry> registry(new Registry(found->folder().string()));
    registry->d->registry = std::move(*found);
    return registry;
}

Registry::~Registry() = default;

std::vector<std::string> Registry::folders() const
{
    // The registry's own folder comes first, then the others in the order they are read.
    std::vector<std::string> folders{d->registry.folder().string()};
    for (const auto &folder : d->registry.readAfter())
        folders.push_back(folder.string());
    return folders;
}

std::optional<RegisteredClass> Registry::findByProgId(const std::string &progId, std::string *error) const
{
    return published(d->registry.findByProgId(progId, error));
}

std::optional<RegisteredClass> Registry::findByClassId(const std::string &classId, std::string *error) const
{
    const std::optional<qph::server::Guid> id = qph::server::parseGuid(classId);
    if (!id) {
        // The parser gives no reason, so the text is made here; a caller that passed no `error`
        // gets only nullopt.
        if (error)
            *error = "\"" + classId + "\" is no class id";
        return std::nullopt;
    }
    return published(d->registry.findByClassId(*id, error));
}

std::vector<RegisteredClass> Registry::entries(std::vector<std::string> *refused) const
{
    std::vector<qph::server::RefusedEntry> skipped;
    std::vector<RegisteredClass> classes;
    // Refused entries are collected only if the caller asked for them. published() gets a real
    // entry here, so its result has a value to dereference.
    for (const auto &entry : d->registry.entries(refused ? &skipped : nullptr))
        classes.push_back(*published(entry));
    // Refusals are appended as "file: reason"; what the caller's vector already held stays.
    if (refused)
        for (const auto &entry : skipped)
            refused->push_back(entry.file.string() + ": " + entry.reason);
    return classes;
}

struct ServerLibrary::Private {
    std::shared_ptr<qph::server::ServerModule> module;
};

ServerLibrary::ServerLibrary() : d(std::make_unique<Private>()) {}

std::unique_ptr<ServerLibrary> ServerLibrary::load(const std::string &path, std::string *error)
{
    std::shared_ptr<qph::server::ServerModule> module = qph::server::ServerModule::load(path, error);
    if (!module)
        return nullptr;
    std::unique_ptr<ServerLibrary> library(new ServerLibrary);
    // The methods below use the module without a test, so it is set before the library is handed
    // out.
    library->d->module = std::move(module);
    return library;
}

ServerLibrary::~ServerLibrary() = default;

std::string ServerLibrary::path() const { return d->module->path(); }
// Only the code Ok counts as true; any other code, even one that is not an error, reads as false.
bool ServerLibrary::registerServer() const { return d->module->registerServer() == qph::server::hr::Ok; }
bool ServerLibrary::unregisterServer() const { return d->module->unregisterServer() == qph::server::hr::Ok; }
bool ServerLibrary::canUnloadNow() const { return d->module->canUnloadNow() == qph::server::hr::Ok; }

QUENLO_PARAMETER_HANDLING_END_NAMESPACE
