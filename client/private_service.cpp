#include "client/private_service.h"

#include "client/service_folder.h"
#include "rendezvous/unix_address.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace client {
namespace {

using Clock = std::chrono::steady_clock;
// A cold start takes some milliseconds, and so does the end of a service
// told to stop; beyond this the service is broken.
constexpr auto kStartWait = std::chrono::seconds(5);
constexpr auto kStartPoll = std::chrono::milliseconds(2);

// The service program a window uses: the path it would start it from, and
// the file there now (nothing when there is none).
struct ServiceProgram {
    std::string path;  // canonical, as the kernel names a running program's file
    std::optional<rendezvous::FileIdentity> current;
};

ServiceProgram CurrentServiceProgram(const std::string& program) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(program, error);
    return {error ? program : canonical.string(), rendezvous::IdentityOf(program)};
}

// Who answers on the socket: nobody; this user's service running the file
// at the program's path now; one started from that path whose file was
// replaced or removed since (an upgrade or removal left it running); or
// another account's server, or a service of another installation.
struct SocketAnswerer {
    enum class Kind { None, Ours, Stale, Other } kind = Kind::None;
    pid_t pid = -1;
};

SocketAnswerer IdentifyPeer(int connected, const ServiceProgram& program) {
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (getsockopt(connected, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != geteuid())
        return {SocketAnswerer::Kind::Other};
    // Without /proc the file cannot be known; the account's own service
    // is then taken as it is.
    const std::optional<rendezvous::FileIdentity> running = rendezvous::RunningProgramOf(peer.pid);
    if (!running || running == program.current) return {SocketAnswerer::Kind::Ours, peer.pid};
    const bool samePath = rendezvous::RunningProgramPathOf(peer.pid) == program.path;
    return {samePath ? SocketAnswerer::Kind::Stale : SocketAnswerer::Kind::Other, peer.pid};
}

// Connects to the service's socket once to see who answers.
SocketAnswerer ProbeServiceSocket(const std::string& socketPath, const ServiceProgram& program) {
    const std::optional<sockaddr_un> address = rendezvous::UnixSocketAddress(socketPath);
    if (!address) return {};
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    SocketAnswerer answer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0)
        answer = IdentifyPeer(fd, program);
    close(fd);
    return answer;
}

// Debian 12's <sys/pidfd.h> declares these without C linkage.
int OpenProcess(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool SignalProcess(int process, int signal) {
    return syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0) == 0;
}

// Gone, or ended and not yet collected: a service is adopted by init or a
// session's subreaper, and not every one of those reaps at once.
bool ProcessGone(pid_t pid) {
    const int process = OpenProcess(pid);
    if (process < 0) {
        if (errno == ESRCH) return true;
        // No pidfds (a kernel before 5.3, a seccomp filter): the process
        // table, which still lists an uncollected one.
        return kill(pid, 0) != 0 && errno == ESRCH;
    }
    pollfd ended{process, POLLIN, 0};
    const bool gone = poll(&ended, 1, 0) > 0;
    close(process);
    return gone;
}

// Stops a service that runs a replaced program file and waits until it has
// let go of the socket; false when the caller stopped waiting first.
bool StopStaleService(pid_t pid, PacedWait& wait) {
    const int process = OpenProcess(pid);
    const bool signalled = process >= 0 ? SignalProcess(process, SIGTERM) : errno != ESRCH && kill(pid, SIGTERM) == 0;
    if (process >= 0) close(process);
    if (!signalled) return true;
    const auto deadline = Clock::now() + kStartWait;
    while (!ProcessGone(pid) && Clock::now() < deadline) {
        if (!wait.keepWaiting()) return false;
        std::this_thread::sleep_for(kStartPoll);
    }
    return true;
}

// Services started and not yet seen answering, by socket path: a generate
// right after the start-up wake waits for that one instead of starting a
// second, which would only step aside again.
struct PendingStart {
    Clock::time_point at;
    pid_t pid;
};
std::mutex startsGuard;
std::map<std::string, PendingStart> pendingStarts;

std::optional<pid_t> PendingStartFor(const std::string& socketPath) {
    const std::lock_guard lock(startsGuard);
    const auto pending = pendingStarts.find(socketPath);
    if (pending == pendingStarts.end() || Clock::now() - pending->second.at >= kStartWait) return std::nullopt;
    return pending->second.pid;
}

void NotePendingStart(const std::string& socketPath, std::optional<pid_t> pid) {
    const std::lock_guard lock(startsGuard);
    if (pid)
        pendingStarts[socketPath] = {Clock::now(), *pid};
    else
        pendingStarts.erase(socketPath);
}

// How far reaching the service got.
enum class Reach {
    Ready,              // the user's own service from the current file answers
    NoService,          // none could be made to answer, or only another installation's
    Abandoned,          // the caller stopped waiting
    ProgramMissing,     // its program is not there
    ProgramUnrunnable,  // its program cannot run, or ended before it served
};

// What came of starting the service: its process id, or why it did not
// run (NoService when no process could be made).
struct ServiceStart {
    Reach reach = Reach::Ready;
    pid_t pid = -1;
};

// Reads the start's report until its writer is gone: the service's own
// process, which tells its process id and then the error of a failed exec.
ServiceStart ReadStartReport(int report) {
    unsigned char bytes[sizeof(pid_t) + sizeof(int)];
    std::size_t got = 0;
    const auto deadline = Clock::now() + kStartWait;
    pollfd readable{report, POLLIN, 0};
    while (got < sizeof bytes && Clock::now() < deadline) {
        const int ready = poll(&readable, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = read(report, bytes + got, sizeof bytes - got);
        if (n == 0) break;
        if (n > 0) got += std::size_t(n);
        if (n < 0 && errno != EINTR) break;
    }
    ServiceStart started;
    if (got < sizeof(pid_t)) return {Reach::NoService};
    std::memcpy(&started.pid, bytes, sizeof(pid_t));
    if (started.pid <= 0) return {Reach::NoService};
    if (got == sizeof bytes) {
        int execError = 0;
        std::memcpy(&execError, bytes + sizeof(pid_t), sizeof execError);
        started.reach = execError == ENOENT || execError == ENOTDIR ? Reach::ProgramMissing : Reach::ProgramUnrunnable;
    }
    return started;
}

// Detached: its own session, no terminal, adopted by init through a second
// fork so that no zombie is left behind. A pipe that closes on exec tells
// whether the program ran, at once.
ServiceStart StartServiceProcess(const PrivateService& service) {
    const std::string socketPath = SocketPathIn(service.folder);
    const std::string windowLock = WindowLockPathIn(service.folder);
    const std::string idleExit = std::to_string(service.idleExitSeconds);
    const char* argv[] = {service.program.c_str(), "--socket",      socketPath.c_str(), "--idle-exit",
                          idleExit.c_str(),        "--window-lock", windowLock.c_str(), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {Reach::NoService};
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return {Reach::NoService};
    }
    if (child == 0) {
        // The caller may have threads: only async-signal-safe calls until exec.
        setsid();
        if (fork() != 0) _exit(0);
        // One writer, so the process id always comes before an exec error.
        const pid_t serviceProcess = getpid();
        if (write(report[1], &serviceProcess, sizeof serviceProcess) != static_cast<ssize_t>(sizeof serviceProcess))
            _exit(127);
        // Above the standard streams, whatever was closed in the caller.
        const int reportFd = fcntl(report[1], F_DUPFD_CLOEXEC, 3);
        const int devNull = open("/dev/null", O_RDWR);
        if (reportFd < 0 || devNull < 0 || dup2(devNull, STDIN_FILENO) < 0 || dup2(devNull, STDOUT_FILENO) < 0 ||
            dup2(devNull, STDERR_FILENO) < 0) {
            _exit(127);
        }
        // Nothing of the caller's stays open in the service; the report
        // closes on exec.
        if (reportFd > 3) close_range(3, unsigned(reportFd) - 1, 0);
        close_range(unsigned(reportFd) + 1, UINT_MAX, 0);
        // No folder of the user's stays busy for the service's lifetime.
        if (chdir("/") != 0) _exit(127);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], const_cast<char* const*>(argv));
        const int execError = errno;
        const ssize_t told = write(reportFd, &execError, sizeof execError);
        _exit(told == static_cast<ssize_t>(sizeof execError) ? 127 : 126);
    }
    close(report[1]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    const ServiceStart started = ReadStartReport(report[0]);
    close(report[0]);
    if (started.reach == Reach::Ready) NotePendingStart(socketPath, started.pid);
    return started;
}

// Ready once the user's own service from the current file answers: a stale
// one is stopped, and one is started when none answers.
Reach ReachCurrentService(const PrivateService& service, const ServiceProgram& program, PacedWait& wait) {
    const std::string socketPath = SocketPathIn(service.folder);
    SocketAnswerer answer = ProbeServiceSocket(socketPath, program);
    if (answer.kind == SocketAnswerer::Kind::Stale) {
        if (!StopStaleService(answer.pid, wait)) return Reach::Abandoned;
        // With no window holding it, the folder went with that service.
        if (MakeServiceFolder(service.folder).check != FolderCheck::Private) return Reach::NoService;
        answer = ProbeServiceSocket(socketPath, program);
    }
    if (answer.kind == SocketAnswerer::Kind::None) {
        std::optional<pid_t> starting = PendingStartFor(socketPath);
        if (!starting) {
            const ServiceStart started = StartServiceProcess(service);
            if (started.reach != Reach::Ready) return started.reach;
            starting = started.pid;
        }
        const auto deadline = Clock::now() + kStartWait;
        while (answer.kind == SocketAnswerer::Kind::None && Clock::now() < deadline) {
            // Checked before the probe: one that stepped aside for another
            // service leaves that one answering.
            const bool ended = ProcessGone(*starting);
            answer = ProbeServiceSocket(socketPath, program);
            if (ended && answer.kind == SocketAnswerer::Kind::None) {
                NotePendingStart(socketPath, std::nullopt);
                return Reach::ProgramUnrunnable;
            }
            if (answer.kind != SocketAnswerer::Kind::None) break;
            // The start stays pending for the next request to wait for.
            if (!wait.keepWaiting()) return Reach::Abandoned;
            std::this_thread::sleep_for(kStartPoll);
        }
    }
    if (answer.kind != SocketAnswerer::Kind::None) NotePendingStart(socketPath, std::nullopt);
    // Another installation's service is neither stopped nor used.
    return answer.kind == SocketAnswerer::Kind::Ours ? Reach::Ready : Reach::NoService;
}

}  // namespace

std::string DefaultServiceBase() {
    return QRGEN_SERVICE_BASE;
}

// Normalised: the path is compared with the one the kernel gives a running
// service's program.
std::vector<std::string> ServiceProgramCandidates(const std::string& executable) {
    std::vector<std::string> candidates =
        rendezvous::HelperProgramCandidates(executable, "qr-image-service", {"../service"});
    for (std::string& candidate : candidates)
        candidate = std::filesystem::path(candidate).lexically_normal().string();
    return candidates;
}

PrivateService PrivateServiceFor(const ServicePlaces& places, const std::string& program) {
    return {.folder = ChooseServiceFolder(places, program), .program = program};
}

ServiceRoute DesktopServiceRoute() {
#if QRGEN_PRIVATE_SERVICE
    const rendezvous::ProgramFile self = rendezvous::ThisProgram();
    const std::vector<std::string> candidates = ServiceProgramCandidates(self.path);
    std::string program = rendezvous::FirstRunnable(candidates);
    // Not found: the installed place, which the failure then names.
    if (program.empty()) program = candidates.front();
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    PrivateService service =
        PrivateServiceFor({.runtimeDir = runtimeDir ? runtimeDir : "", .cacheDir = UserCacheDir()}, program);
    service.windowProgram = self;
    return {.privateService = std::move(service)};
#else
    return {};
#endif
}

void WakeService(const ServiceRoute& route) {
    if (!route.privateService) return;
    const PrivateService& own = *route.privateService;
    if (MakeServiceFolder(own.folder).check != FolderCheck::Private) return;
    const SocketAnswerer answer = ProbeServiceSocket(SocketPathIn(own.folder), CurrentServiceProgram(own.program));
    // A stale one is left to the first generate, which waits for it to end.
    if (answer.kind == SocketAnswerer::Kind::None) StartServiceProcess(own);
}

// A service left running from a replaced or removed file would serve another
// version: it is stopped. One started from another path, another
// installation's, is neither used nor stopped.
ServiceReply FetchFromService(const ServiceRoute& route, const std::string& url, const KeepWaiting& keepWaiting) {
    if (!route.privateService) return {FetchUrl(url, route.limits, {}, {}, keepWaiting)};
    const PrivateService& own = *route.privateService;
    const FetchResult notSent{{}, FetchFailure::NotSent};
    const ServiceFolder folder = MakeServiceFolder(own.folder);
    if (folder.check != FolderCheck::Private)
        return {notSent, ServiceFailure::FolderUnusable, folder.path, folder.check};
    PacedWait wait(keepWaiting);
    FetchResult result{{}, FetchFailure::CannotConnect};
    const auto refusedUnsent = [&] {
        return result.failure == FetchFailure::CannotConnect || result.failure == FetchFailure::PeerRefused;
    };
    // A service that ended between ReachCurrentService and the request's own
    // connect refused it unsent, as does one that is not the one it saw:
    // reaching it again starts a new one.
    for (int attempt = 0; attempt < 2 && refusedUnsent(); ++attempt) {
        // Asked anew each time: an upgrade may have put another file there.
        const ServiceProgram program = CurrentServiceProgram(own.program);
        switch (ReachCurrentService(own, program, wait)) {
        case Reach::Ready: break;
        case Reach::NoService: return {result};
        case Reach::Abandoned: return {{{}, FetchFailure::Abandoned}};
        case Reach::ProgramMissing:
            // Gone with this window's own program: removed or moved by an
            // update, not a broken installation.
            if (rendezvous::ProgramFileReplaced(own.windowProgram))
                return {notSent, ServiceFailure::ProgramReplaced, own.windowProgram.path};
            return {notSent, ServiceFailure::ProgramMissing, own.program};
        case Reach::ProgramUnrunnable: return {notSent, ServiceFailure::ProgramUnrunnable, own.program};
        }
        result = FetchUrl(
            url, route.limits, SocketPathIn(folder.path),
            [&program](int connected) { return IdentifyPeer(connected, program).kind == SocketAnswerer::Kind::Ours; },
            keepWaiting);
    }
    return {result};
}

}  // namespace client
