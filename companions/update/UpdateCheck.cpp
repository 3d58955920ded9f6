/*
 * Runs one update check on a worker thread. Run fetches the manifest with libcurl, verifies its
 * signature and compares versions. If a newer version is offered, it downloads the package through
 * the download engine, checks its size and SHA-256, and stages it. Every stage goes to m_report
 * from the worker thread. m_cancelled is shared with the owning thread: the destructor sets it and
 * joins, and both curl's progress callback and the download loop poll it, so long waits end early.
 */
#include "UpdateCheck.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "net/WebServiceAddress.h"
#include "pdown/PDownEngine.h"
#include "update/StagedUpdate.h"
#include "update/UpdateApi.h"
#include "update/UpdateCrypto.h"

namespace tessel::update {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Collects one transfer's body; tooLong marks an overflow, and cancelled is read by the progress
// callback.
struct Reply {
    std::string body;
    bool tooLong = false;
    const std::atomic<bool>* cancelled = nullptr;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& reply = *static_cast<Reply*>(user);
    const std::size_t length = size * count;
    // Checked before appending, so the body never exceeds the limit; returning 0 makes curl abort
    // the transfer with a write error.
    if (reply.body.size() + length > kMaxManifestBytes) {
        reply.tooLong = true;
        return 0;
    }
    reply.body.append(data, length);
    return length;
}

// Curl calls this repeatedly during the transfer, and a non-zero return aborts it, so cancellation
// need not wait for the 60-second timeout.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Reply*>(user)->cancelled->load() ? 1 : 0;
}

// Engine events of the package download, waited for by the run.
struct DownloadEvents {
    std::mutex mutex;
    std::condition_variable changed;
    // The newest engine event; 0 means none yet. Notify may run on an engine thread, hence the
    // mutex.
    int last = 0;

    static void Notify(int event, int, void* context) {
        auto& self = *static_cast<DownloadEvents*>(context);
        {
            std::lock_guard lock(self.mutex);
            self.last = event;
        }
        self.changed.notify_all();
    }
};

}  // namespace

// For example "1.2 beta" becomes "1.2%20beta"; each byte of a multi-byte UTF-8 character is
// encoded separately.
std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Unsigned, so bytes of 0x80 and above shift to a high nibble of 8 to F rather than a
        // negative value.
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

UpdateCheck::UpdateCheck(UpdateCheckSettings settings, Report report)
    : m_settings(std::move(settings)), m_report(std::move(report)) {}

UpdateCheck::~UpdateCheck() {
    // Set before joining so Run's curl transfer and download loop stop waiting.
    m_cancelled = true;
    if (m_worker.joinable()) m_worker.join();
}

void UpdateCheck::Start() {
    // A finished thread stays joinable until joined, so a second Start never runs the check again.
    if (!m_worker.joinable()) m_worker = std::thread([this] { Run(); });
}

std::optional<std::string> UpdateCheck::FetchManifest(const std::string& url, const std::atomic<bool>& cancelled) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::nullopt;
    Reply reply;
    reply.cancelled = &cancelled;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which a multithreaded program cannot allow.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    // Makes HTTP statuses of 400 and above end as CURLE_HTTP_RETURNED_ERROR, which the 404 case
    // below depends on.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
    // Progress callbacks are off by default; enabling them lets OnProgress see cancellation.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &reply);
    const CURLcode result = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // The service answers 404 while no release is published: nothing newer, not a failure. A
    // manifest is never empty, so the empty text says so.
    if (result == CURLE_HTTP_RETURNED_ERROR && status == 404) return std::string();
    // Timeouts, cancellation, other HTTP errors and oversized bodies all end here as nothing.
    if (result != CURLE_OK || reply.tooLong) return std::nullopt;
    return reply.body;
}

bool UpdateCheck::Download(const std::string& url, const fs::path& file, std::uint64_t size) {
    pdown::PDownEngine engine;
    DownloadEvents events;
    const PDownHandle handle = engine.StartTask(url, file, &DownloadEvents::Notify, &events);
    if (handle == 0) return false;
    int lastPercent = -1;
    int outcome = 0;
    while (outcome == 0) {
        {
            std::unique_lock lock(events.mutex);
            // Waits at most 250 ms, so cancellation and progress are checked at least that often;
            // kPDownRunningAgain is not taken as an outcome.
            events.changed.wait_for(lock, 250ms, [&] { return events.last != 0 && events.last != kPDownRunningAgain; });
            if (events.last != 0 && events.last != kPDownRunningAgain) outcome = events.last;
        }
        // Cancellation leaves the loop with no outcome, so Download returns false.
        if (m_cancelled) break;
        PDownProgressBlock block{};
        if (outcome == 0 && engine.QueryTask(handle, block)) {
            const std::uint64_t done = block.downloadedBytes;
            // The clamp keeps the percentage at 100 or below: 3 MiB of a 4 MiB package gives 75.
            const int percent = static_cast<int>(std::min<std::uint64_t>(done, size) * 100 / size);
            // Reporting only changes limits the download stage to one report per percentage point.
            if (percent != lastPercent) {
                lastPercent = percent;
                m_report(kStageDownload, percent, kResultOk);
            }
        }
    }
    engine.CloseHandle(handle);
    return outcome == kPDownFinished && !m_cancelled;
}

void UpdateCheck::Run() {
    m_report(kStageCheck, 0, kResultOk);
    const std::string query =
        "/update/manifest?version=" + PercentEncode(m_settings.version) + "&cid=" + PercentEncode(m_settings.identity);
    const auto text = FetchManifest(WebServiceUrl(m_settings.serverBase, query), m_cancelled);
    // No report after cancellation, matching the destructor's promise.
    if (m_cancelled) return;
    // The empty text is FetchManifest's answer to a 404.
    if (text && text->empty()) {
        m_report(kStageDone, 100, kResultUpToDate);
        return;
    }
    // A failed fetch and a failed signature check are reported alike.
    const auto manifest = text ? VerifyUpdateManifest(*text, m_settings.key) : std::nullopt;
    if (!manifest) {
        m_report(kStageCheck, 0, kResultFailed);
        return;
    }
    const auto newer = CompareVersions(manifest->version, m_settings.version);
    // Versions that cannot be compared count as up to date, just as an equal or older manifest
    // version does.
    if (!newer || *newer <= 0) {
        m_report(kStageDone, 100, kResultUpToDate);
        return;
    }
    // The package is only downloaded into a program folder that belongs to the user.
    if (!ProgramFolderBelongsToUser(m_settings.programFolder)) {
        m_report(kStageDone, 0, kResultSystemPackage);
        return;
    }

    // Downloads go into a folder of their own; only a checked package reaches the staging place.
    const auto downloads = m_settings.programFolder / kUpdateFolderName / "download";
    std::error_code error;
    fs::create_directories(downloads, error);
    const auto file = downloads / kStagedPackageName;
    // Errors are only stored in error, so a missing leftover or an unremovable folder throws
    // nothing here.
    fs::remove(file, error);
    m_report(kStageDownload, 0, kResultOk);
    const bool downloaded = Download(WebServiceUrl(m_settings.serverBase, manifest->package), file, manifest->size);
    if (m_cancelled) return;
    const auto digest = downloaded ? DigestFile(file) : std::nullopt;
    // Both the byte count and the SHA-256 must match the signed manifest.
    const bool checked = digest && digest->size == manifest->size && digest->sha256 == manifest->sha256;
    if (!checked || !StageUpdate(m_settings.programFolder, *text, file)) {
        // Deleting the folder also removes a partial or mismatched package.
        fs::remove_all(downloads, error);
        m_report(kStageDownload, 0, kResultFailed);
        return;
    }
    fs::remove_all(downloads, error);
    m_report(kStageDone, 100, kResultOk);
}

}  // namespace tessel::update
