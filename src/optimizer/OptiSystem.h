#pragma once
// The Linux side of the optimizer: reads and writes the settings that serve an item's purpose
// (OptiCatalogue.h). The optimizer records a setting's value before it first changes it and puts
// that value back on undo, so a setting is read and written as text, and "absent" (no value of
// the user's, a missing drop-in) is a value of its own.
#include <optional>
#include <string>

#include "optimizer/OptiCatalogue.h"

namespace tessel {

class OptiSystem {
public:
    enum class WriteResult {
        Done,
        NoRight,  ///< needs the superuser; the write can be handed to the privileged helper
        Failed,
    };

    virtual ~OptiSystem() = default;
    /// The setting can be read and written here (the sysctl exists, the desktop's schema is
    /// installed); an item whose settings are all unavailable only changes the registry.
    virtual bool Available(const OptiCounterpart& setting) const = 0;
    /// The current value; nothing when it is absent (or unreadable).
    virtual std::optional<std::string> Read(const OptiCounterpart& setting) const = 0;
    /// Writes `value`, or removes the setting when it is nothing.
    virtual WriteResult Write(const OptiCounterpart& setting, const std::optional<std::string>& value) = 0;
    /// What the page shows beside the item: the setting and its current value.
    virtual std::string Describe(const OptiCounterpart& setting) const = 0;
};

/// A system without Linux settings: every item only changes the registry.
class NoOptiSystem : public OptiSystem {
public:
    bool Available(const OptiCounterpart&) const override { return false; }
    std::optional<std::string> Read(const OptiCounterpart&) const override { return std::nullopt; }
    WriteResult Write(const OptiCounterpart&, const std::optional<std::string>&) override {
        return WriteResult::Failed;
    }
    std::string Describe(const OptiCounterpart&) const override { return {}; }
};

}  // namespace tessel
