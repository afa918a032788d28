// Prints the time from fork to the first map of a top-level window, under a
// private Xvfb without a window manager, of a bare Qt window with a Chinese
// label and of qrgen as built, in interleaved rounds (the order swapped every
// round), each started cold: qrgen with a runtime folder of its own, its
// service ended after the round. Median, quartiles and extremes, and the
// ratio of the medians. Other builds of qrgen (a copy made before a change)
// join the rounds when named.
//   bench_first_map [ROUNDS [PROGRAM...]]     (21 rounds by default)
#include "support/private_service_peer.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A private Xvfb on a display it picked itself, ended with this object.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   "1280x800x24", nullptr);
            _exit(127);
        }
        close(fds[1]);
        // The number comes in pieces, a line once the server is ready.
        std::string number;
        char piece = 0;
        while (number.size() < 16 && read(fds[0], &piece, 1) == 1 && piece != '\n')
            number += piece;
        close(fds[0]);
        if (piece == '\n' && !number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    // ":N"; "" when Xvfb did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Program {
    std::string name;
    std::string path;
    std::vector<double> ms;
};

// The next MapNotify of a window that is not override-redirect (a tooltip,
// a menu), within `timeoutMs`; whether one came.
bool WaitForMap(xcb_connection_t* x, int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
            std::free(event);
            if (mapped) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(x)) return false;
        pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
}

// One cold start of `program`: milliseconds from fork to its first map, or
// nothing when it did not map a window within ten seconds.
std::optional<double> FirstMapMs(xcb_connection_t* x, const std::string& display, const std::string& program) {
    char folder[] = "/tmp/bench_first_map.XXXXXX";
    if (!mkdtemp(folder)) return std::nullopt;
    while (xcb_generic_event_t* stale = xcb_poll_for_event(x))
        std::free(stale);
    const Clock::time_point forked = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder, 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        execl(program.c_str(), program.c_str(), nullptr);
        _exit(127);
    }
    const bool mapped = WaitForMap(x, 10'000);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - forked).count();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    const std::string socket = std::string(folder) + "/qrgen/qr-image-service.sock";
    if (const pid_t service = testsupport::ServerPid(socket); service > 0) testsupport::KillAndWait(service, SIGTERM);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!mapped) return std::nullopt;
    return ms;
}

double At(const std::vector<double>& sorted, double fraction) {
    return sorted[static_cast<std::size_t>(fraction * (sorted.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    const Xvfb server;
    if (server.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(server.display().c_str(), nullptr),
                                                                         &xcb_disconnect);
    if (xcb_connection_has_error(x.get())) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.get(), root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.get());

    std::vector<Program> programs = {{"bare Qt window, Chinese label", BARE_WINDOW_PATH, {}},
                                     {"qrgen", QRGEN_PATH, {}}};
    for (int arg = 2; arg < argc; ++arg)
        programs.push_back({argv[arg], argv[arg], {}});
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            Program& program = programs[(round + i) % programs.size()];
            const std::optional<double> ms = FirstMapMs(x.get(), server.display(), program.path);
            if (!ms) {
                std::fprintf(stderr, "%s mapped no window\n", program.name.c_str());
                return 1;
            }
            program.ms.push_back(*ms);
        }
    }
    std::printf("fork to first map, ms, %d interleaved rounds\n\n", rounds);
    std::printf("%-30s %8s %8s %8s %8s %8s\n", "program", "median", "q1", "q3", "min", "max");
    for (Program& program : programs) {
        std::sort(program.ms.begin(), program.ms.end());
        std::printf("%-30s %8.1f %8.1f %8.1f %8.1f %8.1f\n", program.name.c_str(), At(program.ms, 0.5),
                    At(program.ms, 0.25), At(program.ms, 0.75), program.ms.front(), program.ms.back());
    }
    std::printf("\n");
    for (std::size_t i = 1; i < programs.size(); ++i)
        std::printf("%s / bare window (medians) %.2f\n", programs[i].name.c_str(),
                    At(programs[i].ms, 0.5) / At(programs[0].ms, 0.5));
    return 0;
}
