/*
 * Applies power-saving schemes by changing the processor profile, the backlight brightness and the
 * desktop's idle times, and undoes them later. Every change goes through Remember, which writes
 * the control's original value to the restore note before the new value is set. RestoreWhere puts
 * selected values back, newest first, and rewrites the note; OpenNote replays a note a dead
 * process left behind. Away mode holds a logind inhibitor, powers backlights down, mutes the
 * output and runs a watcher thread on the input devices, stopped through an eventfd. Init must
 * succeed before schemes or away mode are accepted, and Finit (also run by the destructor) undoes
 * everything and removes the note.
 */
#include "PowerSaveEngine.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "DesktopTools.h"
#include "base/Log.h"
#include "platform/MessageLoop.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessList.h"
#include "platform/RuntimeRoot.h"
#include "platform/WindowDirectory.h"

namespace tessel::powersave {
namespace {

// Merely existing is enough for OtherSaverRunning to report another saver; the engine never opens
// it.
constexpr const char* kOtherSaverMutex = "Global\\KestrixPowerSaver";
// Other programs that take over the same controls.
constexpr std::array<std::string_view, 2> kOtherSaverPrograms{"tlp", "auto-cpufreq"};
// Asked over the system bus last, since each bus call may wait up to its timeout.
constexpr std::array<const char*, 2> kOtherSaverUnits{"tlp.service", "auto-cpufreq.service"};
// Posted by AwayWatch to the caller's window when input shows the user is back.
constexpr std::uint32_t kLeaveAwayModeMessage = 0x400 + 0x7B;
// PowerEvent reapplies the scheme only for this message with one of the two resume values below.
constexpr std::uint32_t kPowerBroadcastMessage = 0x218;
constexpr std::uint32_t kResumeSuspend = 7;
constexpr std::uint32_t kResumeAutomatic = 18;
// The controls a scheme changes and the ones away mode changes; each group is restored alone.
const std::vector<std::string> kSchemeKinds{"profile", "platform_profile", "governor",
                                            "epp",     "brightness",       "gsettings"};
// Kept apart from the scheme kinds so leaving away mode does not undo a scheme's changes, and
// stopping a scheme does not undo away mode's.
const std::vector<std::string> kAwayKinds{"bl_power", "mute"};
// A backlight's bl_power value for "powered down" (FB_BLANK_POWERDOWN).
constexpr const char* kBacklightPowerDown = "4";

// Whole-word match only: "power" does not match "power-saver".
bool Contains(const std::vector<std::string>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// The whole text must be an unsigned decimal: nullopt, "", "-1", "12a", a trailing newline or a
// value beyond 32 bits all give nullopt. "120" gives 120.
std::optional<std::uint32_t> ParseCount(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// Compares only the last path component, so "/usr/sbin/tlp" matches while "tlp-stat" does not.
bool IsOtherSaverName(const std::filesystem::path& path) {
    const auto name = path.filename().string();
    return std::find(kOtherSaverPrograms.begin(), kOtherSaverPrograms.end(), name) != kOtherSaverPrograms.end();
}

// The first two arguments of a process: a saver written in a scripting language runs as
// "python3 /usr/bin/auto-cpufreq", so its executable alone does not name it.
std::vector<std::string> LeadingArguments(const std::filesystem::path& procFolder) {
    // cmdline holds NUL-separated arguments; splitting on '\0' and stopping after two reads the
    // interpreter and its script. An unreadable file yields an empty list.
    std::ifstream file(procFolder / "cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; arguments.size() < 2 && std::getline(file, argument, '\0');) {
        arguments.push_back(argument);
    }
    return arguments;
}

}  // namespace

EngineEnvironment EngineEnvironment::FromProcess() {
    EngineEnvironment environment;
    // An empty variable counts as unset, leaving the root at "/".
    if (const char* root = std::getenv("KESTRIX_POWERSAVE_SYSROOT"); root && *root) environment.sysRoot = root;
    // Without a runtime root there is no note path, so OpenNote fails and Init refuses to start.
    if (const auto runtime = platform::RuntimeRoot()) environment.notePath = *runtime / "powersave-restore.note";
    return environment;
}

PowerSaveEngine::PowerSaveEngine(EngineEnvironment environment)
    : m_environment(std::move(environment)), m_sysfs(m_environment.sysRoot) {
    const bool backlight = !m_sysfs.Backlights().empty();
    // In the order ApplySettings uses: stand-by and display-off times at -2 (the user's own values
    // left alone), and lowering brightness at -2 (allowed) only when a backlight exists, else -1.
    m_settings = {-2, backlight ? -2 : -1, 0, 0, -2};
}

PowerSaveEngine::~PowerSaveEngine() {
    Finit();
}

bool PowerSaveEngine::OpenNote() {
    // Opens the note only once; the replay below runs only on the first successful call.
    if (m_note) return true;
    if (!m_environment.notePath) return false;
    m_note = RestoreNote::Open(*m_environment.notePath);
    if (!m_note) return false;
    const auto left = m_note->LeftItems();
    // The newest change is undone first, so the oldest value is the one that stays. A value that
    // cannot be put back now (the bus is not up yet) stays ours and noted, and is tried again.
    for (std::size_t i = left.size(); i-- > 0;) {
        // An item already recorded is not inserted a second time. Inserting at the front while
        // walking backwards keeps the kept items in their original oldest-first order.
        if (!Restore(left[i]) && !Original(left[i].kind, left[i].name)) {
            m_originals.insert(m_originals.begin(), left[i]);
        }
    }
    // Rewritten only when the note held something; if every item was put back, the note is left
    // empty.
    if (!left.empty()) m_note->Write(m_originals);
    return true;
}

bool PowerSaveEngine::PreInit() {
    // The note's result is ignored here; Init tries again and refuses if it still fails.
    OpenNote();
    return !m_sysfs.Backlights().empty();
}

bool PowerSaveEngine::OtherSaverRunning() {
    if (platform::NamedMutex::Exists(kOtherSaverMutex)) return true;
    const auto procRoot = m_environment.sysRoot / "proc";
    if (const auto processes = platform::ListProcesses(procRoot)) {
        for (const auto& process : *processes) {
            // The engine's own process is skipped.
            if (process.pid == ::getpid()) continue;
            if (IsOtherSaverName(process.executable)) return true;
            for (const auto& argument : LeadingArguments(procRoot / std::to_string(process.pid))) {
                if (IsOtherSaverName(argument)) return true;
            }
        }
    }
    // A unit counts when the bus reports it loaded and active; without a bus this is false.
    return std::any_of(kOtherSaverUnits.begin(), kOtherSaverUnits.end(),
                       [this](const char* unit) { return m_bus.UnitActive(unit); });
}

bool PowerSaveEngine::Init() {
    if (m_initialized) return true;
    // Checked before the note is opened, so nothing is restored or recorded while another saver
    // holds the controls.
    if (OtherSaverRunning()) {
        TESSEL_TRACE("powersave", "another power saver runs: not initialised");
        return false;
    }
    if (!OpenNote()) {
        TESSEL_TRACE("powersave", "no restore note can be kept: not initialised");
        return false;
    }
    m_meter.MeasureWatts(m_sysfs, std::chrono::steady_clock::now());
    m_initialized = true;
    return true;
}

void PowerSaveEngine::Finit() {
    LeaveAwayMode();
    // An empty kind list restores every recorded value. Items whose restore fails are forgotten
    // too, and the note is then removed.
    RestoreKinds({});
    if (m_note) {
        m_note->Remove();
        m_note.reset();
    }
    m_initialized = false;
    m_scheme = kSchemeNone;
    m_cooling = false;
}

bool PowerSaveEngine::Start(int scheme) {
    // Schemes outside the known range are refused; kSchemeNone is handled as Stop.
    if (!m_initialized || scheme < kSchemeNone || scheme > kSchemeFullSaving) return false;
    // Checked again on every start, since another saver may have started after Init.
    if (OtherSaverRunning()) return false;
    if (scheme == kSchemeNone) return Stop();
    m_scheme = scheme;
    m_cooling = false;
    if (ApplyScheme()) return true;
    // Nothing could be changed: no scheme is in effect.
    RestoreKinds(kSchemeKinds);
    m_scheme = kSchemeNone;
    return false;
}

bool PowerSaveEngine::Stop() {
    if (!m_initialized) return false;
    RestoreKinds(kSchemeKinds);
    m_scheme = kSchemeNone;
    m_cooling = false;
    return true;
}

bool PowerSaveEngine::SetCooling(int scheme, bool cooling) {
    // Only changes a scheme already in effect, and only to smart cooling or full saving; the
    // scheme may switch between the two.
    if (!m_initialized || m_scheme == kSchemeNone || (scheme != kSchemeSmartCooling && scheme != kSchemeFullSaving)) {
        return false;
    }
    m_scheme = scheme;
    m_cooling = cooling;
    return ApplyScheme();
}

bool PowerSaveEngine::PowerEvent(std::uint32_t message, std::uint32_t wParam) {
    // Any message is accepted once initialised; only a resume with a scheme in effect reapplies
    // it.
    if (!m_initialized) return false;
    // Firmware often resets profiles and brightness on resume.
    if (message == kPowerBroadcastMessage && (wParam == kResumeSuspend || wParam == kResumeAutomatic) &&
        m_scheme != kSchemeNone) {
        ApplyScheme();
    }
    return true;
}

bool PowerSaveEngine::ApplyScheme() {
    // Full saving always means PowerSaver; smart cooling means Balanced until cooling is set, then
    // PowerSaver.
    const Level level = (m_scheme == kSchemeFullSaving || m_cooling) ? Level::PowerSaver : Level::Balanced;
    // All three are applied even when an earlier one changes nothing; the scheme counts as applied
    // if any did.
    const bool processor = ApplyProcessorLevel(level);
    const bool screen = ApplyBrightness();
    const bool idle = ApplyIdleSettings();
    TESSEL_TRACE("powersave", "scheme " << m_scheme << (m_cooling ? " cooling" : "") << ": processor " << processor
                                        << ", screen " << screen << ", idle " << idle);
    return processor || screen || idle;
}

bool PowerSaveEngine::ApplyProcessorLevel(Level level) {
    // Once the profile service answers, the sysfs routes are not tried, even if setting the
    // profile fails.
    if (m_bus.FindPowerProfiles()) {
        const std::string wanted = level == Level::PowerSaver ? "power-saver" : "balanced";
        if (!Contains(m_bus.Profiles(), wanted)) return false;
        // If the active profile cannot be read or noted, the profile is left unchanged.
        if (!Remember("profile", "-", m_bus.ActiveProfile())) return false;
        if (!m_bus.SetActiveProfile(wanted)) return false;
        // Kept so CheckScheme can notice someone else changing the profile.
        m_appliedProfile = wanted;
        return true;
    }
    if (ApplyPlatformProfile(level)) return true;
    return ApplyCpuFrequency(level);
}

bool PowerSaveEngine::ApplyPlatformProfile(Level level) {
    const auto choices = m_sysfs.Words(kPlatformProfileChoices);
    // Both the list of choices and a readable current profile are needed, matching what
    // Capabilities reports.
    if (choices.empty() || !m_sysfs.Read(kPlatformProfile)) return false;
    static const std::vector<std::string> kSaver{"low-power", "quiet", "cool", "balanced"};
    static const std::vector<std::string> kBalanced{"balanced", "quiet", "low-power"};
    // The first choice the firmware offers wins; for saving, "balanced" is the last fallback.
    for (const auto& wanted : level == Level::PowerSaver ? kSaver : kBalanced) {
        if (!Contains(choices, wanted)) continue;
        // Remember returns true when the value is already recorded, so reapplying never overwrites
        // the original.
        if (!Remember("platform_profile", "-", m_sysfs.Read(kPlatformProfile))) return false;
        return m_sysfs.Write(kPlatformProfile, wanted);
    }
    return false;
}

bool PowerSaveEngine::ApplyCpuFrequency(Level level) {
    static const std::vector<std::string> kSaverGovernors{"powersave", "conservative"};
    static const std::vector<std::string> kBalancedGovernors{"schedutil", "ondemand", "conservative", "powersave"};
    const std::string wantedPreference = level == Level::PowerSaver ? "power" : "balance_power";
    bool changed = false;
    for (const auto& policy : m_sysfs.CpuPolicies()) {
        const auto governorFile = PowerSysfs::PolicyFile(policy, "scaling_governor");
        const auto available = m_sysfs.Words(PowerSysfs::PolicyFile(policy, "scaling_available_governors"));
        // The first governor available for this policy is the only one tried: the break follows
        // whether or not its write succeeds.
        for (const auto& wanted : level == Level::PowerSaver ? kSaverGovernors : kBalancedGovernors) {
            if (!Contains(available, wanted)) continue;
            if (Remember("governor", policy, m_sysfs.Read(governorFile)) && m_sysfs.Write(governorFile, wanted)) {
                changed = true;
            }
            break;
        }
        // The preference is refused while the "performance" governor runs, so it follows the governor.
        const auto preferenceFile = PowerSysfs::PolicyFile(policy, "energy_performance_preference");
        const auto preferences =
            m_sysfs.Words(PowerSysfs::PolicyFile(policy, "energy_performance_available_preferences"));
        // The policy counts as changed when either its governor or its preference was written.
        if (m_sysfs.Read(preferenceFile) && Contains(preferences, wantedPreference) &&
            Remember("epp", policy, m_sysfs.Read(preferenceFile)) && m_sysfs.Write(preferenceFile, wantedPreference)) {
            changed = true;
        }
    }
    return changed;
}

bool PowerSaveEngine::ApplyBrightness() {
    // With dimming turned off, any earlier dimming is undone and the screen counts as unchanged.
    if (m_settings.lowerBrightness != -2) {
        RestoreKinds({"brightness"});
        return false;
    }
    // Full saving dims to 60% of what the user had, smart cooling to 80%; never brighter.
    const std::uint32_t percent = m_scheme == kSchemeFullSaving ? 60 : 80;
    bool changed = false;
    for (const auto& device : m_sysfs.Backlights()) {
        const auto current = m_sysfs.Read(PowerSysfs::BacklightFile(device, "brightness"));
        // The percentage is taken from the recorded original, so reapplying does not compound: an
        // original of 1000 gives 600 under full saving every time, not 600 and then 360, and
        // switching to smart cooling gives 800.
        const auto original = ParseCount(Original("brightness", device).value_or(current.value_or("")));
        // A backlight that is off or unreadable is left alone.
        if (!original || *original == 0) continue;
        // Never reaches zero: an original of 1 gives 1 * 60 / 100 = 0, raised to 1.
        const std::uint32_t target = std::max<std::uint32_t>(1, *original * percent / 100);
        // The current value is the original only on the first change; later calls find the earlier
        // record.
        if (!Remember("brightness", device, current)) continue;
        changed = SetBacklight(device, target) || changed;
    }
    return changed;
}

bool PowerSaveEngine::ApplyIdleSettings() {
    struct Wanted {
        IdleKey key;
        // Holds the value's text form, not a number.
        std::optional<std::string> value;  // nothing: the user's own value
    };
    // A negative setting yields nothing, so the key is restored instead. The display delay carries
    // a "uint32 " type prefix, so 300 becomes "uint32 300"; the sleep timeouts are plain numbers.
    const auto seconds = [](std::int32_t value, const char* type) -> std::optional<std::string> {
        if (value < 0) return std::nullopt;
        return std::string(type) + std::to_string(value);
    };
    // A stand-by time of 0 makes the sleep type 'nothing' (never sleep); any positive time gives
    // 'suspend'.
    const auto sleepType = [](std::int32_t value) -> std::optional<std::string> {
        if (value < 0) return std::nullopt;
        return value == 0 ? "'nothing'" : "'suspend'";
    };
    const Wanted wanted[] = {
        {kDisplayIdleDelay, seconds(m_settings.displayOffSeconds, "uint32 ")},
        {kSleepOnMains, seconds(m_settings.standbySeconds, "")},
        {kSleepOnMainsType, sleepType(m_settings.standbySeconds)},
        {kSleepOnBattery, seconds(m_settings.standbySeconds, "")},
        {kSleepOnBatteryType, sleepType(m_settings.standbySeconds)},
    };
    bool changed = false;
    for (const auto& item : wanted) {
        const std::string name = IdleKeyName(item.key);
        if (!item.value) {
            // A key the user keeps is put back to its recorded value and forgotten.
            RestoreWhere(
                [&](const RestoreItem& recorded) { return recorded.kind == "gsettings" && recorded.name == name; });
            continue;
        }
        if (Remember("gsettings", name, DesktopTools::GetIdle(item.key)) &&
            DesktopTools::SetIdle(item.key, *item.value)) {
            changed = true;
        }
    }
    return changed;
}

bool PowerSaveEngine::SetBacklight(const std::string& device, std::uint32_t value) {
    if (m_sysfs.Write(PowerSysfs::BacklightFile(device, "brightness"), std::to_string(value))) return true;
    // An ordinary user may not write sysfs; logind sets the backlight for the user's session.
    const bool permission = errno == EACCES || errno == EPERM;
    // The bus fallback is used only against the real root; under another sysRoot it would change
    // the running machine instead.
    return permission && m_environment.sysRoot == "/" && m_bus.SetBrightness(device, value);
}

bool PowerSaveEngine::Remember(const std::string& kind, const std::string& name,
                               const std::optional<std::string>& current) {
    // An existing record wins, so the note always keeps the value from before the first change.
    if (Original(kind, name)) return true;
    // Without a readable, non-empty current value or an open note the control is not recorded, and
    // callers then leave it unchanged.
    if (!current || current->empty() || !m_note) return false;
    m_originals.push_back({kind, name, *current});
    if (!m_note->Write(m_originals)) {
        // Dropped again, so memory and the note keep the same list.
        m_originals.pop_back();
        return false;
    }
    return true;
}

std::optional<std::string> PowerSaveEngine::Original(const std::string& kind, const std::string& name) const {
    // Linear search; the first record for the kind and name is returned.
    for (const auto& item : m_originals) {
        if (item.kind == kind && item.name == name) return item.value;
    }
    return std::nullopt;
}

bool PowerSaveEngine::Restore(const RestoreItem& item) {
    // An unknown kind is not put back and counts as failed.
    bool restored = false;
    if (item.kind == "profile") {
        restored = m_bus.FindPowerProfiles() && m_bus.SetActiveProfile(item.value);
    } else if (item.kind == "platform_profile") {
        restored = m_sysfs.Write(kPlatformProfile, item.value);
    } else if (item.kind == "governor") {
        restored = m_sysfs.Write(PowerSysfs::PolicyFile(item.name, "scaling_governor"), item.value);
    } else if (item.kind == "epp") {
        restored = m_sysfs.Write(PowerSysfs::PolicyFile(item.name, "energy_performance_preference"), item.value);
    } else if (item.kind == "brightness") {
        const auto value = ParseCount(item.value);
        restored = value && SetBacklight(item.name, *value);
    } else if (item.kind == "bl_power") {
        restored = m_sysfs.Write(PowerSysfs::BacklightFile(item.name, "bl_power"), item.value);
    } else if (item.kind == "gsettings") {
        // Only the idle keys the engine itself changes, whatever a note names.
        const auto key = FindIdleKey(item.name);
        restored = key && DesktopTools::SetIdle(*key, item.value);
    } else if (item.kind == "mute") {
        // Only the two texts EnterAwayMode records are accepted.
        restored = (item.value == "yes" || item.value == "no") && DesktopTools::SetOutputMuted(item.value == "yes");
    }
    TESSEL_TRACE("powersave",
                 "restore " << item.kind << " " << item.name << " = " << item.value << (restored ? "" : " failed"));
    return restored;
}

void PowerSaveEngine::RestoreKinds(const std::vector<std::string>& kinds) {
    RestoreWhere([&](const RestoreItem& item) { return kinds.empty() || Contains(kinds, item.kind); });
}

void PowerSaveEngine::RestoreWhere(const std::function<bool(const RestoreItem&)>& selected) {
    std::vector<RestoreItem> kept;
    std::vector<RestoreItem> restore;
    // Splits the records into those to restore and those to keep, each keeping its order.
    for (auto& item : m_originals) (selected(item) ? restore : kept).push_back(item);
    if (restore.empty()) return;
    // Restored newest first, the reverse of the order the changes were made.
    for (std::size_t i = restore.size(); i-- > 0;) Restore(restore[i]);
    // Restored items are forgotten whether or not their restore succeeded.
    m_originals = std::move(kept);
    if (std::any_of(restore.begin(), restore.end(), [](auto& item) { return item.kind == "profile"; })) {
        // Once the profile is put back, CheckScheme no longer compares against it.
        m_appliedProfile.reset();
    }
    if (m_note) m_note->Write(m_originals);
}

bool PowerSaveEngine::CheckScheme() {
    if (!m_initialized || m_scheme == kSchemeNone) return false;
    // An unreadable active profile compares unequal and reports the scheme as reset.
    if (m_appliedProfile) return m_bus.ActiveProfile() == m_appliedProfile;
    // Without the profile service nothing is compared, and the scheme counts as intact.
    return true;
}

bool PowerSaveEngine::ApplySettings(const PowerSaveState& state) {
    // Only what the engine really does is kept: the wallpaper, the screen saver and the desktop's
    // idle times are not managed here, so they read back as left alone.
    const bool backlight = !m_sysfs.Backlights().empty();
    const bool idle = DesktopTools::IdleSettingsReachable();
    // Idle times are kept only when the desktop's settings are reachable and the value is not
    // negative; otherwise -2, the user's own value.
    const auto idleSeconds = [idle](std::int32_t value) { return idle && value >= 0 ? value : -2; };
    // Dimming stays allowed (-2) only when a backlight exists and the caller asks for -2;
    // otherwise it is off (-1).
    m_settings = {idleSeconds(state.standbySeconds), backlight && state.lowerBrightness == -2 ? -2 : -1, 0, 0,
                  idleSeconds(state.displayOffSeconds)};
    // Only brightness and idle times follow new settings at once; the processor level is left as
    // the scheme set it.
    if (m_initialized && m_scheme != kSchemeNone) {
        ApplyBrightness();
        ApplyIdleSettings();
    }
    return true;
}

bool PowerSaveEngine::ProcessorProfileControl() {
    return m_bus.FindPowerProfiles() || !m_sysfs.Words(kPlatformProfileChoices).empty() ||
           !m_sysfs.CpuPolicies().empty();
}

PowerSaveLevels PowerSaveEngine::Levels(int scheme, bool onMains) {
    // The estimate below uses measured power and whether a battery reports its draw.
    static_cast<void>(onMains);  // the draw is measured, whatever the program believes the source is
    const auto watts = m_meter.MeasureWatts(m_sysfs, std::chrono::steady_clock::now());
    SavingControls controls;
    controls.processorProfile = ProcessorProfileControl();
    controls.backlight = !m_sysfs.Backlights().empty();
    controls.lowerBrightness = m_settings.lowerBrightness == -2;
    const auto estimate = SavingRateModel::Estimate(scheme, false, controls, watts, m_sysfs.BatteryWatts().has_value());
    PowerSaveLevels levels{};
    levels.capabilities = Capabilities();
    levels.measuredWatts = static_cast<float>(estimate.measuredWatts);
    levels.performanceLevel = estimate.performanceLevel;
    levels.consumptionLevel = estimate.consumptionLevel;
    levels.savingRate = static_cast<float>(estimate.kilowattHoursPerSecond);
    return levels;
}

std::uint32_t PowerSaveEngine::Capabilities() {
    std::uint32_t bits = 0;
    if (m_bus.FindPowerProfiles()) bits |= kCapabilityPowerProfiles;
    // Needs both the choices and a readable current profile, as ApplyPlatformProfile does.
    if (!m_sysfs.Words(kPlatformProfileChoices).empty() && m_sysfs.Read(kPlatformProfile)) {
        bits |= kCapabilityPlatformProfile;
    }
    if (!m_sysfs.CpuPolicies().empty()) bits |= kCapabilityCpuFrequency;
    if (!m_sysfs.Backlights().empty()) bits |= kCapabilityBacklight;
    if (!m_sysfs.EnergyCounters().empty() || m_sysfs.BatteryWatts()) bits |= kCapabilityEnergyMeter;
    // May ask the system bus about units, so this call can wait on the bus.
    if (OtherSaverRunning()) bits |= kCapabilityOtherSaver;
    return bits;
}

bool PowerSaveEngine::EnterAwayMode(std::int32_t window) {
    if (!m_initialized) return false;
    // A previous away mode is ended first, so only one inhibitor and one watcher exist at a time.
    LeaveAwayMode();
    m_inhibitor = m_bus.InhibitSleepAndIdle("away mode");
    const auto muted = DesktopTools::OutputMuted();
    // Muting is tried only when the current state can be read; it is recorded as "yes" or "no",
    // the texts Restore accepts.
    const bool mute = muted && Remember("mute", "-", *muted ? "yes" : "no") && DesktopTools::SetOutputMuted(true);
    bool displayOff = false;
    for (const auto& device : m_sysfs.Backlights()) {
        const auto file = PowerSysfs::BacklightFile(device, "bl_power");
        if (Remember("bl_power", device, m_sysfs.Read(file)) && m_sysfs.Write(file, kBacklightPowerDown)) {
            displayOff = true;
        }
    }
    // Away mode is refused only when none of its three parts took effect.
    if (!m_inhibitor && !displayOff && !mute) {
        TESSEL_TRACE("powersave", "away mode: no inhibitor, no display to turn off, no sound to mute");
        return false;
    }
    // Set before the watcher starts, so LeaveAwayMode restores even when no watcher runs.
    m_away = true;
    // The user's return is any input event; the page is told with the message that ends away mode.
    std::vector<platform::UniqueFd> inputs;
    std::error_code error;
    // A missing or unreadable input folder simply leaves no devices to watch.
    for (std::filesystem::directory_iterator it(m_environment.sysRoot / "dev/input", error), end; !error && it != end;
         it.increment(error)) {
        // Only the input devices whose names begin with "event" are opened.
        if (it->path().filename().string().rfind("event", 0) != 0) continue;
        platform::UniqueFd fd(::open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (fd) inputs.push_back(std::move(fd));
    }
    m_awayStop = platform::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Without input devices, the eventfd or a window, away mode stays in effect but nobody is told
    // of the user's return.
    if (!inputs.empty() && m_awayStop && window != 0) {
        m_awayWatcher = std::thread(&PowerSaveEngine::AwayWatch, this, std::move(inputs), window);
    }
    return true;
}

void PowerSaveEngine::AwayWatch(const std::vector<platform::UniqueFd>& inputs, std::int32_t window) {
    std::vector<pollfd> fds;
    // Slot 0 is the stop eventfd; the inputs follow it.
    fds.push_back({m_awayStop.Get(), POLLIN, 0});
    for (const auto& input : inputs) fds.push_back({input.Get(), POLLIN, 0});
    for (;;) {
        // Waits without a timeout; an interrupted wait is retried, and any other error ends the
        // watch without a message.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop request wins over input that arrives at the same time.
        if (fds[0].revents != 0) return;
        // The input is never read: the first device that becomes ready ends the wait.
        if (std::any_of(fds.begin() + 1, fds.end(), [](const pollfd& fd) { return fd.revents != 0; })) break;
    }
    // The message loop and window directory are created on this thread just to post the message;
    // the thread then ends and waits to be joined.
    platform::MessageLoop loop;
    platform::WindowDirectory directory(loop);
    const bool posted = directory.PostMessage(static_cast<platform::WindowHandle>(window), kLeaveAwayModeMessage);
    TESSEL_TRACE("powersave", "user returned; leave-away message " << (posted ? "posted" : "not delivered"));
}

void PowerSaveEngine::StopAwayWatch() {
    if (m_awayWatcher.joinable()) {
        const std::uint64_t one = 1;
        // Writing an 8-byte count to the eventfd wakes the poll so the thread returns and the join
        // cannot block.
        [[maybe_unused]] const auto written = ::write(m_awayStop.Get(), &one, sizeof one);
        m_awayWatcher.join();
    }
    // The eventfd is closed even when no watcher was started.
    m_awayStop.Reset();
}

bool PowerSaveEngine::LeaveAwayMode() {
    if (!m_away) return false;
    // The watcher is stopped first, so no leave message can be posted after away mode has ended.
    StopAwayWatch();
    m_inhibitor.Reset();
    RestoreKinds(kAwayKinds);
    m_away = false;
    return true;
}

}  // namespace tessel::powersave
