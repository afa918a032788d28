// qrgen under real window managers on a private Xvfb: the frame, not only
// the client area, is centred on the screen, and stays where it was after a
// refused maximize or fullscreen request. Skips when Xvfb, the window
// manager or the X utilities are missing.
#include "child_processes.h"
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
        for (const QString& folder : QDir(runtimeFolder).entryList({QStringLiteral("qrgen-*")}, QDir::Dirs)) {
            const std::string socket =
                QDir(runtimeFolder).filePath(folder + QStringLiteral("/qr-image-service.sock")).toStdString();
            if (const pid_t service = testsupport::ServerPid(socket); service > 0)
                testsupport::KillAndWait(service, SIGTERM);
        }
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
    QTest::newRow("openbox") << "openbox" << QStringList{"openbox"};
    // xfwm4 reads its settings over D-Bus; it gets a bus of its own.
    QTest::newRow("xfwm4") << "xfwm4" << QStringList{"dbus-run-session", "--", "xfwm4", "--compositor=off"};
    QTest::newRow("icewm") << "icewm" << QStringList{"icewm"};
    QTest::newRow("fluxbox") << "fluxbox" << QStringList{"fluxbox"};
    // clang-format on
}

void TestWindowManager::frameCentredAndKept() {
    QFETCH(QString, executable);
    QFETCH(QStringList, manager);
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
    for (int i = 0; i < 200 && !managed(); ++i)
        QTest::qWait(100);
    QVERIFY2(managed(), windowManager.process().readAllStandardError().constData());
    const EndServiceIn service{runtime.path()};
    GroupProcess qrgen(QStringLiteral(QRGEN_PATH), {}, environment);

    // Poll until the frame is known and centred, at most ten seconds.
    QString id;
    QRect frame;
    const auto centred = [&] {
        return frame.topLeft() == QPoint((kScreenWidth - frame.width()) / 2, (kScreenHeight - frame.height()) / 2);
    };
    for (int i = 0; i < 100 && !(frame.isValid() && centred()); ++i) {
        QTest::qWait(100);
        const QString window = Query({"xwininfo", "-name", "二维码生成器ByVelkrand"}, environment);
        id = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-f]+)")).match(window).captured(1);
        if (!id.isEmpty()) frame = Frame(id, environment);
    }
    QVERIFY2(frame.isValid(), "no framed window appeared");
    QVERIFY(frame.height() > 324);
    QVERIFY(centred());

    // Each request twice: a manager that deletes the state property when it
    // drops the state (fluxbox) made the second one go unnoticed by Qt.
    for (const char* state :
         {"fullscreen", "fullscreen", "maximized_vert,maximized_horz", "maximized_vert,maximized_horz"}) {
        QProcess request;
        QVERIFY(Run(request, {"wmctrl", "-i", "-r", id, "-b", QStringLiteral("add,") + state}, environment));
        // The manager acts and the window answers; then the frame must be
        // back, title bar on screen, and no longer in the state.
        QTest::qWait(700);
        QRect now;
        QString states;
        for (int i = 0; i < 30; ++i) {
            now = Frame(id, environment);
            states = Query({"xprop", "-id", id, "_NET_WM_STATE"}, environment);
            if (now == frame && !states.contains("FULLSCREEN") && !states.contains("MAXIMIZED")) break;
            QTest::qWait(100);
        }
        QVERIFY2(!states.contains("FULLSCREEN") && !states.contains("MAXIMIZED"), qPrintable(state + (u' ' + states)));
        QCOMPARE(now, frame);
    }
}

QTEST_MAIN(TestWindowManager)
#include "tst_window_manager.moc"
