/*
 * Maps each tab to its product page and caption for the channel, and tracks per tab whether its
 * browser holds a loaded page, with one state for the tab on show. Select asks for a navigation
 * only when the tab is not loaded yet; reports about another tab update its loaded flag but leave
 * the shown state alone. Retry clears the current tab's flag so the next completed document
 * decides again.
 */
#include "benchmark/ComputerBuy.h"

#include <utility>

#include "net/WebServiceAddress.h"

namespace tessel {
namespace {

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    // Example: "  ab " gives first 2 and last 3, so the length 3 − 2 + 1 = 2 covers "ab".
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        // Only the text is lowered, so the prefix must already be in lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool IsZurChannel(std::string_view channelCode) {
    // A plain case-sensitive substring test: "zur" anywhere in the code counts, "ZUR" does not.
    return channelCode.find("zur") != std::string_view::npos;
}

std::string_view ComputerBuyPath(ComputerBuyTab tab, std::string_view channelCode) {
    const bool zur = IsZurChannel(channelCode);
    if (tab == ComputerBuyTab::Desktop) return zur ? "/online/zur_mobile.html" : "/online/desk.php";
    return zur ? "/online/zur_note.html" : "/online/notebook.php";
}

std::string_view ComputerBuyCaption(ComputerBuyTab tab, std::string_view channelCode) {
    if (tab == ComputerBuyTab::Notebook) return "笔记本";
    return IsZurChannel(channelCode) ? "手机" : "台式机";
}

bool OpensInSystemBrowser(std::string_view url) {
    url = Trimmed(url);
    for (std::string_view scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(url, scheme) && url.size() > scheme.size()) return true;
    }
    return false;
}

ComputerBuyModel::ComputerBuyModel(std::string siteBase, std::string channelCode)
    : m_siteBase(std::move(siteBase)), m_channelCode(std::move(channelCode)) {}

std::string ComputerBuyModel::Address(ComputerBuyTab tab) const {
    return WebServiceUrl(m_siteBase, ComputerBuyPath(tab, m_channelCode));
}

ComputerBuyModel::Selection ComputerBuyModel::Select(ComputerBuyTab tab) {
    m_current = tab;
    // A loaded tab is shown as it is, so the state turns Loaded at once, with no navigation to
    // report back.
    if (m_loaded[Index(tab)]) {
        m_state = ComputerBuyState::Loaded;
        return {tab, std::nullopt};
    }
    return {tab, Address(tab)};
}

std::string ComputerBuyModel::Retry() {
    // With the flag cleared, a later Select of this tab navigates again even if this retry never
    // completes.
    m_loaded[Index(m_current)] = false;
    return Address(m_current);
}

void ComputerBuyModel::NavigationStarted(ComputerBuyTab tab, std::string address) {
    // Starts in other tabs are ignored, so the state and the address always describe the tab on
    // show.
    if (tab != m_current) return;
    m_state = ComputerBuyState::Loading;
    m_currentAddress = std::move(address);
}

void ComputerBuyModel::NavigationFailed(ComputerBuyTab tab) {
    // The loaded flag clears for any tab, current or not.
    m_loaded[Index(tab)] = false;
    if (tab == m_current) m_state = ComputerBuyState::Failed;
}

void ComputerBuyModel::DocumentCompleted(ComputerBuyTab tab, std::string_view completedAddress,
                                         std::string_view location) {
    // A blank location never counts as loaded, even when the completed address is blank as well.
    const bool same = !Trimmed(location).empty() && Trimmed(location) == Trimmed(completedAddress);
    m_loaded[Index(tab)] = same;
    if (tab != m_current) return;
    m_state = same ? ComputerBuyState::Loaded : ComputerBuyState::Failed;
}

}  // namespace tessel
