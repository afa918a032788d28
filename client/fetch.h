// One HTTP/1.0 GET through libcurl, bounded in time and size, and what came
// of it. Plain C++, no GUI.
#pragma once

#include "payload/bytes.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace client {

// A fetch's bounds: 2047 characters of target, 10 s to connect, 30 s in all
// (the only time limits, however slowly the server answers), a 16 MiB body.
struct FetchLimits {
    std::size_t maxTargetLength = 2047;    // longer request targets are not sent
    long connectTimeoutMs = 10'000;        // no connection by then ends the fetch
    long totalTimeoutMs = 30'000;          // the whole fetch ends by then
    std::size_t maxBodyBytes = 16u << 20;  // a longer body yields no bytes
};

// Why a fetch gave no complete answer.
enum class FetchFailure {
    None,           // the server answered and closed (whatever the status)
    NotSent,        // nothing went out: the target is too long, the scheme is
                    // not http, or libcurl could not set up the request
    NoHttpClient,   // nothing went out: no libcurl could be loaded
    CannotConnect,  // the host is unknown or refused the connection
    PeerRefused,    // the server connected was not one the caller accepts: nothing was sent
    TimedOut,       // the connection or the whole fetch took too long
    Interrupted,    // the connection broke before the answer was complete
    Unusable,       // the answer was no HTTP, or its body exceeded maxBodyBytes
    OutOfMemory,    // no memory for the answer or the transfer: no bytes
    Abandoned,      // the caller stopped waiting (KeepWaiting): no bytes, nothing to tell the user
};

// What one fetch gave: the body as far as it came, and why that is not a
// complete answer when it is not (failure None: it is, whatever its status).
struct FetchResult {
    payload::Bytes body;
    FetchFailure failure = FetchFailure::None;
};

// Whether the server at the other end of the connected socket is the one to
// ask; called before anything is sent.
using PeerCheck = std::function<bool(int socket)>;

// Asked every 50 ms or so while a fetch waits, on the caller's thread: false
// ends the fetch at once as Abandoned. Empty: the fetch runs to its end.
using KeepWaiting = std::function<bool()>;

// A KeepWaiting asked no more often than every 50 ms, however often a wait
// loop turns; once it said false, it is not asked again.
class PacedWait {
public:
    // The longest a wait runs unasked.
    static constexpr std::chrono::milliseconds kBreath{50};

    explicit PacedWait(const KeepWaiting& keepWaiting) : keepWaiting_(keepWaiting) {}
    // False once the caller stopped waiting; true while it waits, or when
    // keepWaiting is empty.
    bool keepWaiting();

private:
    const KeepWaiting& keepWaiting_;
    std::chrono::steady_clock::time_point nextAsk_ = std::chrono::steady_clock::now() + kBreath;
    bool abandoned_ = false;
};

// Opens libcurl now rather than at the first fetch (once a process); false
// when none can be opened, every fetch then being NoHttpClient.
bool OpenHttpClient();

// One HTTP/1.0 GET of an http `url` (over unixSocketPath when given): the body
// whatever the status, as far as it came on a break or time-out, none when
// nothing was sent, Unusable or OutOfMemory; `failure` tells which. No
// redirects, no cookies, no proxy for loopback. acceptPeer refusing: PeerRefused, unsent;
// keepWaiting false: Abandoned within about 50 ms, whatever the deadlines.
FetchResult FetchUrl(const std::string& url, const FetchLimits& limits = {}, const std::string& unixSocketPath = {},
                     const PeerCheck& acceptPeer = {}, const KeepWaiting& keepWaiting = {});

}  // namespace client
