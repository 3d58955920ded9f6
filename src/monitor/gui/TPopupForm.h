#pragma once
// One pop-up window of the program: a temperature warning (windows 0–3: CPU, graphics, disk,
// board) or the memory-optimisation report (window 4). It slides up into its place at the
// bottom right of the screen, stays on top without taking the focus, refreshes its value while the
// temperature stays high and hides when it drops. Closing it (the close button, "以后不再提示", or
// the report's own 5-second timer) silences its sensor for the run.
#include <cstdint>
#include <functional>
#include <string>

#include <QTimer>
#include <QWidget>

#include "core/NotificationPlanner.h"
#include "platform/MessageLoop.h"

class QLabel;

namespace tessel {

class TLinkLabel;

/// The pop-ups' timers; tests shorten them.
struct PopupTiming {
    int slideTickMilliseconds = 10;
    int memoryHideMilliseconds = 5000;
};

class TPopupForm : public QWidget {
    Q_OBJECT
public:
    using Timing = PopupTiming;

    /// What the window asks of its owner.
    struct Owner {
        /// The sensor's current value and threshold (windows 0–3).
        std::function<std::pair<std::int32_t, std::int32_t>(int window)> reading;
        /// The window closed by the user or its timer: silence its sensor, free its slot.
        std::function<void(TPopupForm& popup)> closed;
        /// The window hid itself after a refresh: free its slot.
        std::function<void(TPopupForm& popup)> dropped;
        /// "启用智能降温".
        std::function<void()> enableSmartCooling;
        /// "[清灰活动专场]人工清灰只要19.9".
        std::function<void()> openCleaningPage;
    };

    TPopupForm(int window, platform::MessageLoop& loop, Owner owner, Timing timing = {});
    ~TPopupForm() override;

    int Window() const { return m_window; }
    /// Receives the refresh message (kPopupRefreshMessage).
    platform::WindowHandle Handle() const { return m_handle; }

    /// Before showing: the slot it stands in, its style (and so its height and picture) and the
    /// message text (shown only by the memory report).
    void SetUp(int slot, PopupStyle style, const std::string& text);
    int Slot() const { return m_slot; }
    PopupStyle Style() const { return m_style; }

    /// Shows the window sliding up to (x, y); the smart-cooling link as given.
    void ShowAt(int x, int y, int osMajorVersion, bool powerSavingOn);
    /// Sets the smart-cooling link for the power-saving state.
    void UpdateSmartCoolingLink(int osMajorVersion, bool powerSavingOn);
    bool SmartCoolingLinkVisible() const;

    /// Refreshes the value line, or hides the window when the value fell below the threshold.
    void RefreshReading();
    /// Hides at once (HideAllPopups): nothing is silenced.
    void HideQuietly();
    /// What the close button, the opt-out link and the report's timer do.
    void CloseByUser();

    bool Sliding() const { return m_slide.isActive(); }
    int TargetTop() const { return m_targetTop; }
    /// One step of the slide (the timer's tick).
    void SlideStep();

    /// The memory report's title follows whether memory was freed (window 4 only).
    void SetMemoryFreed(bool freed) { m_memoryFreed = freed; }
    QString TitleText() const;
    QString ValueText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t WndProc(platform::WindowMessage& message);
    void LayOut();

    int m_window;
    bool m_memoryFreed = true;
    platform::MessageLoop& m_loop;
    Owner m_owner;
    Timing m_timing;
    platform::WindowHandle m_handle = 0;
    int m_slot = -1;
    PopupStyle m_style = PopupStyle::Plain;
    std::string m_text;
    int m_targetTop = 0;
    int m_currentTop = 0;
    QTimer m_slide;
    QTimer m_autoHide;

    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    TLinkLabel* m_close = nullptr;
    QLabel* m_value = nullptr;
    QLabel* m_suggestionHeading = nullptr;
    QLabel* m_suggestion = nullptr;
    QLabel* m_message = nullptr;
    TLinkLabel* m_optOut = nullptr;
    TLinkLabel* m_smartCooling = nullptr;
    TLinkLabel* m_cleaning = nullptr;
};

}  // namespace tessel
