// The lock files the windows and the service meet on; a lock counts only
// while the locked file is still the one at its path.
#pragma once

#include <string>

namespace rendezvous {

// The lock file the service serving the socket at `socketPath` holds for as
// long as it serves: the window and the service must name it alike.
std::string ServiceLockPath(const std::string& socketPath);

// Opens the lock file at `path` read-write, made with mode 0600 when missing;
// never through a link, never inherited by started programs. The descriptor,
// or -1 with errno set.
int OpenLockFile(const std::string& path);

// Whether the locked file `fd` is still the one at `path`.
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

// Takes `mode` (LOCK_SH or LOCK_EX) on the file OpenLockFile opens at `path`,
// without waiting; a lock on a file no longer at its path is let go (Busy).
LockAttempt TryLockFileAt(const std::string& path, int mode);

}  // namespace rendezvous
