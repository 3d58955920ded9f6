/*
 * Loads tips on a thread of its own. The constructor starts a jthread that calls Run, which reads
 * the data file's text through the companion library, parses it as INI, and fills the shared tip
 * lists and the page's log lines. The tip lists' lock is held for all of Run, so workers that
 * share one TipLists take turns.
 */
#include "app/TAdvThread.h"

#include <sstream>

#include "base/Log.h"
#include "platform/SharedLibrary.h"
#include "settings/TStreamIniFile.h"

namespace tessel {
namespace {

// The file's INI text through the companion library; nothing when it cannot be had.
std::optional<std::string> ReadTipsText(const TAdvThread::Context& context) {
    std::error_code error;
    // A missing data file ends the work here, before the library is loaded.
    if (!std::filesystem::exists(context.dataFile, error)) return std::nullopt;
    const auto library = platform::SharedLibrary::Open(context.libraryFolder / "Kestrix0.dll");
    if (!library) return std::nullopt;
    auto* read = library->Lookup<int(const char*, char**, int*)>("GetMemIniFile");
    auto* release = library->Lookup<void(char*)>("FreeMemIniFile");
    if (read == nullptr || release == nullptr) return std::nullopt;
    char* text = nullptr;
    int length = 0;
    if (read(context.dataFile.c_str(), &text, &length) == 0 || text == nullptr || length < 0) return std::nullopt;
    // The buffer belongs to the library, so it is copied before it goes back to FreeMemIniFile.
    std::string copy(text, static_cast<std::size_t>(length));
    release(text);
    return copy;
}

std::pair<std::string, std::string> SplitKey(const std::string& key) {
    const auto bar = key.find('|');
    if (bar == std::string::npos) return {key, {}};
    return {key.substr(0, bar), key.substr(bar + 1)};
}

void FillTipList(const TStreamIniFile& file, std::string_view section, std::vector<TNote>& list) {
    // A list that already has entries is left as it is, so the first worker to fill it wins; keys
    // without '|' are skipped.
    if (!list.empty()) return;
    for (const auto& key : file.ReadSection(section)) {
        if (key.find('|') == std::string::npos) continue;
        auto [first, second] = SplitKey(key);
        list.push_back(TNote{std::move(first), std::move(second), file.ReadString(section, key, "")});
    }
}

}  // namespace

TAdvThread::TAdvThread(Context context) : m_context(std::move(context)) {
    // m_context is declared before m_thread, so it is already moved in when the worker starts. The
    // jthread is declared last, so on destruction it is joined first, while m_context is still
    // alive.
    m_thread = std::jthread([this] {
        Run(m_context);
        m_finished = true;
    });
}

TAdvThread::~TAdvThread() = default;

void TAdvThread::Run(const Context& context) {
    if (context.tips == nullptr) return;
    std::lock_guard lock(context.tips->lock);
    const auto text = ReadTipsText(context);
    if (!text) {
        TESSEL_TRACE("tips", "no tips from " << context.dataFile);
        return;
    }
    TStreamIniFile file(context.dataFile);
    std::istringstream stream(*text);
    // The file object is loaded from the library's text, not from disk.
    if (!file.LoadFromStream(stream)) return;

    TipLists& tips = *context.tips;
    if (tips.antivirusName.empty()) tips.antivirusName = file.ReadString("AntiVirus", "Name", "");

    const auto keys = file.ReadSection(context.pageName);
    if (!keys.empty() && context.onLog) {
        std::vector<TipsLogNode> nodes;
        for (const auto& key : keys) {
            auto [label, third] = SplitKey(key);
            nodes.push_back(
                TipsLogNode{std::move(label), file.ReadString(context.pageName, key, ""), std::move(third)});
        }
        context.onLog(std::move(nodes));
    }
    FillTipList(file, "HardwareHealth", tips.healthTips);
    FillTipList(file, "UpgradeSuggestion", tips.upgradeSuggestions);
    FillTipList(file, "Note", tips.notes);
}

}  // namespace tessel
