#include "client/fetch.h"

#include "client/curl_library.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <optional>

namespace client {
namespace {

// The handles below exist only once LoadedCurl() gave the library.
const CurlLibrary& Curl() {
    return *LoadedCurl();
}

struct UrlHandleDeleter {
    void operator()(CURLU* url) const { Curl().url_cleanup(url); }
};
struct EasyHandleDeleter {
    void operator()(CURL* easy) const { Curl().easy_cleanup(easy); }
};
struct MultiHandleDeleter {
    void operator()(CURLM* multi) const { Curl().multi_cleanup(multi); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { Curl().free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (Curl().url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
    const CurlString owned(text);
    return std::string(owned.get());
}

struct UrlParts {
    std::string host;
    std::size_t targetLength = 0;  // path and query as they go on the request line
};

std::optional<UrlParts> SplitUrl(const std::string& text) {
    const std::unique_ptr<CURLU, UrlHandleDeleter> url(Curl().url());
    if (!url || Curl().url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
        return std::nullopt;
    }
    // Checked here, as libcurl reports another scheme just as an answer that
    // is no HTTP.
    const auto scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    const auto host = UrlPart(url.get(), CURLUPART_HOST);
    const auto path = UrlPart(url.get(), CURLUPART_PATH);
    if (scheme != "http" || !host || !path) return std::nullopt;
    const auto query = UrlPart(url.get(), CURLUPART_QUERY);
    return UrlParts{*host, path->size() + (query ? 1 + query->size() : 0)};
}

bool IsLoopbackHost(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

struct Transfer {
    payload::Bytes body;
    std::size_t maxBodyBytes;
    const PeerCheck* acceptPeer;  // null: any server
    curl_socket_t socket = CURL_SOCKET_BAD;
    bool overCap = false;
    bool outOfMemory = false;
};

// Refusing to take bytes makes libcurl end the transfer with a write error.
std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    if (length > transfer.maxBodyBytes - transfer.body.size()) {
        transfer.overCap = true;
        return 0;
    }
    // No exception may cross libcurl's C frames.
    try {
        transfer.body.insert(transfer.body.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        transfer.outOfMemory = true;
        return 0;
    }
    return length;
}

// Notes the socket the request will go over, for CheckPeer.
int NoteSocket(void* context, curl_socket_t socket, curlsocktype) {
    static_cast<Transfer*>(context)->socket = socket;
    return CURL_SOCKOPT_OK;
}

// Connected, nothing sent yet: the last moment to turn a server down.
int CheckPeer(void* context, char*, char*, int, int) {
    const auto& transfer = *static_cast<const Transfer*>(context);
    return (*transfer.acceptPeer)(transfer.socket) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

FetchFailure FailureOf(CURLcode code, const Transfer& transfer) {
    switch (code) {
    case CURLE_OK: return FetchFailure::None;
    case CURLE_FAILED_INIT:
    case CURLE_URL_MALFORMAT: return FetchFailure::NotSent;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return FetchFailure::CannotConnect;
    case CURLE_ABORTED_BY_CALLBACK: return FetchFailure::PeerRefused;  // CheckPeer turned the server down
    case CURLE_OPERATION_TIMEDOUT: return FetchFailure::TimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:  // an answer without an HTTP status line
    case CURLE_WEIRD_SERVER_REPLY: return FetchFailure::Unusable;
    case CURLE_OUT_OF_MEMORY: return FetchFailure::OutOfMemory;
    case CURLE_WRITE_ERROR:
        if (transfer.overCap) return FetchFailure::Unusable;
        if (transfer.outOfMemory) return FetchFailure::OutOfMemory;
        break;
    default: break;
    }
    return FetchFailure::Interrupted;
}

// Sets libcurl options one after another; ok() tells whether every one took.
class CurlOptions {
public:
    explicit CurlOptions(CURL* easy) : easy_(easy) {}
    template <typename Value>
    CurlOptions& set(CURLoption option, Value value) {
        ok_ = ok_ && Curl().easy_setopt(easy_, option, value) == CURLE_OK;
        return *this;
    }
    bool ok() const { return ok_; }

private:
    CURL* easy_;
    bool ok_ = true;
};

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// How a failure of the multi interface ends the transfer: out of memory as
// such, anything else as a broken transfer.
CURLcode TransferEndOf(CURLMcode code) {
    return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_RECV_ERROR;
}

// The transfer's end as libcurl reports it, or nothing once keepWaiting said
// false. Driven through a multi handle, which lets the wait be cut into
// breaths; libcurl keeps its own deadlines meanwhile.
std::optional<CURLcode> Perform(CURL* easy, const KeepWaiting& keepWaiting) {
    const std::unique_ptr<CURLM, MultiHandleDeleter> multi(Curl().multi_init());
    if (!multi || Curl().multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
    std::optional<CURLcode> result;
    PacedWait wait(keepWaiting);
    for (int running = 1; running > 0;) {
        if (const CURLMcode code = Curl().multi_perform(multi.get(), &running); code != CURLM_OK) {
            result = TransferEndOf(code);
            break;
        }
        if (running == 0) {
            int queued = 0;
            const CURLMsg* done = Curl().multi_info_read(multi.get(), &queued);
            result = done && done->msg == CURLMSG_DONE ? done->data.result : CURLE_RECV_ERROR;
            break;
        }
        if (!wait.keepWaiting()) break;
        const CURLMcode code = Curl().multi_poll(multi.get(), nullptr, 0, int(PacedWait::kBreath.count()), nullptr);
        if (code != CURLM_OK) {
            result = TransferEndOf(code);
            break;
        }
    }
    Curl().multi_remove_handle(multi.get(), easy);
    return result;
}

}  // namespace

bool PacedWait::keepWaiting() {
    if (abandoned_ || !keepWaiting_) return !abandoned_;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextAsk_) return true;
    abandoned_ = !keepWaiting_();
    nextAsk_ = now + kBreath;
    return !abandoned_;
}

bool OpenHttpClient() {
    return LoadedCurl() != nullptr;
}

FetchResult FetchUrl(const std::string& url, const FetchLimits& limits, const std::string& unixSocketPath,
                     const PeerCheck& acceptPeer, const KeepWaiting& keepWaiting) {
    if (!LoadedCurl()) return {{}, FetchFailure::NoHttpClient};
    const FetchResult notSent{{}, FetchFailure::NotSent};
    const auto parts = SplitUrl(url);
    if (!parts || parts->targetLength > limits.maxTargetLength) return notSent;

    const std::unique_ptr<CURL, EasyHandleDeleter> easy(Curl().easy_init());
    // libcurl sends "Accept: */*" by default; naming it keeps the request
    // fixed whatever a future default becomes.
    const std::unique_ptr<curl_slist, HeaderListDeleter> headers(Curl().slist_append(nullptr, "Accept: */*"));
    if (!easy || !headers) return notSent;

    Transfer transfer{{}, limits.maxBodyBytes, acceptPeer ? &acceptPeer : nullptr};
    // No cache headers are sent: libcurl keeps no cache, so every call is
    // answered by the server, and the request stays the minimal one the
    // service expects. Without the cookie engine switched on, no cookie is
    // stored or sent; without FOLLOWLOCATION a redirect's body is the result.
    CurlOptions options(easy.get());
    options.set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "http")
        .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0))
        .set(CURLOPT_HTTPGET, 1L)
        .set(CURLOPT_PATH_AS_IS, 1L)
        .set(CURLOPT_USERAGENT, kUserAgent)
        .set(CURLOPT_HTTPHEADER, headers.get())
        .set(CURLOPT_FOLLOWLOCATION, 0L)
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs)
        .set(CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs)
        .set(CURLOPT_WRITEFUNCTION, &TakeBody)
        .set(CURLOPT_WRITEDATA, &transfer);
    // A proxy from the environment must not stand between the program and a
    // service on this machine; other hosts follow the user's proxy settings.
    if (IsLoopbackHost(parts->host)) options.set(CURLOPT_NOPROXY, "*");
    if (!unixSocketPath.empty()) options.set(CURLOPT_UNIX_SOCKET_PATH, unixSocketPath.c_str());
    if (acceptPeer) {
        options.set(CURLOPT_SOCKOPTFUNCTION, &NoteSocket)
            .set(CURLOPT_SOCKOPTDATA, &transfer)
            .set(CURLOPT_PREREQFUNCTION, &CheckPeer)
            .set(CURLOPT_PREREQDATA, &transfer);
    }
    if (!options.ok()) return notSent;

    // Whatever ended the transfer, the bytes that arrived are the body: a
    // reset or a time-out mid-body keeps them, an unreachable host gave none.
    const std::optional<CURLcode> ended = Perform(easy.get(), keepWaiting);
    if (!ended) return {{}, FetchFailure::Abandoned};
    const FetchFailure failure = FailureOf(*ended, transfer);
    if (failure == FetchFailure::Unusable || failure == FetchFailure::OutOfMemory) return {{}, failure};
    return {std::move(transfer.body), failure};
}

}  // namespace client
