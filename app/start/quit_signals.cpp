/*
 * Turns termination signals into an event-loop exit: the handler only writes a byte into a
 * non-blocking pipe, and a notifier on its read end later drains it, calls RequestEnd and exits
 * the application.
 */
#include "app/start/quit_signals.h"

#include "app/window/program_end.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace app {

namespace {

int wakeUp[2] = {-1, -1};

void OnSignal(int) {
    // The write may overwrite errno under the interrupted code, so the value is put back.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeUp[1], &byte, 1);
    errno = saved;
}

}  // namespace

void QuitOnTerminationSignals(QCoreApplication& app) {
    if (wakeUp[0] < 0 && pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char drained[64];
        // Several signals may leave several bytes; reading until the pipe is empty keeps the
        // notifier from firing again for them.
        while (read(wakeUp[0], drained, sizeof drained) > 0) {}
        RequestEnd();
        app.exit(0);
    });
    if (auto* gui = qobject_cast<QGuiApplication*>(&app))
        QObject::connect(gui, &QGuiApplication::lastWindowClosed, &app, [] { RequestEnd(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

}  // namespace app
