#include "service/window_lock.h"

#include "service/private_socket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qrservice {

WindowLock::~WindowLock() {
    release();
}

bool WindowLock::takeUnlessWindowOpen() {
    if (fd_ >= 0) return true;
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    // A file that is no longer at the path was just replaced by a window
    // starting: that window counts as open.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !LockedFileIsAt(fd, path_)) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void WindowLock::release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void WindowLock::removeWithFolder() {
    if (fd_ < 0) return;
    unlink(path_.c_str());
    // Fails, as it should, while anything else is left in it.
    rmdir(path_.substr(0, path_.rfind('/')).c_str());
    release();
}

}  // namespace qrservice
