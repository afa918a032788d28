// The program asked to end while a request stalls: SIGTERM, SIGINT and
// SIGHUP abandon the request and end the program within about a second, as
// after closing the window, with its drag folder gone. The window runs as
// drag_folder_child against a scripted server that never answers.
#include "support/fixture_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestQuitSignals : public QObject {
    Q_OBJECT

private slots:
    void endDuringAStalledRequest_data();
    void endDuringAStalledRequest();
};

void TestQuitSignals::endDuringAStalledRequest_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestQuitSignals::endDuringAStalledRequest() {
    QFETCH(int, signal);
    constexpr int kWaitLimitMs = 10'000;
    testsupport::FixtureServer server;
    server.enqueue(testsupport::Answer{"", testsupport::Answer::Ending::Stall});
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), parent.path());
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(DRAG_FOLDER_CHILD), {QString::fromStdString(server.baseAddress())});
    while (!window.canReadLine() && window.waitForReadyRead(kWaitLimitMs)) {}
    const QString dragged = QString::fromUtf8(window.readLine()).trimmed();
    QVERIFY(QFileInfo::exists(dragged));
    // The request is out, and no answer will come before the fetch's own
    // 30-second limit.
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 1, kWaitLimitMs);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(pid_t(window.processId()), signal), 0);
    QVERIFY(window.waitForFinished(kWaitLimitMs));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 0);
    // About a second, with room for a loaded machine: far from the 30 s the
    // request would have held it.
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed) + " ms"));
    QVERIFY(!QFileInfo::exists(QFileInfo(dragged).absolutePath()));
}

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quit_signals.moc"
