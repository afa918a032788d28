// The qrgen program from its command line: --help and --version answer on
// standard output without a window, and without a display it says so in one
// line and ends with status 1, never with Qt's abort. Nothing is started.
#include "app/start/command_line.h"
#include "child_processes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void program_data();
    void program();
};

void TestCommandLine::program_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("environment");  // NAME=value set, NAME alone removed
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");  // standard output
    QTest::addColumn<QString>("errors");  // standard error

    // With the offscreen platform a window would open and the program not end.
    const QStringList offscreen{"QT_QPA_PLATFORM=offscreen"};
    const QStringList noDisplay{"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    const QString help = QString::fromStdString(app::HelpText());
    // clang-format off
    QTest::newRow("--help") << QStringList{"--help"} << offscreen << 0 << help << "";
    QTest::newRow("--version") << QStringList{"--version"} << offscreen << 0 << "qrgen " QRGEN_VERSION "\n" << "";
    QTest::newRow("--help after a Qt option") << QStringList{"-platform", "offscreen", "--help"} << offscreen << 0
                                              << help << "";
    QTest::newRow("--help without a display") << QStringList{"--help"} << noDisplay << 0 << help << "";
    QTest::newRow("no display") << QStringList{} << noDisplay << 1 << ""
                                << "qrgen: 没有图形显示（DISPLAY 和 WAYLAND_DISPLAY 都没有设置），无法打开窗口。\n";
    QTest::newRow("display that does not answer") << QStringList{} << QStringList{noDisplay + QStringList{"DISPLAY=:31999"}}
                                                  << 1 << "" << "qrgen: 无法连接图形显示（DISPLAY=:31999），无法打开窗口。\n";
    // clang-format on
}

void TestCommandLine::program() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, environment);
    QFETCH(int, status);
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X31999"))) QSKIP("display :31999 exists here");
    QTemporaryDir runtime;
    const ChildRun qrgen =
        RunChild(QStringLiteral(QRGEN_PATH), args,
                 WithChanges(QProcessEnvironment::systemEnvironment(),
                             QStringList{QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()} + environment),
                 10'000);
    QVERIFY2(qrgen.finished, "qrgen did not end: it opened a window");
    QCOMPARE(qrgen.exitCode, status);
    QTEST(QString::fromUtf8(qrgen.output), "output");
    QTEST(QString::fromUtf8(qrgen.errors), "errors");
    // No service was started, no folder made for one.
    QCOMPARE(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
