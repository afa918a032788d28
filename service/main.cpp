// qr-image-service: renders QR code pictures for the desktop program over
// HTTP on the user's private socket or on loopback, so no payload has to
// leave the machine.
#include "service/command_line.h"
#include "service/http_daemon.h"
#include "service/private_socket.h"
#include "service/program_watch.h"
#include "service/window_lock_watch.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

int main(int argc, char** argv) {
    using namespace service;
    // Each picture takes and frees a few hundred KiB of compressor state: kept
    // in the worker threads' heaps, not handed back after every request, it
    // costs no page faults and no TLB flushes across CPUs.
    mallopt(M_MMAP_THRESHOLD, 2 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    const unsigned defaultThreads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::variant<CommandLineOptions, CommandLineExit> parsed =
        ParseCommandLine(args, QRGEN_SERVICE_LISTEN, defaultThreads);
    if (const auto* exit = std::get_if<CommandLineExit>(&parsed)) {
        std::fputs(exit->message.c_str(), exit->status == 0 ? stdout : stderr);
        return exit->status;
    }

    // Blocked before the worker threads start, so they inherit the mask and
    // the signals wait for sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const CommandLineOptions& options = std::get<CommandLineOptions>(parsed);
    std::unique_ptr<PrivateSocket> privateSocket;
    if (!options.socketPath.empty()) {
        auto listening = PrivateSocket::Listen(options.socketPath);
        if (std::holds_alternative<AlreadyServed>(listening)) {
            std::fprintf(stderr, "qr-image-service: another service already serves %s\n", options.socketPath.c_str());
            return 0;
        }
        if (const auto* error = std::get_if<std::string>(&listening)) {
            std::fprintf(stderr, "qr-image-service: %s\n", error->c_str());
            return 1;
        }
        privateSocket = std::move(std::get<std::unique_ptr<PrivateSocket>>(listening));
    }

    std::variant<std::unique_ptr<HttpDaemon>, std::string> started =
        HttpDaemon::Start(options, privateSocket ? privateSocket->fd() : -1);
    if (const auto* error = std::get_if<std::string>(&started)) {
        std::fprintf(stderr, "qr-image-service: %s\n", error->c_str());
        return 1;
    }
    auto& daemon = std::get<std::unique_ptr<HttpDaemon>>(started);
    std::fprintf(stderr, "qr-image-service: listening on %s\n", daemon->boundAddress().c_str());

    const ProgramWatch program;
    std::unique_ptr<WindowLockWatch> windows;
    if (!options.windowLockPath.empty()) windows = std::make_unique<WindowLockWatch>(options.windowLockPath);
    const std::chrono::seconds idle(options.idleExitSeconds);
    auto lastWindowSeen = std::chrono::steady_clock::now();

    // Signals, the program file and the idle time are checked once a second.
    const timespec tick{1, 0};
    while (true) {
        const int received = sigtimedwait(&stopSignals, nullptr, &tick);
        if (received > 0) {
            std::fprintf(stderr, "qr-image-service: stopping on signal %d\n", received);
            break;
        }
        if (program.replaced()) {
            std::fprintf(stderr, "qr-image-service: stopping: the program file was replaced or removed\n");
            break;
        }
        if (options.idleExitSeconds == 0) continue;
        if (windows) {
            // Taken, the lock keeps windows from starting until this
            // service has decided; it is let go again unless it ends now.
            const auto now = std::chrono::steady_clock::now();
            if (!windows->takeUnlessWindowOpen()) lastWindowSeen = now;
            if (now - lastWindowSeen >= idle && daemon->idleFor(idle)) {
                std::fprintf(stderr, "qr-image-service: stopping %u s after the last window and request\n",
                             options.idleExitSeconds);
                break;
            }
            windows->release();
        } else if (daemon->idleFor(idle)) {
            std::fprintf(stderr, "qr-image-service: stopping after %u s without a request\n", options.idleExitSeconds);
            break;
        }
    }
    // Serving stops before the socket file goes and its lock is released,
    // so a service started meanwhile waits for the lock and then replaces
    // the file. The windows' file and the folder go only while no window
    // holds the file.
    daemon.reset();
    privateSocket.reset();
    if (windows && windows->takeUnlessWindowOpen()) windows->removeWithFolder();
    return 0;
}
