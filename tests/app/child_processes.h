// Other programs a window test runs: the program under test or this test
// program again as a child, and the display servers and window managers a
// child shows its window on, each ended with everything it started.
#pragma once

#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>
#include <csignal>
#include <optional>

// `environment` with `changes` made: "NAME=value" sets NAME (to "" for
// "NAME="), "NAME" alone removes it.
inline QProcessEnvironment WithChanges(QProcessEnvironment environment, const QStringList& changes) {
    for (const QString& change : changes) {
        const qsizetype equals = change.indexOf(u'=');
        if (equals < 0)
            environment.remove(change);
        else
            environment.insert(change.left(equals), change.mid(equals + 1));
    }
    return environment;
}

// What a child program did.
struct ChildRun {
    bool finished = false;  // within the time it was given
    int exitCode = -1;      // -1 when it crashed or was killed
    QByteArray output;
    QByteArray errors;
};

// Runs `program` with `arguments` in `environment` to its end, killed when
// it runs longer than `timeoutMs`.
inline ChildRun RunChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                         int timeoutMs) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    ChildRun run;
    run.finished = child.waitForFinished(timeoutMs);
    if (!run.finished) {
        child.kill();
        child.waitForFinished(3000);
    }
    if (child.exitStatus() == QProcess::NormalExit) run.exitCode = child.exitCode();
    run.output = child.readAllStandardOutput();
    run.errors = child.readAllStandardError();
    return run;
}

// A process in a process group of its own, so that stopping it also stops
// what it started (a window manager's private D-Bus, for one): SIGTERM to
// the group, SIGKILL after three seconds. `channels` as QProcess takes them:
// forwarded, a chatty server's output cannot fill a pipe nobody reads.
class GroupProcess {
public:
    GroupProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                 QProcess::ProcessChannelMode channels = QProcess::SeparateChannels) {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(channels);
        process_.setChildProcessModifier([] { ::setsid(); });
        process_.start(program, arguments);
    }
    ~GroupProcess() {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(-static_cast<pid_t>(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(3000)) {
            ::kill(-static_cast<pid_t>(process_.processId()), SIGKILL);
            process_.waitForFinished(3000);
        }
    }
    GroupProcess(const GroupProcess&) = delete;
    GroupProcess& operator=(const GroupProcess&) = delete;
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// A private Xvfb of `screen` size on a display number it picked itself, kept
// up while clients come and go (-noreset: a client connecting during a reset
// would fail), stopped when this goes.
class PrivateXServer {
public:
    explicit PrivateXServer(QSize screen = QSize(800, 600)) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) return;
        const QString size = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
        server_.emplace(QStringLiteral("Xvfb"),
                        QStringList{"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", size},
                        QProcessEnvironment::systemEnvironment());
        QProcess& process = server_->process();
        while (!process.canReadLine() && process.waitForReadyRead(10'000)) {}
        const QString number = QString::fromUtf8(process.readLine()).trimmed();
        if (!number.isEmpty()) display_ = u':' + number;
    }
    // ":N"; "" without Xvfb or when it did not start.
    const QString& display() const { return display_; }
    // Ends the server now, as a display that goes away under its clients.
    void stop() { server_.reset(); }

private:
    std::optional<GroupProcess> server_;
    QString display_;
};
