#pragma once
// The buying guide page ("新机推荐"): which product page each tab shows for the channel, and the
// page's loading, loaded and failed states as the embedded browser reports its navigations. The
// page draws what this says; the browser is behind the page.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

enum class ComputerBuyTab { Desktop = 0, Notebook = 1 };

enum class ComputerBuyState { Loading, Loaded, Failed };

inline constexpr std::string_view kComputerBuyLoadingText = "正在联网获取最新热机信息";
inline constexpr std::string_view kComputerBuyFailedText = "网络故障，无法从服务器获取热机信息。";
inline constexpr std::string_view kComputerBuyRetryText = "重新访问";

/// A channel code containing "zur" has pages of its own, and its desktop tab shows phones.
bool IsZurChannel(std::string_view channelCode);

/// The path of a tab's page on the product web host for the channel.
std::string_view ComputerBuyPath(ComputerBuyTab tab, std::string_view channelCode);

/// The caption of a tab's button for the channel.
std::string_view ComputerBuyCaption(ComputerBuyTab tab, std::string_view channelCode);

/// Only web addresses leave for the system browser: a page cannot have the program open a file or
/// start a program through a "new window".
bool OpensInSystemBrowser(std::string_view url);

class ComputerBuyModel {
public:
    /// `siteBase`: "http://host:port" of the product web host.
    ComputerBuyModel(std::string siteBase, std::string channelCode);

    /// What selecting a tab asks of the page: show its loaded browser at once, or navigate it.
    struct Selection {
        ComputerBuyTab tab;
        /// The address to load; nothing when the tab's page is loaded already.
        std::optional<std::string> navigate;
    };
    Selection Select(ComputerBuyTab tab);
    /// "重新访问": the current tab's page again.
    std::string Retry();

    /// Before every navigation of `tab`'s browser.
    void NavigationStarted(ComputerBuyTab tab, std::string address);
    /// The navigation of `tab`'s browser failed.
    void NavigationFailed(ComputerBuyTab tab);
    /// The top-level document of `tab`'s browser completed at `completedAddress`; `location` is the
    /// address the document reports. Loaded only when the two agree (surrounding blanks ignored).
    void DocumentCompleted(ComputerBuyTab tab, std::string_view completedAddress, std::string_view location);

    ComputerBuyState State() const { return m_state; }
    ComputerBuyTab Current() const { return m_current; }
    bool Loaded(ComputerBuyTab tab) const { return m_loaded[Index(tab)]; }
    /// Both tab buttons are usable only once a page has loaded.
    bool TabsEnabled() const { return m_state == ComputerBuyState::Loaded; }
    std::string Address(ComputerBuyTab tab) const;
    const std::string& CurrentAddress() const { return m_currentAddress; }
    const std::string& ChannelCode() const { return m_channelCode; }

private:
    static std::size_t Index(ComputerBuyTab tab) { return static_cast<std::size_t>(tab); }

    std::string m_siteBase;
    std::string m_channelCode;
    ComputerBuyTab m_current = ComputerBuyTab::Notebook;
    ComputerBuyState m_state = ComputerBuyState::Loading;
    std::string m_currentAddress;
    std::array<bool, 2> m_loaded{};
};

}  // namespace tessel
