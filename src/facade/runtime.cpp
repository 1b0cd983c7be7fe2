/*
 * Opens a project folder as a running HMI and gives embedders its tags, languages and texts in
 * standard C++ types. Values to write become variants and go through write(), which turns an
 * exception into false and a message. Reads convert the tag's value back and answer nullopt where
 * that fails. A write observer is wrapped so that it, too, sees names and text instead of
 * variants.
 */
#include "facade/runtime_private.h"

#include <exception>
#include <utility>

QUENLO_PARAMETER_HANDLING_BEGIN_NAMESPACE

namespace {

using qph::Variant;

std::unique_ptr<qph::runtime::HmiRuntime> makeRuntime(const std::string &projectFolder, const Runtime::Options &given)
{
    // Nothing is caught here: what loading the project throws leaves the Runtime constructor.
    qph::runtime::Project project = qph::runtime::Project::load(projectFolder);
    // An empty run folder in the options means that the project's own stays in force.
    if (!given.runFolder.empty())
        project.runFolder = given.runFolder;
    qph::runtime::HmiRuntime::Options options;
    options.reportsToStandardError = given.reportsToStandardError;
    options.systemLogSocket = given.systemLogSocket;
    return std::make_unique<qph::runtime::HmiRuntime>(std::move(project), std::move(options));
}

// A failed write says why, and nothing it throws reaches the embedder.
bool write(qph::runtime::HmiRuntime &hmi, const std::string &name, const Variant &value, std::string *error)
{
    try {
        hmi.tags().write(name, value);
        return true;
    } catch (const std::exception &e) {
        // `error` is written on failure only; after a successful write it still holds what the
        // caller had in it.
        if (error)
            *error = e.what();
        return false;
    }
}

} // namespace

Runtime::Runtime(const std::string &projectFolder) : Runtime(projectFolder, Options{}) {}

Runtime::Runtime(const std::string &projectFolder, const Options &options)
    : d(std::make_unique<Private>(Private{makeRuntime(projectFolder, options)}))
{
}

Runtime::~Runtime() = default;

std::string Runtime::projectName() const { return d->hmi->project().name; }
std::string Runtime::projectFolder() const { return d->hmi->project().folder; }

bool Runtime::writeInteger(const std::string &name, std::int64_t value, std::string *error)
{
    // The tags hold 16- and 32-bit integers; a wider value is the store's to refuse as an overflow.
    if (value >= INT32_MIN && value <= INT32_MAX)
        return write(*d->hmi, name, Variant(qph::Int32(value)), error);
    // 2147483647 still goes as a 32-bit integer, 2147483648 as the double 2147483648.0. Casting it
    // to Int32 instead would change the number before the store could refuse it.
    return write(*d->hmi, name, Variant(double(value)), error);
}

bool Runtime::writeNumber(const std::string &name, double value, std::string *error)
{
    return write(*d->hmi, name, Variant(value), error);
}

bool Runtime::writeBoolean(const std::string &name, bool value, std::string *error)
{
    // True is -1 in the variants' Boolean, not 1, so the C++ bool is mapped and not cast.
    return write(*d->hmi, name, Variant::boolean(value ? qph::True : qph::False), error);
}

bool Runtime::writeText(const std::string &name, const std::string &value, std::string *error)
{
    return write(*d->hmi, name, Variant(value), error);
}

std::optional<std::int64_t> Runtime::readInteger(const std::string &name) const
{
    try {
        // The value is converted, so the tag need not be of an integer type, only hold something
        // toLong accepts.
        return qph::toLong(d->hmi->tags().read(name));
    } catch (const std::exception &) {
        return std::nullopt; // an unknown name or a value that is no number: the caller hears "nothing"
    }
}

std::optional<std::string> Runtime::readText(const std::string &name) const
{
    try {
        return qph::toString(d->hmi->tags().read(name));
    } catch (const std::exception &) {
        return std::nullopt; // an unknown name: the caller hears "nothing"
    }
}

std::string Runtime::language() const { return d->hmi->language(); }
std::vector<std::string> Runtime::languages() const { return d->hmi->languages(); }
bool Runtime::setLanguage(const std::string &language) { return d->hmi->setLanguage(language); }
std::optional<std::string> Runtime::text(const std::string &id) const { return d->hmi->lookupText(id); }

void Runtime::setWriteObserver(std::function<void(const TagWrite &)> observer)
{
    // An empty function has to be passed on as empty. Wrapped in the lambda below it would look
    // like a real observer, and calling it would throw std::bad_function_call at the next write.
    if (!observer) {
        d->hmi->setWriteObserver({});
        return;
    }
    // The lambda owns the embedder's observer, so the caller's copy may go out of scope.
    d->hmi->setWriteObserver([observer = std::move(observer)](const std::string &name, const Variant &value,
                                                              qph::runtime::WriteOutcome outcome) {
        // Every outcome other than Delivered is told as false, without saying which it was.
        observer(TagWrite{name, qph::toString(value), outcome == qph::runtime::WriteOutcome::Delivered});
    });
}

QUENLO_PARAMETER_HANDLING_END_NAMESPACE
