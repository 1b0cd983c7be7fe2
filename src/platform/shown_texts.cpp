/*
 * Keeps screen views under rising ids and finds the first that shows a given machine. add returns
 * a Handle that refers to the registry weakly and removes its view when destroyed, so either may
 * go first.
 */
#include "platform/shown_texts.h"

#include <utility>

namespace qph {

ShownTexts::Handle::Handle(Handle &&other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0))
{
}

ShownTexts::Handle &ShownTexts::Handle::operator=(Handle &&other) noexcept
{
    if (this != &other) {
        // Takes over the old registration, whose view is removed when `gone` leaves the block.
        Handle gone(std::move(*this));
        registry_ = std::move(other.registry_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ShownTexts::Handle::~Handle()
{
    if (const auto registry = registry_.lock(); registry && id_ != 0)
        registry->remove(id_);
}

ShownTexts::Handle ShownTexts::add(const std::shared_ptr<ShownTexts> &registry, View view)
{
    if (!registry || !view)
        return {};
    std::lock_guard lock(registry->mutex_);
    const std::uint64_t id = registry->nextId_++;
    registry->views_.emplace(id, std::move(view));
    return Handle(registry, id);
}

void ShownTexts::remove(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    views_.erase(id);
}

std::optional<ShownTexts::Shown> ShownTexts::of(const std::string &designation) const
{
    // Held while the views run, so a view must not add or drop a handle of this registry.
    std::lock_guard lock(mutex_);
    for (const auto &[id, view] : views_) {
        try {
            Shown shown = view();
            if (!shown.designation.empty() && shown.designation == designation)
                return shown;
        } catch (...) {
            // A screen that cannot be read shows nothing for the record; the answer still goes.
        }
    }
    return std::nullopt;
}

} // namespace qph
