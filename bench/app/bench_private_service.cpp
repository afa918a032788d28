// Prints how long a text-page generate takes through the private service:
// the first one with no service running (cold: started by that generate, or
// woken at program start just before it) and later ones (warm). Each cold
// run has its own runtime folder; every service started is ended.
#include "app/window/main_window.h"
#include "client/private_service.h"
#include "client/service_folder.h"
#include "support/fake_platform.h"
#include "support/private_service_peer.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kColdRuns = 10;
constexpr int kWarmRuns = 50;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of one generate; negative when it showed no picture.
double TimedGenerate(app::MainWindow& window, const FakePlatform& platform) {
    const auto before = Clock::now();
    window.GenerateTextQr();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    return platform.messages.empty() ? ms : -1;
}

struct Timings {
    std::vector<double> first, warm;
};

// One program life in a fresh runtime folder; `wake` as the program does at start.
bool RunGenerates(bool wake, int warmRuns, Timings& timings) {
    QTemporaryDir runtime;
    const client::ServiceRoute service{
        .privateService =
            client::PrivateServiceFor({.runtimeDir = runtime.path().toStdString()}, testsupport::ServiceProgramPath())};
    if (wake) client::WakeService(service);
    FakePlatform platform;
    app::MainWindow window(platform, service);
    window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_文本"))->setPlainText(QString(40, u'码'));
    timings.first.push_back(TimedGenerate(window, platform));
    for (int i = 0; i < warmRuns; ++i)
        timings.warm.push_back(TimedGenerate(window, platform));

    const client::ServiceFolder folder = client::MakeServiceFolder(service.privateService->folder);
    const bool ended = folder.check == client::FolderCheck::Private &&
                       testsupport::KillAndWait(testsupport::ServerPid(client::SocketPathIn(folder.path)), SIGTERM);
    const auto failed = [](double ms) { return ms < 0; };
    return ended && std::none_of(timings.first.begin(), timings.first.end(), failed) &&
           std::none_of(timings.warm.begin(), timings.warm.end(), failed);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    Timings cold, woken;
    for (int i = 0; i < kColdRuns; ++i) {
        if (!RunGenerates(false, i == 0 ? kWarmRuns : 0, cold) || !RunGenerates(true, 0, woken)) {
            std::fprintf(stderr, "a generate through the private service failed\n");
            return 1;
        }
    }
    std::printf("text-page generate (40 Chinese) through the private socket, median of runs\n");
    std::printf("%-52s %8.2f ms\n", "first, no service running, started by the generate", median(cold.first));
    std::printf("%-52s %8.2f ms\n", "first, service woken at program start just before", median(woken.first));
    std::printf("%-52s %8.2f ms\n", "warm", median(cold.warm));
    return 0;
}
