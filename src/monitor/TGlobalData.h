#pragma once
// The shared monitor block "BraskGlobalData": the current sensor values, the warning thresholds, the
// tray texts and a few window handles and switches, published so that the companion display
// processes (the desk band and the floating monitor) show them without talking to the service, and
// find the main window to send it commands.
//
// The block is shared between processes without a lock: every field is a naturally aligned integer,
// a byte, a double or a fixed text area written in one piece by one writer, and readers tolerate a
// value that changes between two reads. Within this program every write happens on the GUI thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/GlobalDataLayout.h"
#include "platform/FileMapping.h"
#include "service/HardwareStores.h"

namespace tessel {

/// The command message of the block: to the main window (commands 1–19) and from it to the desk
/// band (23, 27) and the floating monitor (29, 30).
inline constexpr std::uint32_t kBlockCommandMessage = 0x400 + 0x79;
/// Posted to the floating monitor after the values were written.
inline constexpr std::uint32_t kMonitorRefreshMessage = 0x400 + 0x94;

/// Commands the main window receives through kBlockCommandMessage.
enum class BlockCommand : std::uint64_t {
    ShowMainWindow = 1,
    TaskbarSensorChanged = 3,
    OpenProductSite = 4,
    OpenForum = 5,
    ComposeFeedback = 6,
    ToggleTaskbarDisplay = 8,
    Exit = 10,
    OptimizeMemory = 13,
    EnterAwayMode = 14,
    ShowPowerPage = 15,
    ToggleMonitor = 16,
    ToggleMonitorTopmost = 17,
    TaskbarSensorChangedQuietly = 18,
    OpenOptions = 19,
};

/// Commands this program sends to the companions.
inline constexpr std::uint64_t kBandSensorChangedCommand = 23;
inline constexpr std::uint64_t kBandShowBalloonCommand = 27;
inline constexpr std::uint64_t kMonitorCloseCommand = 29;
inline constexpr std::uint64_t kMonitorTopmostCommand = 30;

/// The taskbar sensor names by kind 1–8; empty for 0 and for a kind outside the range (the byte
/// comes from another process).
std::string_view TaskbarSensorName(int kind);

/// Field access over the block's bytes (the mapped view, or a buffer in tests). Out-of-range
/// offsets cannot happen: every offset is a layout constant inside kSize.
class GlobalDataView {
public:
    explicit GlobalDataView(std::span<std::uint8_t> bytes);

    std::int32_t Int(std::size_t offset) const;
    void SetInt(std::size_t offset, std::int32_t value);
    std::uint8_t Byte(std::size_t offset) const;
    void SetByte(std::size_t offset, std::uint8_t value);
    double Double(std::size_t offset) const;
    void SetDouble(std::size_t offset, double value);
    /// A text area of 256 bytes, stored as CP936 with a terminating zero (cut to fit).
    std::string Text(std::size_t offset) const;
    void SetText(std::size_t offset, std::string_view utf8);
    void Zero(std::size_t offset, std::size_t length);

    std::span<std::uint8_t> Bytes() const { return m_bytes; }

private:
    std::span<std::uint8_t> m_bytes;
};

/// The program's side of the block. Created by MapSharedBlock; Init fills the fields it owns;
/// Release (also run by the destructor) leaves the block as a stopped program should.
class TGlobalData final {
public:
    /// Posts a command to a companion window of another process (band, floating monitor).
    using Poster =
        std::function<void(std::int32_t window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)>;

    /// Opens the block when a companion made it, else creates it; nothing when mapping fails (every
    /// writer then skips its writes).
    static std::unique_ptr<TGlobalData> MapSharedBlock(Poster poster);
    /// The same over caller-owned bytes of kSize (tests, benchmarks).
    TGlobalData(std::span<std::uint8_t> bytes, Poster poster);
    ~TGlobalData();
    TGlobalData(const TGlobalData&) = delete;
    TGlobalData& operator=(const TGlobalData&) = delete;

    /// Whether MapSharedBlock opened a block a companion had made (rather than creating it).
    bool OpenedExisting() const { return m_openedExisting; }

    /// Main-window start, right after mapping.
    void InitSharedBlock(std::int32_t mainWindow, std::int32_t icon,
                         const std::array<std::int32_t, GlobalDataLayout::kThresholdCount>& thresholds);
    /// Main-window exit: the window is withdrawn and the sensor fields read "no value".
    void ReleaseSharedBlock();

    // --- Writers of this program ---
    void SetThresholds(const std::array<std::int32_t, GlobalDataLayout::kThresholdCount>& thresholds);
    /// A new sensor snapshot: after a sample every sensor of the block (raw, board and battery
    /// each in its own field) and the loads, after a load update the loads alone; then the floating
    /// monitor is asked to redraw (unless `notify` is false: the caller writes more and asks then).
    void PublishSnapshot(const SensorSnapshot& snapshot, SensorUpdate update, bool notify = true);
    void SetBatteryLevel(std::int32_t percent);
    /// The tray tooltip without its first character, cut to 255 bytes.
    void SetTrayText(std::string_view utf8);
    void SetBatteryTexts(std::string_view powerState, std::string_view chargingTime, std::string_view remainingTime);
    void SetTaskbarSensorKind(int kind);
    void SetMinimizedToTray(bool minimized);
    void SetDataReady();
    void SetEnergySaved(double kilowattHours, double yuan);
    /// Stores a balloon for the desk band and asks it to show it (command 27).
    void ShowBalloonOnBand(std::int32_t icon, std::string_view title, std::string_view text);

    // --- Read from the companions' fields ---
    std::int32_t BandWindow() const;
    std::int32_t MonitorWindow() const;
    bool BandShown() const;
    void SetBandShown(bool shown);
    bool MonitorShown() const;
    bool MonitorTopmost() const;
    /// The taskbar sensor kind a companion chose (0 when the byte holds no valid kind).
    int TaskbarSensorKind() const;

    /// Tells the desk band that the taskbar sensor kind changed (command 23).
    void NotifyBandSensorChanged();
    /// Asks the floating monitor to redraw (after values were written).
    void NotifyMonitor();

    /// The block's fields, checked as every writer checks them first (an empty view without a block).
    GlobalDataView& View() {
        if (!Usable()) m_view = GlobalDataView({});
        return m_view;
    }

private:
    TGlobalData(std::unique_ptr<platform::FileMapping> mapping, bool openedExisting, Poster poster);
    void ResetSensorFields();
    // True when the view may be touched. Another process may shrink or replace the block's file at
    // any time: the file is checked first, and a shrunk or replaced block is mapped again (and
    // filled again as InitSharedBlock left it). Without a block, every access is skipped.
    bool Usable() const;
    void Remap() const;

    // Mapped again by readers too, hence mutable; every access happens on one thread.
    mutable std::unique_ptr<platform::FileMapping> m_mapping;
    mutable GlobalDataView m_view;
    Poster m_poster;
    bool m_openedExisting = false;
    bool m_initialized = false;
    mutable bool m_remapping = false;
    // What InitSharedBlock wrote, for a block that has to be made again.
    std::int32_t m_mainWindow = 0;
    std::int32_t m_icon = 0;
    std::array<std::int32_t, GlobalDataLayout::kThresholdCount> m_thresholds{};
};

}  // namespace tessel
