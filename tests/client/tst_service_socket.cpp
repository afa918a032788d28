// Where the private service's socket lives, the checks that keep its folder
// the user's own, and the request that goes over it.
#include "client/fetch.h"
#include "client/private_service.h"
#include "client/service_folder.h"
#include "payload/bytes.h"
#include "payload/encoding.h"
#include "payload/request.h"
#include "rendezvous/unix_address.h"

#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

// The tests run one after another, each with its own QTemporaryDir, so no folder or socket carries
// over from one test to the next.
class TestServiceSocket : public QObject {
    Q_OBJECT

private slots:
    void sendsTheSameRequestOverTheSocket();
    void folderCheck_data();
    void folderCheck();
    void serviceFolder_data();
    void serviceFolder();
    void folderFollowsTheInstallation_data();
    void folderFollowsTheInstallation();
    void programCandidates();
};

namespace {

// The installed service program, and the tag its folders carry.
constexpr const char* kProgram = "/usr/libexec/qrgen/qr-image-service";
// The tag that the chosen folder carries for kProgram; the installed-elsewhere row shows that
// another program path gets a different tag.
const QString kTag = QStringLiteral("568d173f");

// lstat reports a link as itself rather than its target; only the permission bits, sticky and
// set-id included, are kept, and 0 comes back when lstat fails.
mode_t ModeOf(const QString& path) {
    struct stat status {};
    return lstat(path.toLocal8Bit().constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

bool MakeFolder(const QString& path, mode_t mode) {
    const QByteArray name = path.toLocal8Bit();
    // mkdir's mode is reduced by the umask and cannot be trusted to set the sticky bit, so chmod
    // then sets the exact mode asked for.
    return mkdir(name.constData(), 0700) == 0 && chmod(name.constData(), mode) == 0;
}

// Takes one connection on `listener` and answers "ok"; returns the request
// as it arrived, up to its blank line.
std::string AnswerOnce(int listener) {
    // The same 10 s bound applies to the accept and to each read, so a client that never connects
    // or never finishes its request cannot hang the test.
    constexpr int kWaitMs = 10'000;
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, kWaitMs) != 1) return {};
    const int connection = accept(listener, nullptr, nullptr);
    std::string request;
    char chunk[512];
    pollfd reading{connection, POLLIN, 0};
    // Reading stops at the blank line ending the head, at a timeout, or at end-of-file or an
    // error.
    while (request.find("\r\n\r\n") == std::string::npos && poll(&reading, 1, kWaitMs) == 1) {
        const ssize_t got = read(connection, chunk, sizeof chunk);
        if (got <= 0) break;
        request.append(chunk, std::size_t(got));
    }
    const std::string_view answer = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // A short write is appended to the request, so the comparison in the test fails and shows why.
    if (write(connection, answer.data(), answer.size()) != ssize_t(answer.size())) request += "(answer not sent)";
    close(connection);
    return request;
}

}  // namespace

void TestServiceSocket::sendsTheSameRequestOverTheSocket() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("qr.sock").toStdString();
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // QVERIFY on the optional stops the test when no address is given back for the path.
    const std::optional<sockaddr_un> address = rendezvous::UnixSocketAddress(path);
    QVERIFY(address);
    QVERIFY(bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0);
    QVERIFY(listen(listener, 1) == 0);

    std::string request;
    // FetchUrl blocks until its answer arrives, so the single connection is served on another
    // thread; the join below comes before request is read.
    std::thread server([&] { request = AnswerOnce(listener); });
    const payload::Bytes body =
        client::FetchUrl(payload::RequestPrefix(payload::RequestKind::Plain, "http://127.0.0.1:8731") +
                             payload::EncodePayload("a b码"),
                         {}, path)
            .body;
    server.join();
    close(listener);

    QCOMPARE(std::string(body.begin(), body.end()), std::string("ok"));
    QCOMPARE(request, std::string("GET /api.php?el=l&m=10&w=300&text=%61%20%62%E7%A0%81 HTTP/1.0\r\n"
                                  "Host: 127.0.0.1:8731\r\n"
                                  "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                                  "Accept: */*\r\n"
                                  "\r\n"));
}

void TestServiceSocket::folderCheck_data() {
    // clang-format off
    QTest::addColumn<QString>("kind");
    // An offset of 1 asks for an owner other than us, so our own folder then counts as NotOwned.
    QTest::addColumn<int>("ownerOffset");  // added to our uid to give the owner asked for
    QTest::addColumn<int>("check");

    QTest::newRow("private") << "0700" << 0 << int(client::FolderCheck::Private);
    QTest::newRow("missing") << "missing" << 0 << int(client::FolderCheck::Missing);
    QTest::newRow("a file") << "file" << 0 << int(client::FolderCheck::NotAFolder);
    // The link points at the test's own private folder, yet the check reports Link, because the
    // link is judged as itself, not by its target.
    QTest::newRow("link to a private folder") << "link" << 0 << int(client::FolderCheck::Link);
    QTest::newRow("not ours") << "0700" << 1 << int(client::FolderCheck::NotOwned);
    QTest::newRow("group may read") << "0740" << 0 << int(client::FolderCheck::OpenToOthers);
    QTest::newRow("others may enter") << "0701" << 0 << int(client::FolderCheck::OpenToOthers);
    // The sticky bit does not make a folder private: any bit for group or others gives
    // OpenToOthers.
    QTest::newRow("sticky and open") << "1777" << 0 << int(client::FolderCheck::OpenToOthers);
    // clang-format on
}

void TestServiceSocket::folderCheck() {
    QFETCH(QString, kind);
    QFETCH(int, ownerOffset);
    QTemporaryDir dir;
    const QString path = dir.filePath("qrgen");
    if (kind == "file")
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    else if (kind == "link")
        QVERIFY(QFile::link(dir.path(), path));
    else if (kind != "missing")
        QVERIFY(MakeFolder(path, mode_t(kind.toUInt(nullptr, 8))));

    // The owner is checked against the uid passed in, not against the effective uid itself.
    QTEST(int(client::CheckPrivateFolder(path.toStdString(), geteuid() + uid_t(ownerOffset))), "check");
}

void TestServiceSocket::serviceFolder_data() {
    // clang-format off
    QTest::addColumn<QString>("runtimeDir");  // "" unset; relative to the test's folder
    QTest::addColumn<QString>("cacheDir");    // "" unset; relative to the test's folder
    QTest::addColumn<QString>("prepare");     // what is found in the runtime dir's or fallback's place
    QTest::addColumn<QString>("expected");    // the folder, relative to the test's folder
    QTest::addColumn<int>("check");

    // The fallback name carries the uid and the cache name carries the host name; the folder
    // inside the runtime dir carries only the tag.
    const QString uid = QString::number(geteuid());
    const QString fallback = "fallback/qrgen-" + uid + "-" + kTag;
    const QString cached = "cache/qrgen-" + QSysInfo::machineHostName() + "-" + kTag;
    const QString runQrgen = "run/qrgen-" + kTag;
    // A 100-character cache name is long enough that a socket path under it would not fit in
    // sun_path, so that row falls through to the fallback.
    const QString longCache = QString(100, 'c');
    const int usable = int(client::FolderCheck::Private);
    // Preference runs from the runtime dir to the cache dir to the fallback; a runtime dir that is
    // missing, unset or open to others passes the choice on to the cache.
    QTest::newRow("runtime dir") << "run" << "cache" << "0700" << runQrgen << usable;
    QTest::newRow("runtime dir unset") << "" << "cache" << "" << cached << usable;
    QTest::newRow("runtime dir missing") << "run" << "cache" << "" << cached << usable;
    QTest::newRow("runtime dir open to others") << "run" << "cache" << "0755" << cached << usable;
    QTest::newRow("cache folder made") << "" << "new/cache" << "" << "new/" + cached << usable;
    QTest::newRow("cache path too long") << "" << longCache << "" << fallback << usable;
    // Only the last level of the cache path is created; with its parent missing, the fallback is
    // taken.
    QTest::newRow("no home for the cache folder") << "" << "missing/cache" << "" << fallback << usable;
    QTest::newRow("no cache folder known") << "" << "" << "" << fallback << usable;
    // A bad qrgen folder inside a good runtime dir is still chosen and reported by its check,
    // instead of being passed over for the cache.
    QTest::newRow("qrgen a link") << "run" << "cache" << "link" << runQrgen << int(client::FolderCheck::Link);
    QTest::newRow("qrgen open to others") << "run" << "cache" << "open" << runQrgen
                                          << int(client::FolderCheck::OpenToOthers);
    QTest::newRow("fallback taken by a file") << "" << "" << "fallback file" << fallback
                                              << int(client::FolderCheck::NotAFolder);
    // clang-format on
}

void TestServiceSocket::serviceFolder() {
    QFETCH(QString, runtimeDir);
    QFETCH(QString, cacheDir);
    QFETCH(QString, prepare);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString run = dir.filePath("run");
    // Both parents must exist beforehand: one for the fallback root and one for the cache folder
    // that gets made.
    QVERIFY(QDir().mkdir(dir.filePath("fallback")));
    QVERIFY(QDir().mkdir(dir.filePath("new")));
    if (prepare == "0700" || prepare == "0755") QVERIFY(MakeFolder(run, mode_t(prepare.toUInt(nullptr, 8))));
    if (prepare == "link" || prepare == "open") QVERIFY(MakeFolder(run, 0700));
    if (prepare == "link") QVERIFY(QFile::link(dir.path(), run + "/qrgen-" + kTag));
    if (prepare == "open") QVERIFY(MakeFolder(run + "/qrgen-" + kTag, 0750));
    if (prepare == "fallback file")
        QVERIFY(QFile(dir.filePath("fallback/qrgen-" + QString::number(geteuid()) + "-" + kTag))
                    .open(QIODevice::WriteOnly));

    // An empty column stands for an unset directory and is passed as an empty string rather than
    // as a path inside the test folder.
    const auto inTest = [&dir](const QString& path) { return path.isEmpty() ? "" : dir.filePath(path).toStdString(); };
    const client::ServiceFolder folder = client::MakeServiceFolder(client::ChooseServiceFolder(
        {
            .runtimeDir = inTest(runtimeDir),
            .cacheDir = inTest(cacheDir),
            .fallbackRoot = dir.filePath("fallback").toStdString(),
        },
        kProgram));
    QCOMPARE(QString::fromStdString(folder.path), dir.filePath(expected));
    QTEST(int(folder.check), "check");
    // A folder reported as private must pass the check again on its own and leave room for its
    // socket path in sun_path.
    if (folder.check == client::FolderCheck::Private) {
        QCOMPARE(int(client::CheckPrivateFolder(folder.path, geteuid())), int(client::FolderCheck::Private));
        QVERIFY(client::SocketPathIn(folder.path).size() < sizeof(sockaddr_un::sun_path));
    }
    // A cache folder the code creates must be made 0700.
    if (cacheDir.startsWith("new/")) QCOMPARE(int(ModeOf(dir.filePath(cacheDir))), 0700);
}

void TestServiceSocket::folderFollowsTheInstallation_data() {
    // clang-format off
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::newRow("installed") << kProgram << "qrgen-" + kTag;
    QTest::newRow("installed elsewhere") << "/opt/qrgen/libexec/qrgen/qr-image-service" << "qrgen-9343ac86";
    // clang-format on
}

// Each installation has its service and windows to itself, so that none
// takes another's service for a stale one.
void TestServiceSocket::folderFollowsTheInstallation() {
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    // Owner-only permissions make the runtime dir acceptable, so the choice stays inside it and
    // the folder name alone is what differs between rows.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const std::string chosen =
        client::ChooseServiceFolder({.runtimeDir = dir.path().toStdString()}, program.toStdString());
    QCOMPARE(QString::fromStdString(chosen), dir.filePath(folder));
}

void TestServiceSocket::programCandidates() {
    // From a program in bin, the candidates are looked up in the sibling libexec/qrgen folder
    // first, then in the sibling service folder, in that order.
    QCOMPARE(
        client::ServiceProgramCandidates("/opt/qrgen/bin/qrgen"),
        (std::vector<std::string>{"/opt/qrgen/libexec/qrgen/qr-image-service", "/opt/qrgen/service/qr-image-service"}));
}

// A QCoreApplication without a GUI is enough for these tests.
QTEST_GUILESS_MAIN(TestServiceSocket)
#include "tst_service_socket.moc"
