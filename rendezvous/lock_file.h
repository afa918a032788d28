// The lock files the windows and the service meet on. A process that ends
// removes its lock file, so a lock only counts while the locked file is still
// the one at its path.
#pragma once

#include <string>

namespace qrservice {

// The lock file the service serving the socket at `socketPath` holds for as
// long as it serves: the window and the service must name it alike.
std::string ServiceLockPath(const std::string& socketPath);

// Opens the lock file at `path` for reading and writing, making it with mode
// 0600 when missing; never follows a link, so no one can point it at another
// file, and is not inherited by started programs. The descriptor, or -1 with
// errno set.
int OpenLockFile(const std::string& path);

// Whether the locked file `fd` is still the one at `path`: a process that
// ends removes its lock file, and one that opened the file just before then
// holds a lock nobody else will see.
bool LockedFileIsAt(int fd, const std::string& path);

// What TryLockFileAt got.
struct LockAttempt {
    enum class Outcome {
        Taken,       // fd holds the lock
        Busy,        // not taken: another holds a lock that excludes it, or the file left its path
        CannotOpen,  // the file cannot be opened or made
    };
    Outcome outcome;
    int fd = -1;  // the locked file while Taken, else -1
};

// Takes `mode` (LOCK_SH or LOCK_EX) on the file OpenLockFile opens at
// `path`, without waiting. A lock on a file that is no longer at its path
// counts for nobody and is let go.
LockAttempt TryLockFileAt(const std::string& path, int mode);

}  // namespace qrservice
