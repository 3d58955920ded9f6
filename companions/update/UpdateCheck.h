#pragma once
// One run of the update library: ask the update server for its signed manifest, and when it
// offers a newer version for a program folder of the user's own, download the package with the
// download engine, check its size and SHA-256 and stage it for the next start. Stages are reported
// through the program's notification on the run's own thread.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "update/UpdateManifest.h"

namespace tessel::update {

struct UpdateCheckSettings {
    std::filesystem::path programFolder;
    /// "http://host:port" of the update server.
    std::string serverBase;
    PublicKey key{};
    std::string identity;
    std::string version;
};

class UpdateCheck {
public:
    /// (stage, percent, result).
    using Report = std::function<void(int stage, int percent, int result)>;

    UpdateCheck(UpdateCheckSettings settings, Report report);
    /// Cancels the run and joins it: no report after this returns.
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    void Start();

    /// The manifest text from the server, at most kMaxManifestBytes; nothing on failure.
    static std::optional<std::string> FetchManifest(const std::string& url, const std::atomic<bool>& cancelled);

private:
    void Run();
    bool Download(const std::string& url, const std::filesystem::path& file, std::uint64_t size);

    UpdateCheckSettings m_settings;
    Report m_report;
    std::atomic<bool> m_cancelled{false};
    std::thread m_worker;
};

/// `text` with every byte but the unreserved ones as %XX.
std::string PercentEncode(std::string_view text);

}  // namespace tessel::update
