/*
 * Runs one HTTP exchange on the calling thread through a libcurl multi handle that drives a single
 * easy handle, reused from one Perform to the next. Run resets the per-exchange state and builds
 * the header list, Configure sets every option afresh, and Loop pumps curl_multi_perform in rounds
 * of at most 100 ms, checking phase time-outs against the Clock. The libcurl callbacks feed
 * OnHeaderLine, which assembles the head and hands it over at its blank line, and OnBody, which
 * passes body pieces on. Cancel may come from another thread: it sets an atomic flag and wakes the
 * poll.
 */
#include "net/HttpTransfer.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

#include "base/Log.h"
#include "net/HttpSocket.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// How long one round of the transfer loop may sleep: the time-outs are checked this often, so a
// stepped test clock is noticed within this time.
constexpr int kRoundMilliseconds = 100;

// The largest head we accept; libcurl refuses longer header lines on its own.
constexpr std::size_t kMaxHeadSize = std::size_t{256} * 1024;

// curl_global_init must run before any handle is made and must not run concurrently; call_once
// runs it for the first Impl of the process.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The request headers as sent, for the caller to show or keep: the proxy's credentials are a
// secret and are left out.
std::string WithoutProxyCredentials(std::string_view headers) {
    std::string kept;
    while (!headers.empty()) {
        const auto end = headers.find('\n');
        // Each line keeps its '\n', so kept lines stay whole with their CR-LF: "Host:
        // a\r\nProxy-Authorization: Basic x\r\n" leaves "Host: a\r\n". The name is matched
        // case-insensitively.
        const std::string_view line = headers.substr(0, end == std::string_view::npos ? headers.size() : end + 1);
        headers.remove_prefix(line.size());
        constexpr std::string_view kProxyAuthorization = "Proxy-Authorization:";
        if (line.size() >= kProxyAuthorization.size() &&
            HeaderNameEquals(line.substr(0, kProxyAuthorization.size()), kProxyAuthorization)) {
            continue;
        }
        kept.append(line);
    }
    return kept;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

const char* HttpTransferResultName(HttpTransferResult result) {
    switch (result) {
        case HttpTransferResult::Completed:
            return "completed";
        case HttpTransferResult::Stopped:
            return "stopped";
        case HttpTransferResult::Cancelled:
            return "cancelled";
        case HttpTransferResult::TimedOut:
            return "timed out";
        case HttpTransferResult::ConnectFailed:
            return "connect failed";
        case HttpTransferResult::Failed:
            return "failed";
    }
    return "?";
}

std::vector<std::string> HttpResponseHead::Fields(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& field : fields) {
        if (HeaderNameEquals(field.name, name)) values.push_back(field.value);
    }
    return values;
}

// One multi and one easy handle per HttpTransfer. Either may be null when libcurl fails to create
// it, and Run then reports Failed before any use.
struct HttpTransfer::Impl {
    explicit Impl(Clock& clockIn) : clock(clockIn) {
        InitCurlOnce();
        multi = curl_multi_init();
        easy = curl_easy_init();
    }
    ~Impl() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    HttpTransferResult Run(const HttpExchange& exchange);
    void Configure(const HttpExchange& exchange, curl_slist* headers);
    HttpTransferResult Loop(const HttpExchange& exchange);
    std::size_t OnHeaderLine(std::string_view line);
    std::size_t OnBody(const char* data, std::size_t size);

    // libcurl hands back the Impl as its user pointer; size * count is the byte count of the
    // piece.
    static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* self) {
        return static_cast<Impl*>(self)->OnHeaderLine(std::string_view(data, size * count));
    }
    static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* self) {
        return static_cast<Impl*>(self)->OnBody(data, size * count);
    }
    // libcurl calls this once the connection is made (for https, the handshake too), just before
    // the request goes out. It switches Loop from the connect time-out to the send and receive
    // ones.
    static int PrerequestCallback(void* self, char*, char*, int, int) {
        static_cast<Impl*>(self)->connected = true;
        return CURL_PREREQFUNC_OK;
    }
    // Only CURLINFO_HEADER_OUT is kept, and each outgoing head replaces the last one.
    static int DebugCallback(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
        if (type == CURLINFO_HEADER_OUT)
            static_cast<Impl*>(self)->requestHeaders = WithoutProxyCredentials({data, size});
        return 0;
    }

    Clock& clock;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    std::atomic<bool> cancelled{false};

    // State of the running exchange (the calling thread's only).
    const HeadHandler* onHead = nullptr;
    const BodyHandler* onBody = nullptr;
    HttpResponseHead head;
    bool headDelivered = false;
    bool stoppedByHandler = false;
    bool connected = false;
    // Set by every header or body callback and cleared by Loop when it records progress, so a
    // round counts as progress even when the byte counters did not move.
    bool activity = false;
    std::string requestHeaders;
    std::string errorText;
    // libcurl writes its message for a failed transfer here; as a member it lives as long as the
    // easy handle that points at it.
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

std::size_t HttpTransfer::Impl::OnHeaderLine(std::string_view line) {
    activity = true;
    if (headDelivered) return line.size();  // trailers of a chunked body
    std::string_view content = line;
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.remove_suffix(1);

    if (const auto status = ParseStatusLine(content)) {
        // A new reply begins: an interim 1xx reply is followed by the real one.
        head = HttpResponseHead{};
        head.status = *status;
        head.raw.assign(content);
        head.raw += "\r\n";
        return line.size();
    }
    if (content.empty()) {
        if (head.status < 200) return line.size();  // end of an interim reply
        headDelivered = true;
        // onHead points at a std::function; an empty one accepts every head.
        if (*onHead && !(*onHead)(head)) {
            stoppedByHandler = true;
            return 0;
        }
        return line.size();
    }
    // Returning 0 aborts the transfer; with stoppedByHandler unset, Loop reports it as Failed.
    if (head.raw.size() + content.size() > kMaxHeadSize) return 0;
    head.raw.append(content);
    head.raw += "\r\n";
    // A folded line with no field before it, and a line ParseHeaderLine refuses, stay in raw only.
    if ((content.front() == ' ' || content.front() == '\t') && !head.fields.empty()) {
        // A folded line continues the previous value.
        head.fields.back().value += ' ';
        head.fields.back().value += TrimBlanks(content);
    } else if (auto field = ParseHeaderLine(content)) {
        head.fields.push_back(std::move(*field));
    }
    return line.size();
}

std::size_t HttpTransfer::Impl::OnBody(const char* data, std::size_t size) {
    activity = true;
    if (size == 0) return 0;
    // Returning less than size ends the transfer with a write error, which Loop reports as Stopped
    // because the flag is set.
    if (*onBody && !(*onBody)(reinterpret_cast<const std::uint8_t*>(data), size)) {
        stoppedByHandler = true;
        return 0;
    }
    return size;
}

// curl_easy_reset clears the previous exchange's options, so each one is set again here. The
// header list and the POST body are used by pointer, not copied, so both must live until the
// handle is removed.
void HttpTransfer::Impl::Configure(const HttpExchange& exchange, curl_slist* headers) {
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, exchange.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenHttpSocket);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &PrerequestCallback);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (!exchange.userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, exchange.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (exchange.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, exchange.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // An empty encoding list asks for every encoding this libcurl can decode, and the body is
    // decoded before WriteCallback.
    if (exchange.decodeContent) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // An empty proxy keeps libcurl from taking one from the environment on its own.
    curl_easy_setopt(easy, CURLOPT_PROXY, exchange.proxy.url.c_str());
    if (!exchange.proxy.Direct()) {
        // Keeps the proxy's reply to CONNECT out of the header callback, so OnHeaderLine sees only
        // the server's head.
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!exchange.proxy.username.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, exchange.proxy.username.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, exchange.proxy.password.c_str());
        }
    }
    if (!exchange.certificateAuthorities.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, exchange.certificateAuthorities.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    if (exchange.receiveBufferSize != 0) {
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(exchange.receiveBufferSize));
    }
    if (exchange.captureRequestHeaders) {
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &DebugCallback);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    }
}

// All per-exchange state is reset before the early returns, so Head, RequestHeaders and ErrorText
// describe this call even when it ends at once.
HttpTransferResult HttpTransfer::Impl::Run(const HttpExchange& exchange) {
    head = HttpResponseHead{};
    headDelivered = false;
    stoppedByHandler = false;
    connected = false;
    activity = false;
    requestHeaders.clear();
    errorText.clear();
    errorBuffer[0] = '\0';
    if (multi == nullptr || easy == nullptr) {
        errorText = "libcurl could not be initialised";
        return HttpTransferResult::Failed;
    }
    if (cancelled) return HttpTransferResult::Cancelled;

    // curl_slist_append returns the list's first node, which is the same pointer once the list
    // exists. Releasing before reset keeps the deleter from freeing a chain still in use, and an
    // early return frees what was built.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& header : exchange.headers) {
        curl_slist* appended = curl_slist_append(headers.get(), header.c_str());
        if (appended == nullptr) return HttpTransferResult::Failed;
        (void)headers.release();
        headers.reset(appended);
    }
    Configure(exchange, headers.get());
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        errorText = "the transfer could not start";
        return HttpTransferResult::Failed;
    }
    const HttpTransferResult result = Loop(exchange);
    curl_multi_remove_handle(multi, easy);
    TESSEL_TRACE("http", exchange.method << " " << exchange.url << ": " << HttpTransferResultName(result) << " status "
                                         << head.status << (errorText.empty() ? "" : " (") << errorText
                                         << (errorText.empty() ? "" : ")"));
    return result;
}

// Each round checks the cancel flag, performs, reads a finished transfer's result, checks the
// time-out of the current phase and then waits up to kRoundMilliseconds.
HttpTransferResult HttpTransfer::Impl::Loop(const HttpExchange& exchange) {
    const auto start = clock.Now();
    auto lastProgress = start;
    bool wasConnected = false;
    curl_off_t lastSent = -1;
    curl_off_t lastReceived = -1;
    for (;;) {
        if (cancelled) {
            errorText = "cancelled";
            return HttpTransferResult::Cancelled;
        }
        // The time is taken before the round: bytes this round brings count from a moment no later
        // than their arrival, so a clock that moves meanwhile cannot hide a stall that follows them.
        const auto now = clock.Now();
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            errorText = "the transfer loop failed";
            return HttpTransferResult::Failed;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            const CURLcode code = message->data.result;
            // The order matters: a transfer that finished is Completed even after a late Cancel,
            // and a stop by a handler outranks a cancel.
            if (code == CURLE_OK) return HttpTransferResult::Completed;
            if (stoppedByHandler) return HttpTransferResult::Stopped;
            errorText = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
            if (cancelled) return HttpTransferResult::Cancelled;
            switch (code) {
                case CURLE_COULDNT_RESOLVE_HOST:
                case CURLE_COULDNT_RESOLVE_PROXY:
                case CURLE_COULDNT_CONNECT:
                    return HttpTransferResult::ConnectFailed;
                default:
                    return HttpTransferResult::Failed;
            }
        }

        // Until PrerequestCallback the connect time-out counts from the start, and 0 turns it off.
        // With 5000 ms and a start at 0, the first round at 5000 ms or later times out.
        if (!connected) {
            if (exchange.timeouts.connect.count() > 0 && now - start >= exchange.timeouts.connect) {
                errorText = "no connection within the time-out";
                return HttpTransferResult::TimedOut;
            }
        } else {
            curl_off_t sent = 0;
            curl_off_t received = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
            curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
            // Progress is a change of either byte counter, or a callback since the last round. The
            // first connected round also counts, so connect time does not eat into the receive
            // time-out. With 5000 ms and the last bytes at 12000 ms, a round at 17000 ms times
            // out.
            if (!wasConnected || sent != lastSent || received != lastReceived || activity) {
                wasConnected = true;
                lastProgress = now;
                lastSent = sent;
                lastReceived = received;
                activity = false;
            }
            // Sending lasts while no head has arrived and fewer bytes than the body went out; a
            // GET, whose body is empty, is always receiving.
            const bool sending = !headDelivered && static_cast<std::uint64_t>(sent) < exchange.body.size();
            const auto limit = sending ? exchange.timeouts.send : exchange.timeouts.receive;
            if (limit.count() > 0 && now - lastProgress >= limit) {
                errorText = sending ? "the request was not sent within the time-out" : "no reply within the time-out";
                return HttpTransferResult::TimedOut;
            }
        }
        // Returns on socket activity, after kRoundMilliseconds, or at once on curl_multi_wakeup
        // from Cancel.
        curl_multi_poll(multi, nullptr, 0, kRoundMilliseconds, nullptr);
    }
}

HttpTransfer::HttpTransfer(Clock& clock) : m_impl(std::make_unique<Impl>(clock)) {}

HttpTransfer::~HttpTransfer() = default;

// The handlers are held by pointer only during Run and cleared afterwards, so no pointer to them
// outlives the call.
HttpTransferResult HttpTransfer::Perform(const HttpExchange& exchange, const HeadHandler& onHead,
                                         const BodyHandler& onBody) {
    m_impl->onHead = &onHead;
    m_impl->onBody = &onBody;
    const auto result = m_impl->Run(exchange);
    m_impl->onHead = nullptr;
    m_impl->onBody = nullptr;
    return result;
}

void HttpTransfer::Cancel() {
    m_impl->cancelled = true;
    // Waking the poll makes the cancel take effect this round rather than after the rest of its
    // wait.
    if (m_impl->multi != nullptr) curl_multi_wakeup(m_impl->multi);
}

void HttpTransfer::ClearCancel() {
    m_impl->cancelled = false;
}

bool HttpTransfer::CancelRequested() const {
    return m_impl->cancelled;
}

const HttpResponseHead& HttpTransfer::Head() const {
    return m_impl->head;
}

const std::string& HttpTransfer::RequestHeaders() const {
    return m_impl->requestHeaders;
}

std::uint64_t HttpTransfer::WireBytesReceived() const {
    curl_off_t received = 0;
    if (m_impl->easy != nullptr) curl_easy_getinfo(m_impl->easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    return received > 0 ? static_cast<std::uint64_t>(received) : 0;
}

const std::string& HttpTransfer::ErrorText() const {
    return m_impl->errorText;
}

}  // namespace tessel
