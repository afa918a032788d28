#include "service/window_lock_watch.h"

#include "rendezvous/lock_file.h"

#include <sys/file.h>
#include <unistd.h>

namespace service {

WindowLockWatch::~WindowLockWatch() {
    release();
}

bool WindowLockWatch::takeUnlessWindowOpen() {
    if (fd_ >= 0) return true;
    const rendezvous::LockAttempt attempt = rendezvous::TryLockFileAt(path_, LOCK_EX);
    // A file that is no longer at the path was just replaced by a window
    // starting: that window counts as open.
    if (attempt.outcome == rendezvous::LockAttempt::Outcome::Busy) return false;
    fd_ = attempt.fd;  // -1 when the file cannot be made: then no window holds it either
    return true;
}

void WindowLockWatch::release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void WindowLockWatch::removeWithFolder() {
    if (fd_ < 0) return;
    unlink(path_.c_str());
    // Fails, as it should, while anything else is left in it.
    rmdir(path_.substr(0, path_.rfind('/')).c_str());
    release();
}

}  // namespace service
