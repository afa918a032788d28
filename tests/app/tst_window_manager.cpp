// qrgen under real window managers on a private Xvfb: the frame, not only
// the client area, is centred on the screen, and stays where it was after a
// refused maximize or fullscreen request. Skips when Xvfb, the window
// manager or the X utilities are missing.
#include "child_processes.h"
#include "client/private_service.h"
#include "support/private_service_peer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>
#include <csignal>

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// qrgen starts its service detached, outside every process group here: it is
// ended with the test instead of lingering until its idle exit. Its folder
// in the runtime folder is named after the installation.
struct EndServiceIn {
    QString runtimeFolder;
    ~EndServiceIn() {
        for (const pid_t service : running())
            testsupport::KillAndWait(service, SIGTERM);
    }
    // The services that answer on a socket in the runtime folder.
    std::vector<pid_t> running() const {
        std::vector<pid_t> services;
        for (const QString& folder : QDir(runtimeFolder).entryList({QStringLiteral("qrgen-*")}, QDir::Dirs)) {
            const std::string socket =
                QDir(runtimeFolder).filePath(folder + QStringLiteral("/qr-image-service.sock")).toStdString();
            if (const pid_t service = testsupport::ServerPid(socket); service > 0) services.push_back(service);
        }
        return services;
    }
};

// Runs a short X utility to its end; whether it succeeded.
bool Run(QProcess& process, const QStringList& command, const QProcessEnvironment& environment) {
    process.setProcessEnvironment(environment);
    process.start(command.first(), command.mid(1));
    return process.waitForFinished(2000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs a short X utility to its end; its output, or "" when it failed.
QString Query(const QStringList& command, const QProcessEnvironment& environment) {
    QProcess process;
    if (!Run(process, command, environment)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int Number(const QString& text, const QString& pattern) {
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The frame of the window `id` on the screen; invalid until the window
// manager has told its extents.
QRect Frame(const QString& id, const QProcessEnvironment& environment) {
    const QString window = Query({"xwininfo", "-id", id}, environment);
    const QString extents = Query({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}, environment);
    const QRegularExpressionMatch margins =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
    if (!margins.hasMatch()) return {};
    const int left = margins.captured(1).toInt(), right = margins.captured(2).toInt();
    const int top = margins.captured(3).toInt(), bottom = margins.captured(4).toInt();
    return QRect(Number(window, QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")) - left,
                 Number(window, QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")) - top,
                 Number(window, QStringLiteral("Width: (\\d+)")) + left + right,
                 Number(window, QStringLiteral("Height: (\\d+)")) + top + bottom);
}

// Where the window `id` asked the manager to put its frame (its normal hints'
// position, north-west gravity).
QPoint AskedPosition(const QString& id, const QProcessEnvironment& environment) {
    const QString hints = Query({"xprop", "-id", id, "WM_NORMAL_HINTS"}, environment);
    return QPoint(Number(hints, QStringLiteral("user specified location: (-?\\d+), ")),
                  Number(hints, QStringLiteral("user specified location: -?\\d+, (-?\\d+)")));
}

}  // namespace

class TestWindowManager : public QObject {
    Q_OBJECT

private slots:
    void frameCentredAndKept_data();
    void frameCentredAndKept();
};

void TestWindowManager::frameCentredAndKept_data() {
    // clang-format off
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("manager");
    // A state the manager sets and keeps on a fullscreen window too: once
    // it shows, the manager has handled every request sent before it.
    QTest::addColumn<QString>("marker");
    QTest::newRow("openbox") << "openbox" << QStringList{"openbox"} << "above";
    // xfwm4 reads its settings over D-Bus; it gets a bus of its own.
    QTest::newRow("xfwm4") << "xfwm4" << QStringList{"dbus-run-session", "--", "xfwm4", "--compositor=off"}
                           << "sticky";
    QTest::newRow("icewm") << "icewm" << QStringList{"icewm"} << "sticky";
    QTest::newRow("fluxbox") << "fluxbox" << QStringList{"fluxbox"} << "sticky";
    // clang-format on
}

void TestWindowManager::frameCentredAndKept() {
    QFETCH(QString, executable);
    QFETCH(QStringList, manager);
    QFETCH(QString, marker);
    const QString markerAtom = QStringLiteral("_NET_WM_STATE_") + marker.toUpper();
    for (const QString& tool : {QStringLiteral("Xvfb"), QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                                QStringLiteral("wmctrl"), executable, manager.first()}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    const PrivateXServer server(QSize(kScreenWidth, kScreenHeight));
    QVERIFY(!server.display().isEmpty());
    environment.insert(QStringLiteral("DISPLAY"), server.display());

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    GroupProcess windowManager(manager.first(), manager.mid(1), environment);
    // The window manager owns the screen once it has set its check window.
    const auto managed = [&] {
        return Query({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, environment).contains("window id");
    };
    QVERIFY2(QTest::qWaitFor(managed, 20'000), windowManager.process().readAllStandardError().constData());
    const EndServiceIn service{runtime.path()};
    GroupProcess qrgen(QStringLiteral(QRGEN_PATH), {}, environment);

    // Until the frame is known and centred where the window itself asked for
    // it: a manager may first place the frame there by its own rule (openbox
    // does) and only then where the window asked before it knew its frame.
    QString id;
    QRect frame;
    const auto centred = [&] {
        const QPoint centre((kScreenWidth - frame.width()) / 2, (kScreenHeight - frame.height()) / 2);
        return frame.topLeft() == centre && AskedPosition(id, environment) == centre;
    };
    const bool centredInTime = QTest::qWaitFor(
        [&] {
            const QString window = Query({"xwininfo", "-name", "二维码生成器ByVelkrand"}, environment);
            id = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-f]+)")).match(window).captured(1);
            if (!id.isEmpty()) frame = Frame(id, environment);
            return frame.isValid() && centred();
        },
        20'000);
    QVERIFY2(frame.isValid(), "no framed window appeared");
    QVERIFY(frame.height() > 324);
    QVERIFY(centredInTime);
    // The icon follows the first paint, at the desktop's sizes (xprop shows the small ones).
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString icon = Query({"xprop", "-id", id, "_NET_WM_ICON"}, environment);
            return icon.contains("Icon (16 x 16)") && icon.contains("Icon (48 x 48)");
        },
        20'000));

    // Each request twice: a manager that deletes the state property when it
    // drops the state (fluxbox) made the second one go unnoticed by Qt.
    for (const char* state :
         {"fullscreen", "fullscreen", "maximized_vert,maximized_horz", "maximized_vert,maximized_horz"}) {
        QProcess request;
        QVERIFY(Run(request, {"wmctrl", "-i", "-r", id, "-b", QStringLiteral("add,") + state}, environment));
        // The manager handles requests in turn: once the marker shows, it
        // has handled this one too, and the window's answer must come: the
        // frame back, title bar on screen, and no longer in the state. The
        // marker goes again, so the next request finds the state as this one
        // did (fluxbox deletes it when empty).
        for (const bool marked : {true, false}) {
            QProcess marking;
            QVERIFY(
                Run(marking, {"wmctrl", "-i", "-r", id, "-b", (marked ? "add," : "remove,") + marker}, environment));
            QRect now;
            QString states;
            const auto settled = [&] {
                now = Frame(id, environment);
                states = Query({"xprop", "-id", id, "_NET_WM_STATE"}, environment);
                return states.contains(markerAtom) == marked && !states.contains("FULLSCREEN") &&
                       !states.contains("MAXIMIZED") && now == frame;
            };
            if (QTest::qWaitFor(settled, 20'000)) continue;
            const QString told = state + (u' ' + states);
            QVERIFY2(states.contains(markerAtom) == marked, qPrintable("not handled: " + told));
            QVERIFY2(!states.contains("FULLSCREEN") && !states.contains("MAXIMIZED"), qPrintable(told));
            QCOMPARE(now, frame);
        }
    }

    // Woken once the window is seen, the service is up with no generate.
    if (!client::DesktopServiceRoute().privateService)
        QSKIP("this build reaches its service over TCP and starts none of its own");
    QVERIFY(QTest::qWaitFor([&] { return !service.running().empty(); }, 20'000));
}

QTEST_MAIN(TestWindowManager)
#include "tst_window_manager.moc"
