#include "qr/window_presence.h"

#include "qr/service_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace qr {
namespace {

using Clock = std::chrono::steady_clock;
// An ending service holds the file for some milliseconds at most.
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr auto kLockPoll = std::chrono::milliseconds(5);

// Whether the locked file `fd` is still the one at `path`: an ending service
// removes the file, and a lock on it then counts for nobody.
bool LockedFileIsAt(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Takes `mode` on the file at `path` without waiting; the descriptor, or -1.
// A file no longer at its path (removed by an ending service) does not count.
int LockAt(const std::string& path, int mode) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, mode | LOCK_NB) != 0 || !LockedFileIsAt(fd, path)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

WindowPresence::WindowPresence(const ServiceRoute& route) {
    if (!route.privateService) return;
    const auto deadline = Clock::now() + kLockWait;
    do {
        // Made anew each time: an ending service removes it.
        const ServiceFolder folder = MakeServiceFolder(*route.privateService);
        if (folder.check != FolderCheck::Private) return;
        fd_ = LockAt(WindowLockPathIn(folder.path), LOCK_SH);
        if (fd_ >= 0) {
            folder_ = folder.path;
            return;
        }
        std::this_thread::sleep_for(kLockPoll);
    } while (Clock::now() < deadline);
}

WindowPresence::~WindowPresence() {
    if (fd_ < 0) return;
    close(fd_);
    // Exclusive means no other window is open. A service still holding its
    // own lock file ends later and cleans up itself; else the service's
    // leftovers and the folder go here.
    const std::string windowLock = WindowLockPathIn(folder_);
    const int lastWindow = LockAt(windowLock, LOCK_EX);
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

}  // namespace qr
