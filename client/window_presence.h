// An open window as the user's private service sees it: a shared lock on the
// window lock file in the service's folder, held for the window's lifetime.
// The kernel lets go of it when the process ends, however it ends, and the
// service ends itself once no window holds the file.
#pragma once

#include "client/private_service.h"

#include <string>

namespace qr {

// Holds the window's share of the window lock for as long as it lives.
class WindowPresence {
public:
    // Takes the shared lock for a private service, making the folder when
    // needed. A service that is removing the folder at that moment is waited
    // for (briefly), and the lock is then taken on the file made anew.
    // Nothing for TCP or when the folder cannot be used: such a window then
    // simply does not count.
    explicit WindowPresence(const ServiceRoute& route);
    // Lets go of the lock; the last window to go removes the folder when no
    // service is left in it to do so.
    ~WindowPresence();
    WindowPresence(const WindowPresence&) = delete;
    WindowPresence& operator=(const WindowPresence&) = delete;

    // Whether the lock is held.
    bool held() const { return fd_ >= 0; }

private:
    std::string folder_;
    int fd_ = -1;
};

}  // namespace qr
