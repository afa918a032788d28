#include "service/private_socket.h"

#include "rendezvous/lock_file.h"
#include "rendezvous/unix_address.h"

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace service {
namespace {

using Clock = std::chrono::steady_clock;
// Long enough for an idle service to finish ending, short enough that a
// second service started at the same moment does not linger.
constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kLockPoll = std::chrono::milliseconds(10);

// Whether a server takes connections on the socket at `path`.
bool SocketAnswers(const std::string& path) {
    const std::optional<sockaddr_un> address = rendezvous::UnixSocketAddress(path);
    if (!address) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    close(fd);
    return connected;
}

// "cannot <what> <path>: " and the reason errno gives.
std::string SystemErrorText(const char* what, const std::string& path) {
    return std::string("cannot ") + what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::variant<std::unique_ptr<PrivateSocket>, AlreadyServed, std::string> PrivateSocket::Listen(
    const std::string& path) {
    using Result = std::variant<std::unique_ptr<PrivateSocket>, AlreadyServed, std::string>;
    const std::string lockPath = rendezvous::ServiceLockPath(path);
    int lockFd = -1;
    const auto giveUp = [&lockFd](Result result) {
        close(lockFd);
        return result;
    };

    // A running service holds the lock for as long as it serves.
    const auto deadline = Clock::now() + kLockWait;
    while (true) {
        lockFd = rendezvous::OpenLockFile(lockPath);
        if (lockFd < 0) return SystemErrorText("open", lockPath);
        if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            if (rendezvous::LockedFileIsAt(lockFd, lockPath)) break;
            close(lockFd);  // the service before removed it at its end: lock the new one
            continue;
        }
        if (errno != EWOULDBLOCK) return giveUp(SystemErrorText("lock", lockPath));
        if (SocketAnswers(path)) return giveUp(AlreadyServed{});
        if (Clock::now() >= deadline) return giveUp("another service holds " + lockPath + " but does not answer");
        close(lockFd);
        std::this_thread::sleep_for(kLockPoll);
    }

    // Holding the lock, nobody serves here: a file left at the path is stale.
    const std::optional<sockaddr_un> address = rendezvous::UnixSocketAddress(path);
    if (!address) return giveUp("cannot listen on " + path + ": too long a path for a socket");
    const int listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) return giveUp(SystemErrorText("create a socket for", path));
    // The mask gives the socket file mode 0600 from its creation on.
    const mode_t oldMask = umask(0177);
    const bool bound = (unlink(path.c_str()) == 0 || errno == ENOENT) &&
                       bind(listenFd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    umask(oldMask);
    if (!bound || listen(listenFd, SOMAXCONN) != 0) {
        const std::string error = SystemErrorText("listen on", path);
        close(listenFd);
        return giveUp(error);
    }
    return std::unique_ptr<PrivateSocket>(new PrivateSocket(path, lockFd, listenFd));
}

PrivateSocket::~PrivateSocket() {
    unlink(path_.c_str());
    // Still held: a service starting now waits for the lock, then finds the
    // file gone and makes a new one.
    unlink(rendezvous::ServiceLockPath(path_).c_str());
    close(lockFd_);
}

}  // namespace service
