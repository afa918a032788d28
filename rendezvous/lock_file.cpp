#include "rendezvous/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rendezvous {

std::string ServiceLockPath(const std::string& socketPath) {
    return socketPath + ".lock";
}

// Not through a link, so that no one can point the lock at another file.
int OpenLockFile(const std::string& path) {
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// A process that ends removes its lock file: one that opened the file just
// before then holds a lock nobody else will see.
bool LockedFileIsAt(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

LockAttempt TryLockFileAt(const std::string& path, int mode) {
    const int fd = OpenLockFile(path);
    if (fd < 0) return {LockAttempt::Outcome::CannotOpen};
    if (flock(fd, mode | LOCK_NB) != 0 || !LockedFileIsAt(fd, path)) {
        close(fd);
        return {LockAttempt::Outcome::Busy};
    }
    return {LockAttempt::Outcome::Taken, fd};
}

}  // namespace rendezvous
