// The Site of the recording platform.
#include "ports/trace/trace_site.h"

#include "ports/trace/trace_outside.h"
#include "ports/trace/trace_values.h"

namespace qph::trace {

// Gives one control its outside world on the recording platform: elements, pictures, message boxes
// and helper objects. The element map belongs to this site, while pictures, failure switches and
// the transcript live in the Platform it refers to. Helper objects share one creation path, which
// writes the transcript line before it either raises or builds the object.
ObjectRef TraceSite::createElement(const ElementDesign &design)
{
    auto element = std::make_shared<TraceElement>(platform_, design);
    elements_[element->name()] = element;
    return element;
}

// The pointer is borrowed from the map. Creating another element of the same name replaces the
// entry, and the old element lives on only if something else holds it.
TraceElement *TraceSite::element(const std::string &name) const
{
    const auto it = elements_.find(name);
    return it == elements_.end() ? nullptr : it->second.get();
}

// The title is dropped, so boxes that differ only in their title leave the same line.
void TraceSite::messageBox(const std::string &text, const std::string &) { platform_.print("msgbox " + quote(text)); }

ObjectRef TraceSite::loadPicture(const std::string &path)
{
    const std::string head = "load " + quote(path);
    // No file is opened: the path is looked up among the platform's pictures. The "-> ok" line
    // follows only when attempt returns normally.
    ObjectRef picture = platform_.attempt(head, [&]() -> ObjectRef {
        const auto it = platform_.pictures.find(path);
        if (it == platform_.pictures.end())
            raise(err::InvalidPicture);
        return std::make_shared<Picture>(path, it->second.first, it->second.second);
    });
    platform_.print(head + " -> ok");
    return picture;
}

std::string TraceSite::moduleFileName()
{
    if (platform_.libraryFails)
        raise(err::InvalidCall);
    // The control takes the name without folder and extension.
    return "/usr/lib/qph/" + platform_.library + ".so";
}

namespace {

// Creation of an outside object: its line, or its failure.
template <class Create>
auto created(Platform &platform, const char *className, bool fails, const char *source, Create create)
{
    const std::string line = std::string("create \"") + className + "\"";
    if (fails) {
        platform.print(line + " -> fails " + std::to_string(err::CantCreateObject));
        // The failure line has to be printed first, because raising leaves the function.
        raise(err::CantCreateObject, std::string(standardDescription(err::CantCreateObject)), source);
    }
    platform.print(line);
    return create();
}

} // namespace

std::shared_ptr<VariableAccess> TraceSite::createVariableAccess()
{
    return created(platform_, "VariableAccess", platform_.varAccessFails, "QuenloParameterHandling",
                   [&] { return std::make_shared<TraceVariableAccess>(platform_); });
}

std::shared_ptr<PathResolver> TraceSite::createPathResolver()
{
    // The fixed false means no creation failure is injected here, unlike the other two helper
    // objects, which pass a platform flag.
    return created(platform_, "PathResolver", false, "PathResolver",
                   [&] { return std::make_shared<TracePathResolver>(platform_); });
}

ObjectRef TraceSite::createErrorReporter()
{
    return created(platform_, "ErrorReporter", platform_.reporterFails, "ErrorReporter",
                   [&]() -> ObjectRef { return std::make_shared<TraceErrorReporter>(platform_); });
}

void TraceSite::fallbackReport(const std::string &line) { platform_.print("# fallback " + line); }

} // namespace qph::trace
