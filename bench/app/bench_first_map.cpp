// Prints the time from fork to the first map of a top-level window, and to
// the first paint after it (the first damage the DAMAGE extension reports
// once the window is mapped), and the processor time the program took until
// each, under a private Xvfb without a window manager:
// of a bare Qt window with a Chinese label, of the same window loading the
// libraries qrgen loads at its start (libpng, libjpeg), and of qrgen as
// built, in interleaved rounds (the order rotated every round), each started
// cold: qrgen with a runtime folder of its own, its service ended after the
// round. Median, quartiles and extremes, and the ratios of the medians. Other
// builds of qrgen (a copy made before a change) join the rounds when named.
//   bench_first_map [ROUNDS [PROGRAM...]]     (21 rounds by default)
#include "support/private_service_peer.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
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
    std::vector<double> mapMs;
    std::vector<double> paintMs;
    std::vector<double> mapCpuMs;
    std::vector<double> paintCpuMs;
};

// When a start mapped its window and painted it first, in ms from the fork,
// and how much processor time its threads had taken by each: the part of the
// start that does not depend on what else the machine runs.
struct FirstSight {
    double mapMs;
    double paintMs;
    double mapCpuMs;
    double paintCpuMs;
};

// The processor time the threads of `pid` have run, in ms (the scheduler's
// nanosecond count, where the tick-based one in /proc/PID/stat is 10 ms).
double ProcessCpuMs(pid_t pid) {
    double ms = 0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::FILE* file = std::fopen((task.path() / "schedstat").c_str(), "r");
        if (!file) continue;
        unsigned long long ns = 0;
        if (std::fscanf(file, "%llu", &ns) == 1) ms += double(ns) / 1e6;
        std::fclose(file);
    }
    return ms;
}

// The next MapNotify of a window that is not override-redirect (a tooltip,
// a menu), then the next drawing anywhere on the screen, each within
// `timeoutMs` of `forked`; the times of both and the processor time of
// `pid` at each, or nothing when one did not come.
std::optional<FirstSight> WaitForFirstSight(xcb_connection_t* x, std::uint8_t damageNotify, pid_t pid,
                                            Clock::time_point forked, int timeoutMs) {
    const Clock::time_point end = forked + std::chrono::milliseconds(timeoutMs);
    const auto sinceFork = [forked] {
        return std::chrono::duration<double, std::milli>(Clock::now() - forked).count();
    };
    std::optional<double> mapMs;
    double mapCpuMs = 0;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const std::uint8_t type = event->response_type & 0x7f;
            const bool mapped =
                type == XCB_MAP_NOTIFY && !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
            std::free(event);
            if (!mapMs && mapped) {
                mapMs = sinceFork();
                mapCpuMs = ProcessCpuMs(pid);
            } else if (mapMs && type == damageNotify) {
                return FirstSight{*mapMs, sinceFork(), mapCpuMs, ProcessCpuMs(pid)};
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(x)) return std::nullopt;
        pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
}

// Ends the services a qrgen started in `runtimeFolder`, whatever folder
// name its installation's tag gave them.
void EndServices(const std::filesystem::path& runtimeFolder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(runtimeFolder, error)) {
        const std::string socket = (entry.path() / "qr-image-service.sock").string();
        if (const pid_t service = testsupport::ServerPid(socket); service > 0)
            testsupport::KillAndWait(service, SIGTERM);
    }
}

// One cold start of `program`: when it mapped its window and painted it
// first, or nothing when either did not come within ten seconds.
std::optional<FirstSight> StartOnce(xcb_connection_t* x, std::uint8_t damageNotify, const std::string& display,
                                    const std::string& program) {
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
    const std::optional<FirstSight> seen = WaitForFirstSight(x, damageNotify, pid, forked, 10'000);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    EndServices(folder);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return seen;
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
    // Drawing into any window damages the root too.
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x.get(), &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "Xvfb has no DAMAGE extension\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(x.get(), xcb_damage_query_version(x.get(), 1, 1), nullptr));
    xcb_damage_create(x.get(), xcb_generate_id(x.get()), root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    const std::uint8_t damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
    xcb_flush(x.get());

    std::vector<Program> programs = {{"bare Qt window, Chinese label", BARE_WINDOW_PATH},
                                     {"bare window, qrgen's libraries", BARE_WINDOW_LIBRARIES_PATH},
                                     {"qrgen", QRGEN_PATH}};
    for (int arg = 2; arg < argc; ++arg)
        programs.push_back({argv[arg], argv[arg]});
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            Program& program = programs[(round + i) % programs.size()];
            const std::optional<FirstSight> seen = StartOnce(x.get(), damageNotify, server.display(), program.path);
            if (!seen) {
                std::fprintf(stderr, "%s mapped or painted no window\n", program.name.c_str());
                return 1;
            }
            program.mapMs.push_back(seen->mapMs);
            program.paintMs.push_back(seen->paintMs);
            program.mapCpuMs.push_back(seen->mapCpuMs);
            program.paintCpuMs.push_back(seen->paintCpuMs);
        }
    }
    for (const auto& [title, times] :
         {std::pair{"fork to first map", &Program::mapMs}, std::pair{"fork to first paint", &Program::paintMs},
          std::pair{"processor time to first map", &Program::mapCpuMs},
          std::pair{"processor time to first paint", &Program::paintCpuMs}}) {
        std::printf("%s, ms, %d interleaved rounds\n\n", title, rounds);
        std::printf("%-30s %8s %8s %8s %8s %8s\n", "program", "median", "q1", "q3", "min", "max");
        for (Program& program : programs) {
            std::vector<double>& ms = program.*times;
            std::sort(ms.begin(), ms.end());
            std::printf("%-30s %8.1f %8.1f %8.1f %8.1f %8.1f\n", program.name.c_str(), At(ms, 0.5), At(ms, 0.25),
                        At(ms, 0.75), ms.front(), ms.back());
        }
        std::printf("\n");
        for (std::size_t i = 1; i < programs.size(); ++i)
            std::printf("%s / bare window (medians) %.2f\n", programs[i].name.c_str(),
                        At(programs[i].*times, 0.5) / At(programs[0].*times, 0.5));
        std::printf("\n");
    }
    return 0;
}
