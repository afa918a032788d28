// An open window as the user's private service sees it: a shared lock on the
// window lock file, which the kernel drops when the process ends, however.
#pragma once

#include "client/private_service.h"

#include <string>

namespace client {

// Holds the window's share of the window lock for as long as it lives.
class WindowLock {
public:
    // Takes the shared lock for a private service, making the folder when
    // needed and waiting up to 2 s for a service removing it. Nothing for TCP
    // or an unusable folder: such a window does not count.
    explicit WindowLock(const ServiceRoute& route);
    // Lets go of the lock; the last window to go removes the folder when no
    // service is left in it to do so.
    ~WindowLock();
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;

    // Whether the lock is held.
    bool held() const { return fd_ >= 0; }

private:
    std::string folder_;
    int fd_ = -1;
};

}  // namespace client
