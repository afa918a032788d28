#include "client/window_lock.h"

#include "client/service_folder.h"
#include "rendezvous/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace client {
namespace {

using Clock = std::chrono::steady_clock;
// An ending service holds the file for some milliseconds at most.
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr auto kLockPoll = std::chrono::milliseconds(5);

}  // namespace

WindowLock::WindowLock(const ServiceRoute& route) {
    if (!route.privateService) return;
    const auto deadline = Clock::now() + kLockWait;
    do {
        // Made anew each time: an ending service removes it.
        const ServiceFolder folder = MakeServiceFolder(route.privateService->folder);
        if (folder.check != FolderCheck::Private) return;
        fd_ = rendezvous::TryLockFileAt(WindowLockPathIn(folder.path), LOCK_SH).fd;
        if (fd_ >= 0) {
            folder_ = folder.path;
            return;
        }
        std::this_thread::sleep_for(kLockPoll);
    } while (Clock::now() < deadline);
}

WindowLock::~WindowLock() {
    if (fd_ < 0) return;
    close(fd_);
    // Exclusive means no other window is open. A service still holding its
    // own lock file ends later and cleans up itself; else the service's
    // leftovers and the folder go here.
    const std::string windowLock = WindowLockPathIn(folder_);
    const int lastWindow = rendezvous::TryLockFileAt(windowLock, LOCK_EX).fd;
    if (lastWindow < 0) return;
    const std::string serviceLock = ServiceLockPathIn(folder_);
    const int serviceLockFd = open(serviceLock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    const bool noService = serviceLockFd < 0 ? errno == ENOENT : flock(serviceLockFd, LOCK_EX | LOCK_NB) == 0;
    if (noService) {
        unlink(SocketPathIn(folder_).c_str());
        unlink(serviceLock.c_str());
        unlink(windowLock.c_str());
        rmdir(folder_.c_str());
    }
    if (serviceLockFd >= 0) close(serviceLockFd);
    close(lastWindow);
}

}  // namespace client
