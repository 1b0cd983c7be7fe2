#include "services/lade_bild.h"

#include "automation/trap.h"
#include "services/shared_objects.h"

namespace qph {

namespace {
// LadeBild reports nothing: its trap only ever continues silently.
class SilentSink final : public ErrorSink {
public:
    void ReportError(double, const std::string &, const std::string &, const std::string &) noexcept override {}
};
constexpr const char *kTitle = "QuenloParameterHandling";
} // namespace

ObjectRef LadeBild(Site &site, const std::string &DateiName)
{
    SilentSink silent;
    Trap trap(silent, "", Trap::Mode::Silent);
    ObjectRef picture;
    bool failed = true;
    // Resolving and loading are one statement: when resolving fails, nothing is loaded.
    trap([&] {
        picture = site.loadPicture(sharedPathResolver(site).ResolvePath(DateiName));
        failed = false;
    });
    if (failed)
        trap([&] {
            site.messageBox("Picture '" + sharedPathResolver(site).ResolvePath(DateiName) + "' can not be loaded !", kTitle);
        });
    return picture;
}

} // namespace qph
