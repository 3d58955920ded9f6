/*
 * Waits out a start delay, fetches the offer file over HTTP and, when PromotionOfferValid accepts
 * it, posts a message to a window it owns on the loop's thread; that window's handler calls
 * onOffer. Terminate requests the jthread's stop and cancels the transfer, which ends both the
 * wait and the request.
 */
#include "app/TQuillonThread.h"

#include "app/Promotion.h"
#include "base/Log.h"
#include "net/HttpUrl.h"
#include "net/THTTP.h"

namespace tessel {
namespace {

constexpr std::uint32_t kOfferMessage = platform::WM_USER + 0xAC;
constexpr std::chrono::milliseconds kRound{500};
// The offer file is a few hundred bytes; anything much larger is not it.
constexpr std::size_t kMaxOfferSize = 64 * 1024;

}  // namespace

TQuillonThread::TQuillonThread(Context context)
    : m_context(std::move(context)), m_transfer(m_context.clock != nullptr ? *m_context.clock : DefaultClock()) {
    // m_transfer has already been built with the chosen clock; with no clock handed in, the
    // default one is stored too, so Execute can always dereference m_context.clock.
    if (m_context.clock == nullptr) m_context.clock = &DefaultClock();
    // The window exists before the thread starts, so m_window is already set when the worker posts
    // to it.
    m_window = m_context.loop->CreateWindow([this](platform::WindowMessage& message) -> std::int64_t {
        if (message.message == kOfferMessage && m_context.onOffer) m_context.onOffer();
        return 0;
    });
    m_thread = std::jthread([this](std::stop_token stop) { Execute(std::move(stop)); });
}

TQuillonThread::~TQuillonThread() {
    Terminate();
    if (m_thread.joinable()) m_thread.join();
    m_context.loop->DestroyWindow(m_window);
}

void TQuillonThread::Terminate() {
    m_thread.request_stop();
    m_transfer.Cancel();
}

void TQuillonThread::Execute(std::stop_token stop) {
    // Only whole rounds are waited: a delay of 1200 ms gives three rounds (at 0, 500 and 1000 ms
    // waited), 1500 ms in all.
    for (std::chrono::milliseconds waited{0}; waited < m_context.delay; waited += kRound) {
        if (!m_context.clock->WaitFor(kRound, stop) || stop.stop_requested()) {
            m_finished = true;
            return;
        }
    }
    m_requested = true;
    const std::string body = Fetch();
    // A stop during the request reports nothing, not even an invalid verdict.
    if (stop.stop_requested()) {
        m_finished = true;
        return;
    }
    const bool valid = PromotionOfferValid(body);
    TESSEL_TRACE("promotion", "offer " << (valid ? "runs" : "does not run"));
    if (m_context.onChecked) m_context.onChecked(valid);
    if (valid) m_context.loop->PostMessage(m_window, kOfferMessage);
    m_finished = true;
}

std::string TQuillonThread::Fetch() {
    const auto target = ParseHttpUrl(m_context.url);
    if (!target) return {};
    HttpExchange exchange;
    exchange.url = m_context.url;
    exchange.userAgent = std::string(THTTP::kUserAgent);
    exchange.proxy = m_context.options.ProxyFor(*target);
    exchange.timeouts = m_context.options.timeouts;
    exchange.decodeContent = true;
    exchange.certificateAuthorities = m_context.options.certificateAuthorities;
    std::string body;
    int status = 0;
    const HttpTransferResult result = m_transfer.Perform(
        exchange,
        [&status](const HttpResponseHead& head) {
            status = head.status;
            return true;
        },
        [&body](const std::uint8_t* data, std::size_t size) {
            // Returning false from the body sink ends the transfer, which then does not complete,
            // so Fetch returns an empty body.
            if (body.size() + size > kMaxOfferSize) return false;
            body.append(reinterpret_cast<const char*>(data), size);
            return true;
        });
    // An unanswered or refused request counts as an empty file.
    if (result != HttpTransferResult::Completed || status != 200) return {};
    return body;
}

}  // namespace tessel
