// The lock files the windows and the service meet on: who may take a lock,
// and that a lock on a file gone from its path counts for nobody.
#include "rendezvous/lock_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

using namespace rendezvous;
using Outcome = LockAttempt::Outcome;

Q_DECLARE_METATYPE(Outcome)

class TestServiceSystem : public QObject {
    Q_OBJECT
private slots:
    void lockMeetsTheHoldersLock_data();
    void lockMeetsTheHoldersLock();
    void lockFileThatCannotBeMadeIsNotBusy_data();
    void lockFileThatCannotBeMadeIsNotBusy();
    void lockOnAReplacedFileCountsForNobody();
};

void TestServiceSystem::lockMeetsTheHoldersLock_data() {
    // clang-format off
    QTest::addColumn<int>("held");  // 0: nobody holds the file
    QTest::addColumn<int>("wanted");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("free, shared") << 0 << LOCK_SH << Outcome::Taken;
    QTest::newRow("free, exclusive") << 0 << LOCK_EX << Outcome::Taken;
    QTest::newRow("shared beside shared") << LOCK_SH << LOCK_SH << Outcome::Taken;
    QTest::newRow("exclusive beside shared") << LOCK_SH << LOCK_EX << Outcome::Busy;
    QTest::newRow("shared beside exclusive") << LOCK_EX << LOCK_SH << Outcome::Busy;
    // clang-format on
}

// Made when missing with mode 0600; the holder's lock decides.
void TestServiceSystem::lockMeetsTheHoldersLock() {
    QFETCH(int, held);
    QFETCH(int, wanted);
    QFETCH(Outcome, outcome);
    QTemporaryDir dir;
    const std::string path = dir.filePath("window.lock").toStdString();
    const LockAttempt holder = held ? TryLockFileAt(path, held) : LockAttempt{Outcome::Busy};
    if (held) QCOMPARE(holder.outcome, Outcome::Taken);

    const LockAttempt attempt = TryLockFileAt(path, wanted);
    QCOMPARE(attempt.outcome, outcome);
    QCOMPARE(attempt.fd >= 0, outcome == Outcome::Taken);
    struct stat status {};
    QVERIFY(stat(path.c_str(), &status) == 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    if (attempt.fd >= 0) close(attempt.fd);
    if (holder.fd >= 0) close(holder.fd);
}

void TestServiceSystem::lockFileThatCannotBeMadeIsNotBusy_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("folder gone") << false;
    QTest::newRow("a link at the path") << true;
}

// The service tells a file no window can hold from one a window holds.
void TestServiceSystem::lockFileThatCannotBeMadeIsNotBusy() {
    QFETCH(bool, link);
    QTemporaryDir dir;
    const std::string target = dir.filePath("target").toStdString();
    const std::string path = link ? dir.filePath("window.lock").toStdString() : target + "/gone/window.lock";
    if (link) QVERIFY(symlink(target.c_str(), path.c_str()) == 0);

    const LockAttempt attempt = TryLockFileAt(path, LOCK_EX);
    QCOMPARE(attempt.outcome, Outcome::CannotOpen);
    QCOMPARE(attempt.fd, -1);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(target)));
}

// An ending process removes its lock file: a lock taken on the old file must
// not count, and the one made anew at the path can be taken.
void TestServiceSystem::lockOnAReplacedFileCountsForNobody() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("qr.sock.lock").toStdString();
    QCOMPARE(ServiceLockPath(dir.filePath("qr.sock").toStdString()), path);
    const int opened = OpenLockFile(path);
    QVERIFY(opened >= 0);
    QVERIFY(LockedFileIsAt(opened, path));
    QVERIFY(unlink(path.c_str()) == 0);
    QVERIFY(!LockedFileIsAt(opened, path));

    const LockAttempt anew = TryLockFileAt(path, LOCK_EX);
    QCOMPARE(anew.outcome, Outcome::Taken);
    QVERIFY(!LockedFileIsAt(opened, path));
    QVERIFY(LockedFileIsAt(anew.fd, path));
    close(anew.fd);
    close(opened);
}

QTEST_GUILESS_MAIN(TestServiceSystem)
#include "tst_service_system.moc"
