// Prints how long the program takes from process start to the window shown,
// step by step as qrgen takes them (the service woken cold, in a runtime
// folder of its own), how long one text-page generate takes against the
// bundled service on loopback, and the peak memory. Runs itself as a child so
// the start-up time includes exec and loading the libraries. Under an X
// server (xvfb-run -s -noreset ...) the steps are those of a desktop start;
// bench_first_map compares the whole with a bare Qt window. The fonts the
// first frame needs are loaded as a step of their own, before the window
// that would otherwise load them while its first controls are made.
#include "app/desktop/app_icon.h"
#include "app/desktop/centring.h"
#include "app/desktop/layout_font.h"
#include "app/start/startup.h"
#include "app/window/main_window.h"
#include "client/private_service.h"
#include "client/window_lock.h"
#include "support/fake_platform.h"
#include "support/private_service_peer.h"
#include "support/service_process.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kStartRuns = 21;

// The steps of a start, each ending at a time taken from the fork.
constexpr std::array<const char*, 9> kSteps = {
    "exec, libraries, to main", "QApplication",      "Chinese translations",       "window lock",
    "fonts: database, faces",   "main window built", "shown, centred, to exposed", "then: window icon",
    "then: service woken",
};
constexpr int kGenerateRuns = 50;

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One start, the way qrgen starts: prints "<ms to window shown> <ms per
// generate> <peak KiB>" and the ms from the fork at the end of each step.
int child(int argc, char** argv, long long startedNs, const std::string& serviceBase) {
    std::vector<double> stepsMs;
    const auto stepDone = [&] { stepsMs.push_back(double(monotonicNs() - startedNs) / 1e6); };
    stepDone();
    QApplication app(argc, argv);
    stepDone();
    app::InstallChineseTranslations(app);
    stepDone();
    const client::ServiceRoute desktopRoute = client::DesktopServiceRoute();
    const client::WindowLock windowLock(desktopRoute);
    stepDone();
    // The captions' faces, regular and bold (group box titles), Chinese and
    // Latin: the font database is read with the first.
    QFont font = app::LayoutFont(QApplication::font());
    for (const bool bold : {false, true}) {
        font.setBold(bold);
        QFontMetrics(font).horizontalAdvance(QStringLiteral("生成的二维码 wifi"));
    }
    stepDone();
    FakePlatform platform;
    app::MainWindow window(platform, client::ServiceRoute{.baseAddress = serviceBase});
    stepDone();
    window.show();
    app::CentreOnPrimaryScreen(window);
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    stepDone();
    const double shownMs = stepsMs.back();
    QApplication::setWindowIcon(app::AppIcon());
    stepDone();
    client::WakeService(desktopRoute);
    stepDone();

    auto* text = window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_文本"));
    text->setPlainText(QString(40, u'码'));
    std::vector<double> generateMs;
    for (int i = 0; i < kGenerateRuns; ++i) {
        const long long before = monotonicNs();
        window.GenerateTextQr();
        generateMs.push_back(double(monotonicNs() - before) / 1e6);
    }
    if (!platform.messages.empty()) return 1;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.1f %.2f %ld", shownMs, median(generateMs), usage.ru_maxrss);
    for (const double ms : stepsMs)
        std::printf(" %.2f", ms);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return child(argc, argv, std::atoll(argv[2]), argv[3]);

    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testsupport::ServiceProcess service;
    const std::string serviceBase = service.baseAddress();

    std::printf("%-34s %10s\n", "measure (median of runs)", "value");
    std::vector<double> shown, generate, peak;
    std::array<std::vector<double>, kSteps.size()> steps;
    for (int run = 0; run < kStartRuns; ++run) {
        int out[2];
        if (pipe(out) != 0) return 1;
        // Each start wakes its own service, cold.
        char runtime[] = "/tmp/bench_startup.XXXXXX";
        if (!mkdtemp(runtime)) return 1;
        const std::string started = std::to_string(monotonicNs());
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("XDG_RUNTIME_DIR", runtime, 1);
            dup2(out[1], STDOUT_FILENO);
            execl("/proc/self/exe", argv[0], "--child", started.c_str(), serviceBase.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        char line[512] = {};
        const ssize_t got = read(out[0], line, sizeof line - 1);
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string socket = std::string(runtime) + "/qrgen/qr-image-service.sock";
        if (const pid_t service = testsupport::ServerPid(socket); service > 0)
            testsupport::KillAndWait(service, SIGTERM);
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
        double shownMs = 0, generateMs = 0, peakKiB = 0;
        std::array<double, kSteps.size()> ends{};
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(line, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &shownMs, &generateMs, &peakKiB,
                        &ends[0], &ends[1], &ends[2], &ends[3], &ends[4], &ends[5], &ends[6], &ends[7],
                        &ends[8]) != 3 + int(kSteps.size())) {
            std::fprintf(stderr, "run %d failed\n", run);
            return 1;
        }
        shown.push_back(shownMs);
        generate.push_back(generateMs);
        peak.push_back(peakKiB);
        for (std::size_t step = 0; step < kSteps.size(); ++step)
            steps[step].push_back(ends[step] - (step == 0 ? 0 : ends[step - 1]));
    }
    std::printf("%-34s %8.1f ms\n", "process start to window shown", median(shown));
    for (std::size_t step = 0; step < kSteps.size(); ++step)
        std::printf("  %-32s %8.1f ms\n", kSteps[step], median(steps[step]));
    std::printf("%-34s %8.2f ms\n", "text-page generate (40 Chinese)", median(generate));
    std::printf("%-34s %8.1f MiB\n", "peak resident memory", median(peak) / 1024);
    return 0;
}
