#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qph {

// What the controls of one host show of their machines: the order and state texts on the
// screen, in the language they are shown in, with the designation of the machine whose values
// they are. Each control's site adds a view of its own screen; the record of an answer asks, at
// the press, what the control of the answered machine shows. Views are asked on the thread that
// shows them (the user-interface thread), where the press is.
class ShownTexts {
public:
    struct Shown {
        std::string designation; // "M1"; empty while the control has read no machine's values
        std::string order;
        std::string state;
        std::string language;
    };
    using View = std::function<Shown()>;

    // A view until the handle goes; the handle may outlive the registry.
    class Handle {
    public:
        Handle() = default;
        Handle(Handle &&other) noexcept;
        Handle &operator=(Handle &&other) noexcept;
        ~Handle();

    private:
        friend class ShownTexts;
        Handle(std::weak_ptr<ShownTexts> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}
        std::weak_ptr<ShownTexts> registry_;
        std::uint64_t id_ = 0;
    };
    [[nodiscard]] static Handle add(const std::shared_ptr<ShownTexts> &registry, View view);

    // What the first control showing `designation`'s values shows; nullopt when none does. A
    // view that fails counts as showing nothing.
    std::optional<Shown> of(const std::string &designation) const;

private:
    void remove(std::uint64_t id);

    mutable std::mutex mutex_;
    std::map<std::uint64_t, View> views_; // in the order they were added
    std::uint64_t nextId_ = 1;
};

} // namespace qph
