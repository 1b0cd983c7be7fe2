#include "services/lade_bild.h"

#include "automation/trap.h"
#include "services/shared_objects.h"

namespace qph {

namespace {
// LadeBild reports nothing: its trap only ever continues silently.
class KeinMelder final : public ErrorSink {
public:
    void ReportError(double, const std::string &, const std::string &, const std::string &) noexcept override {}
};
constexpr const char *Titel = "QuenloParameterHandling";
} // namespace

ObjectRef LadeBild(Site &site, const std::string &DateiName)
{
    KeinMelder keinMelder;
    Trap trap(keinMelder, "", Trap::Mode::Silent);
    ObjectRef bild;
    bool fehler = true;
    // Resolving and loading are one statement: when resolving fails, nothing is loaded.
    trap([&] {
        bild = site.loadPicture(sharedPathResolver(site).ResolvePath(DateiName));
        fehler = false;
    });
    if (fehler)
        trap([&] {
            site.messageBox("Picture '" + sharedPathResolver(site).ResolvePath(DateiName) + "' can not be loaded !", Titel);
        });
    return bild;
}

} // namespace qph
