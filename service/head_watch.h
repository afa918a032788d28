// Closes connections whose request head is not complete in time, however
// slowly it trickles in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace service {

// A thread that shuts down the connections whose request head is late.
class HeadWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the watching thread (std::system_error when it cannot), which
    // shuts down a socket whose head is not complete within `limit` of opening,
    // first telling `dropped` how many at once (under the lock: no calls back).
    HeadWatch(Clock::duration limit, std::function<void(std::size_t)> dropped);
    // Stops and joins the thread; sockets still known are left alone.
    ~HeadWatch();
    HeadWatch(const HeadWatch&) = delete;
    HeadWatch& operator=(const HeadWatch&) = delete;

    // The connection `key` on socket `fd` was accepted: its head is awaited.
    void opened(const void* key, int fd);
    // Its request head is complete, or it is closed: the watch forgets it and
    // never touches its socket again. The caller closes the socket only after
    // this returns.
    void forget(const void* key);

private:
    struct Awaited {
        int fd;
        Clock::time_point deadline;
    };

    void watch();

    const Clock::duration limit_;
    const std::function<void(std::size_t)> dropped_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<const void*, Awaited> awaited_;
    Clock::time_point nextDeadline_ = Clock::time_point::max();
    bool stopping_ = false;
    std::thread thread_;  // last, so that it starts after everything it uses
};

}  // namespace service
