/*
 * Finds which process serves a Unix socket, ends it and waits until it is really gone, and leaves
 * a socket file that nobody listens on. ServerPid connects to the path and asks the kernel for the
 * peer's credentials. KillAndWait sends a signal, then polls Ended every 10 ms for up to 5
 * seconds. Ended counts a zombie as ended only once at most one thread is left, because other
 * threads of a killed leader can still hold its listening socket.
 */
#include "support/private_service_peer.h"

#include "rendezvous/unix_address.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kEndLimit = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// Ended: no such process, or a zombie that its new parent has not reaped yet
// and whose last thread is gone. A killed leader turns zombie while its other
// threads still hold the process's files, its listening socket among them.
bool Ended(pid_t pid) {
    // Signal 0 only probes for the process. ESRCH means no such process; any other failure, such
    // as EPERM, counts as not ended.
    if (kill(pid, 0) != 0) return errno == ESRCH;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc + "/stat");
    std::string pidField, command, state;
    stat >> pidField >> command >> state;
    // The third field of /proc/<pid>/stat is the state letter. A read that fails, because the
    // process vanished meanwhile, falls through to the thread count.
    if (stat && state != "Z") return false;
    std::error_code error;
    const auto threads = std::distance(std::filesystem::directory_iterator(proc + "/task", error),
                                       std::filesystem::directory_iterator());
    // A task folder that cannot be read counts as ended.
    return error || threads <= 1;
}

}  // namespace

std::string ServiceProgramPath() {
    return QR_IMAGE_SERVICE_PATH;
}

// Returns -1 when the path does not fit an address, no socket can be made, or nobody accepts the
// connection.
pid_t ServerPid(const std::string& socketPath) {
    const std::optional<sockaddr_un> address = rendezvous::UnixSocketAddress(socketPath);
    if (!address) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
                       getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    close(fd);
    return known ? peer.pid : -1;
}

bool KillAndWait(pid_t pid, int signal) {
    // The guard matters: kill with 0 signals the caller's process group, and with -1 every process
    // it may signal.
    if (pid <= 0) return false;
    kill(pid, signal);
    const auto deadline = Clock::now() + kEndLimit;
    while (!Ended(pid)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool MakeStaleSocket(const std::string& socketPath) {
    const std::optional<sockaddr_un> address = rendezvous::UnixSocketAddress(socketPath);
    if (!address) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Closing without unlinking leaves the bound file on disk with no listener, so a later connect
    // to it is refused.
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    close(fd);
    return bound;
}

}  // namespace testsupport
