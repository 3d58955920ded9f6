#pragma once
// The catalogue of optimisation items: four categories of registry values, each item with the
// systems it applies to, its detection rule, the values it writes to optimise, whether it takes
// effect only after a restart, and the Linux settings that serve the same purpose.
//
// The catalogue is data built for one system (OptiFacts): items whose condition does not hold are
// left out, and values that depend on the machine (the memory item's lock limit) are filled in.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "optimizer/OptiRegistry.h"

namespace tessel {

/// What the catalogue depends on: the Windows-compatible OS profile (major, minor, short name such
/// as "XP", "Vista", "2008", "7", "8") and the total physical memory.
struct OptiFacts {
    int major = 6;
    int minor = 1;
    std::string osName = "7";
    std::uint64_t memoryMegabytes = 0;

    bool PreVista() const { return major <= 5; }
    bool VistaOrLater() const { return major >= 6; }
    bool PreSeven() const { return !(major > 6 || (major == 6 && minor > 0)); }
};

enum class OptiCategory { System, UserInterface, FileSystem, Network };
inline constexpr OptiCategory kOptiCategories[] = {OptiCategory::System, OptiCategory::UserInterface,
                                                   OptiCategory::FileSystem, OptiCategory::Network};
/// The heading of a category ("系统稳定与速度优化", ...).
std::string_view CategoryTitle(OptiCategory category);

/// One test of a detection rule; a missing or unreadable value fails every test but NotDwordIs.
struct OptiCheck {
    enum class Kind {
        DwordIs,              ///< a REG_DWORD equal to `number`
        DwordBelow,           ///< a REG_DWORD below `number`
        StringIs,             ///< a string equal to `text`
        StringNumberIs,       ///< a string that reads as the number `number`
        StringNumberAtLeast,  ///< the string as a number (not a number: 0) at least `number`; missing: 0
        Exists,               ///< the value exists, whatever it holds
    };
    OptiHive hive;
    std::string key;
    std::string name;
    Kind kind;
    std::uint32_t number = 0;
    std::string text;
};

/// One value the optimisation writes. `companion` writes go with the item but are not detected,
/// and their failures are not counted.
struct OptiWrite {
    enum class Kind { Set, Delete };
    OptiHive hive;
    std::string key;
    std::string name;
    Kind kind = Kind::Set;
    OptiValue value;
    bool companion = false;
};

/// A Linux setting with the item's purpose. `target` and `value` by kind:
/// - Sysctl: the path under the sysctl root ("net/ipv4/tcp_sack") and the number written;
/// - UserManagerTimeout: the drop-in's "DefaultTimeoutStopSec" value for the user's service manager;
/// - DesktopSetting: "schema key" ("org.gnome.desktop.interface enable-animations") and the value
///   in GVariant text ("false");
/// - MountReport: the mount point whose options are reported; nothing is written.
struct OptiCounterpart {
    enum class Kind { Sysctl, UserManagerTimeout, DesktopSetting, MountReport };
    Kind kind;
    std::string target;
    std::string value;
};

struct OptiItem {
    OptiItem(std::string itemId, OptiCategory itemCategory, std::string itemTitle, std::vector<OptiCheck> itemChecks,
             std::vector<OptiWrite> optimizedValues)
        : id(std::move(itemId)),
          category(itemCategory),
          title(std::move(itemTitle)),
          checks(std::move(itemChecks)),
          optimize(std::move(optimizedValues)) {}

    std::string id;  ///< stable across versions: the journal's key ("system.5")
    OptiCategory category;
    std::string title;  ///< the text shown; also the item's identity on the page
    /// All must hold for the item to be optimal.
    std::vector<OptiCheck> checks;
    std::vector<OptiWrite> optimize;
    /// Written even when detection found the item optimal.
    bool alwaysWrite = false;
    /// Also optimal when one of its values cannot be written (nothing the user could change).
    bool optimalWhenUnwritable = false;
    /// Takes effect only after the computer (or the session) restarts.
    bool needsReboot = false;
    /// The "设置" status while writing, instead of "正在优化..." / "正在恢复...".
    bool settingStatus = false;
    std::vector<OptiCounterpart> counterparts;
};

/// The memory item's lock limit for M megabytes of physical memory.
std::uint32_t IoPageLockLimit(std::uint64_t megabytes);

/// The items that apply to `facts`, category by category in display order.
std::vector<OptiItem> BuildOptiCatalogue(const OptiFacts& facts);

}  // namespace tessel
