// The window reaching its own private service, with no service running at
// first: started on demand, shared, restarted, closed to other accounts,
// kept apart from another installation's, and through an upgrade. Each test
// has its own runtime folder and ends every service it caused.
#include "app/window/generate_failure.h"
#include "client/service_folder.h"
#include "client/window_lock.h"
#include "rendezvous/unix_address.h"
#include "support/fake_platform.h"
#include "support/private_service_peer.h"
#include "support/qr_decode.h"
#include "window_driver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kWaitLimitMs = 10'000;

mode_t ModeOf(const QString& path) {
    struct stat status {};
    return lstat(path.toLocal8Bit().constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// What the picture box holds after one press of the text page's button;
// nullopt when it holds nothing.
std::optional<std::string> GenerateText(app::MainWindow& window, const QString& text) {
    const auto picture = Generate(window, {"编辑框_文本=" + text}, "按钮1");
    if (picture.empty()) return std::nullopt;
    return testsupport::DecodeQrImage(picture);
}

// Connects to `socketPath` as the account `uid` in a forked child; 0 when
// refused for lack of permission, 1 when connected.
int ConnectAs(uid_t uid, const std::string& socketPath) {
    const std::optional<sockaddr_un> address = rendezvous::UnixSocketAddress(socketPath);
    if (!address) return -1;
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls: the test has threads.
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(3);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) _exit(1);
        _exit(errno == EACCES ? 0 : 2);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

class TestPrivateService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void generateStartsOneSharedService();
    void serviceIsStartedAgain_data();
    void serviceIsStartedAgain();
    void unsafeFolderFailsWithoutService_data();
    void unsafeFolderFailsWithoutService();
    void otherAccountCannotConnect_data();
    void otherAccountCannotConnect();
    void twoServicesStartedAtOnceLeaveOne();
    void idleServiceEnds();
    void replacedServiceProgramIsNotUsed();
    void serviceEndsWhenItsProgramGoes_data();
    void serviceEndsWhenItsProgramGoes();
    void updatedWindowKeepsGenerating_data();
    void updatedWindowKeepsGenerating();
    void installationsKeepTheirOwnServices();
    void folderIsChosenOncePerWindow();
    void serviceEndsAfterTheLastWindow();
    void unusableProgramReportedAtOnce_data();
    void unusableProgramReportedAtOnce();
    void otherAccountCannotBlockTheFallback();

private:
    QString folder() const { return QString::fromStdString(service_.privateService->folder); }
    std::string socketPath() const { return (folder() + QStringLiteral("/qr-image-service.sock")).toStdString(); }
    // The service itself, as the program would start it; on socketPath()
    // unless `socket` is given.
    std::unique_ptr<QProcess> startService(const QStringList& extraArgs, const std::string& socket = {});
    // A copy of the service program in a folder of the test's own, which the
    // test may replace as a package upgrade would.
    std::string copyServiceProgram(const QString& name);
    // The window's service from now on: started from `program`, its folder
    // chosen in the test's runtime folder.
    void useServiceProgram(const std::string& program);
    // What a package upgrade does to `path`: a new file renamed over it.
    bool replaceFile(const std::string& path);
    // The generate failure message `failure` gives, naming `path`.
    static std::string failedMessage(client::ServiceFailure failure, const std::string& path = {},
                                     client::FolderCheck check = client::FolderCheck::Private);

    std::unique_ptr<QTemporaryDir> runtime_;
    std::vector<std::string> otherSockets_;  // services elsewhere than socketPath() to end
    client::ServiceRoute service_;
    FakePlatform platform_;
    std::unique_ptr<app::MainWindow> window_;
};

void TestPrivateService::init() {
    runtime_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
    qputenv("XDG_RUNTIME_DIR", runtime_->path().toLocal8Bit());
    useServiceProgram(testsupport::ServiceProgramPath());
    platform_ = FakePlatform();
    window_ = std::make_unique<app::MainWindow>(platform_, service_);
}

void TestPrivateService::cleanup() {
    window_.reset();
    otherSockets_.push_back(socketPath());
    for (const std::string& socket : otherSockets_) {
        for (pid_t pid = testsupport::ServerPid(socket); pid > 0; pid = testsupport::ServerPid(socket))
            QVERIFY(testsupport::KillAndWait(pid, SIGKILL));
    }
    otherSockets_.clear();
    runtime_.reset();
}

std::string TestPrivateService::copyServiceProgram(const QString& name) {
    const QString copy = runtime_->filePath(name);
    if (!QFile::copy(QString::fromStdString(testsupport::ServiceProgramPath()), copy)) return {};
    return copy.toStdString();
}

void TestPrivateService::useServiceProgram(const std::string& program) {
    service_ = client::ServiceRoute{
        .privateService = client::PrivateServiceFor({.runtimeDir = runtime_->path().toStdString()}, program)};
}

bool TestPrivateService::replaceFile(const std::string& path) {
    const QString next = QString::fromStdString(path + ".new");
    return QFile::copy(QString::fromStdString(path), next) &&
           std::rename(next.toLocal8Bit().constData(), path.c_str()) == 0;
}

std::string TestPrivateService::failedMessage(client::ServiceFailure failure, const std::string& path,
                                              client::FolderCheck check) {
    return app::GenerateFailedMessage(client::ServiceReply{{{}, client::FetchFailure::NotSent}, failure, path, check});
}

std::unique_ptr<QProcess> TestPrivateService::startService(const QStringList& extraArgs, const std::string& socket) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QString::fromStdString(testsupport::ServiceProgramPath()),
                   QStringList{"--socket", QString::fromStdString(socket.empty() ? socketPath() : socket)} + extraArgs);
    return process;
}

void TestPrivateService::generateStartsOneSharedService() {
    QCOMPARE(GenerateText(*window_, "私有服务 first"), std::optional<std::string>("私有服务 first"));
    QCOMPARE(platform_.messages, std::vector<ShownMessage>{});
    QCOMPARE(ModeOf(folder()), mode_t(0700));
    QCOMPARE(ModeOf(QString::fromStdString(socketPath())), mode_t(0600));
    const pid_t pid = testsupport::ServerPid(socketPath());
    QVERIFY(pid > 0);

    QCOMPARE(GenerateText(*window_, "second"), std::optional<std::string>("second"));
    QCOMPARE(testsupport::ServerPid(socketPath()), pid);
    FakePlatform otherPlatform;
    app::MainWindow otherWindow(otherPlatform, service_);
    QCOMPARE(GenerateText(otherWindow, "another window"), std::optional<std::string>("another window"));
    QCOMPARE(testsupport::ServerPid(socketPath()), pid);
}

void TestPrivateService::serviceIsStartedAgain_data() {
    // clang-format off
    QTest::addColumn<bool>("killed");
    QTest::newRow("service killed while the window is open") << true;
    QTest::newRow("stale socket file") << false;
    // clang-format on
}

void TestPrivateService::serviceIsStartedAgain() {
    QFETCH(bool, killed);
    pid_t before = -1;
    if (killed) {
        QCOMPARE(GenerateText(*window_, "before"), std::optional<std::string>("before"));
        before = testsupport::ServerPid(socketPath());
        QVERIFY(testsupport::KillAndWait(before, SIGKILL));
    } else {
        QVERIFY(QDir().mkdir(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(testsupport::MakeStaleSocket(socketPath()));
    }
    QVERIFY(QFileInfo::exists(QString::fromStdString(socketPath())));
    QCOMPARE(testsupport::ServerPid(socketPath()), -1);

    QCOMPARE(GenerateText(*window_, "after"), std::optional<std::string>("after"));
    QCOMPARE(platform_.messages, std::vector<ShownMessage>{});
    const pid_t after = testsupport::ServerPid(socketPath());
    QVERIFY(after > 0 && after != before);
}

void TestPrivateService::unsafeFolderFailsWithoutService_data() {
    // clang-format off
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a private folder") << "link";
    QTest::newRow("open to others") << "open";
    QTest::newRow("a file") << "file";
    // clang-format on
}

void TestPrivateService::unsafeFolderFailsWithoutService() {
    QFETCH(QString, kind);
    QTemporaryDir elsewhere;
    if (kind == "link")
        QVERIFY(QFile::link(elsewhere.path(), folder()));
    else if (kind == "open")
        QVERIFY(QDir().mkdir(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    else
        QVERIFY(QFile(folder()).open(QIODevice::WriteOnly));

    QCOMPARE(GenerateText(*window_, "secret"), std::nullopt);
    const client::FolderCheck check = kind == "link"   ? client::FolderCheck::Link
                                      : kind == "open" ? client::FolderCheck::OpenToOthers
                                                       : client::FolderCheck::NotAFolder;
    const std::string message = failedMessage(client::ServiceFailure::FolderUnusable, folder().toStdString(), check);
    QCOMPARE(platform_.messages,
             (std::vector<ShownMessage>{{message, msgbox::kStopIcon, std::string(msgbox::kErrorTitle)}}));
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    if (kind == "open") QVERIFY(QDir(folder()).isEmpty());
}

void TestPrivateService::otherAccountCannotConnect_data() {
    // clang-format off
    QTest::addColumn<bool>("foldersOpened");
    QTest::newRow("private folder") << false;
    // The socket's own mode must hold even where its folder would not.
    QTest::newRow("folders opened to others") << true;
    // clang-format on
}

void TestPrivateService::otherAccountCannotConnect() {
    if (geteuid() != 0) QSKIP("changing to another account needs root");
    QFETCH(bool, foldersOpened);
    QCOMPARE(GenerateText(*window_, "mine"), std::optional<std::string>("mine"));
    if (foldersOpened) {
        for (const QString& path : {runtime_->path(), folder()})
            QVERIFY(chmod(path.toLocal8Bit().constData(), 0711) == 0);
    }
    QCOMPARE(ConnectAs(kNobody, socketPath()), 0);
    QCOMPARE(ConnectAs(geteuid(), socketPath()), 1);
}

void TestPrivateService::twoServicesStartedAtOnceLeaveOne() {
    QVERIFY(QDir().mkdir(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto first = startService({});
    const auto second = startService({});
    QTRY_VERIFY_WITH_TIMEOUT(first->state() == QProcess::NotRunning || second->state() == QProcess::NotRunning,
                             kWaitLimitMs);
    QProcess& ended = first->state() == QProcess::NotRunning ? *first : *second;
    QProcess& serving = &ended == first.get() ? *second : *first;
    QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended.exitCode(), 0);
    QCOMPARE(testsupport::ServerPid(socketPath()), pid_t(serving.processId()));

    serving.terminate();
    QVERIFY(serving.waitForFinished(kWaitLimitMs));
    QCOMPARE(serving.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(socketPath())));
}

void TestPrivateService::idleServiceEnds() {
    QVERIFY(QDir().mkdir(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto process = startService({"--idle-exit", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::ServerPid(socketPath()), pid_t(process->processId()), kWaitLimitMs);
    QCOMPARE(GenerateText(*window_, "last"), std::optional<std::string>("last"));

    QVERIFY(process->waitForFinished(kWaitLimitMs));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(socketPath())));
}

// As after a package upgrade: a window opened after it is never served by
// the service left running from the old file, and that service ends.
void TestPrivateService::replacedServiceProgramIsNotUsed() {
    useServiceProgram(copyServiceProgram("qr-image-service"));
    QVERIFY(!service_.privateService->program.empty());
    app::MainWindow before(platform_, service_);
    QCOMPARE(GenerateText(before, "old"), std::optional<std::string>("old"));
    const pid_t old = testsupport::ServerPid(socketPath());
    QVERIFY(old > 0);

    QVERIFY(replaceFile(service_.privateService->program));
    app::MainWindow after(platform_, service_);
    QCOMPARE(GenerateText(after, "new"), std::optional<std::string>("new"));
    QCOMPARE(platform_.messages, std::vector<ShownMessage>{});
    const pid_t current = testsupport::ServerPid(socketPath());
    QVERIFY(current > 0 && current != old);
    QCOMPARE(rendezvous::RunningProgramOf(current), rendezvous::IdentityOf(service_.privateService->program));
    QVERIFY(testsupport::KillAndWait(old, 0));
}

void TestPrivateService::serviceEndsWhenItsProgramGoes_data() {
    // clang-format off
    QTest::addColumn<bool>("removed");
    QTest::newRow("replaced") << false;
    QTest::newRow("removed") << true;
    // clang-format on
}

// With no window asking, the old service ends by itself and cleans up.
void TestPrivateService::serviceEndsWhenItsProgramGoes() {
    QFETCH(bool, removed);
    useServiceProgram(copyServiceProgram("qr-image-service"));
    window_ = std::make_unique<app::MainWindow>(platform_, service_);
    QCOMPARE(GenerateText(*window_, "old"), std::optional<std::string>("old"));
    const pid_t old = testsupport::ServerPid(socketPath());
    QVERIFY(old > 0);

    if (removed)
        QVERIFY(QFile::remove(QString::fromStdString(service_.privateService->program)));
    else
        QVERIFY(replaceFile(service_.privateService->program));
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::ServerPid(socketPath()), pid_t(-1), kWaitLimitMs);
    QVERIFY(testsupport::KillAndWait(old, 0));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(socketPath())));
}

void TestPrivateService::updatedWindowKeepsGenerating_data() {
    // clang-format off
    QTest::addColumn<bool>("removed");
    QTest::newRow("upgraded: served by the new service") << false;
    QTest::newRow("removed: says so") << true;
    // clang-format on
}

// A window opened before an upgrade asks the new service, as the request
// does not change between versions; the old service is stopped, never asked.
// Once the program is removed, the window says so.
void TestPrivateService::updatedWindowKeepsGenerating() {
    QFETCH(bool, removed);
    const std::string windowProgram = copyServiceProgram("qrgen");
    useServiceProgram(copyServiceProgram("qr-image-service"));
    service_.privateService->windowProgram = rendezvous::ProgramAt(windowProgram);
    window_ = std::make_unique<app::MainWindow>(platform_, service_);
    QCOMPARE(GenerateText(*window_, "before the update"), std::optional<std::string>("before the update"));
    const pid_t old = testsupport::ServerPid(socketPath());
    QVERIFY(old > 0);

    for (const std::string& file : {windowProgram, service_.privateService->program})
        QVERIFY(removed ? QFile::remove(QString::fromStdString(file)) : replaceFile(file));
    const auto shown = GenerateText(*window_, "after the update");
    QVERIFY(testsupport::KillAndWait(old, 0));
    if (removed) {
        QCOMPARE(shown, std::nullopt);
        QCOMPARE(platform_.messages,
                 (std::vector<ShownMessage>{{failedMessage(client::ServiceFailure::ProgramReplaced, windowProgram),
                                             msgbox::kStopIcon, std::string(msgbox::kErrorTitle)}}));
        QCOMPARE(testsupport::ServerPid(socketPath()), -1);
        return;
    }
    QCOMPARE(shown, std::optional<std::string>("after the update"));
    QCOMPARE(platform_.messages, std::vector<ShownMessage>{});
    const pid_t current = testsupport::ServerPid(socketPath());
    QVERIFY(current > 0 && current != old);
    QCOMPARE(rendezvous::RunningProgramOf(current), rendezvous::IdentityOf(service_.privateService->program));
}

// Two installations of one user, a window of each: each keeps its own
// service however the generates alternate, and neither stops the other's.
void TestPrivateService::installationsKeepTheirOwnServices() {
    const client::ServiceRoute first{.privateService = client::PrivateServiceFor(
                                         {.runtimeDir = runtime_->path().toStdString()}, copyServiceProgram("first"))};
    const client::ServiceRoute second{
        .privateService =
            client::PrivateServiceFor({.runtimeDir = runtime_->path().toStdString()}, copyServiceProgram("second"))};
    QVERIFY(first.privateService->folder != second.privateService->folder);
    std::vector<pid_t> services;
    for (const client::ServiceRoute& route : {first, second}) {
        const std::string socket = client::SocketPathIn(route.privateService->folder);
        otherSockets_.push_back(socket);
        FakePlatform platform;
        app::MainWindow window(platform, route);
        QCOMPARE(GenerateText(window, "start"), std::optional<std::string>("start"));
        services.push_back(testsupport::ServerPid(socket));
        QVERIFY(services.back() > 0);
    }
    FakePlatform platform;
    app::MainWindow firstWindow(platform, first);
    app::MainWindow secondWindow(platform, second);
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(GenerateText(firstWindow, "first"), std::optional<std::string>("first"));
        QCOMPARE(GenerateText(secondWindow, "second"), std::optional<std::string>("second"));
    }
    QCOMPARE(platform.messages, std::vector<ShownMessage>{});
    QCOMPARE(testsupport::ServerPid(client::SocketPathIn(first.privateService->folder)), services[0]);
    QCOMPARE(testsupport::ServerPid(client::SocketPathIn(second.privateService->folder)), services[1]);
}

// Where the folder would go may change while the window is open (a renamed
// host, a runtime folder made private): the window, its lock and its
// service stay in the one folder chosen when it opened.
void TestPrivateService::folderIsChosenOncePerWindow() {
    const QString run = runtime_->filePath("run");
    QVERIFY(QDir().mkdir(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    service_ = client::ServiceRoute{
        .privateService = client::PrivateServiceFor(
            {.runtimeDir = run.toStdString(), .cacheDir = runtime_->filePath("cache").toStdString()},
            testsupport::ServiceProgramPath())};
    QVERIFY(folder().startsWith(runtime_->filePath("cache/")));
    const client::WindowLock windowLock(service_);
    QVERIFY(windowLock.held());
    window_ = std::make_unique<app::MainWindow>(platform_, service_);
    QCOMPARE(GenerateText(*window_, "first"), std::optional<std::string>("first"));
    const pid_t pid = testsupport::ServerPid(socketPath());
    QVERIFY(pid > 0);

    QVERIFY(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(GenerateText(*window_, "second"), std::optional<std::string>("second"));
    QCOMPARE(testsupport::ServerPid(socketPath()), pid);
    QCOMPARE(QDir(run).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The service stays while a window is open, however long it is idle, and
// ends soon after the last one closes, leaving nothing in the runtime folder.
void TestPrivateService::serviceEndsAfterTheLastWindow() {
    service_.privateService->idleExitSeconds = 1;
    auto windowLock = std::make_unique<client::WindowLock>(service_);
    QVERIFY(windowLock->held());
    window_ = std::make_unique<app::MainWindow>(platform_, service_);
    QCOMPARE(GenerateText(*window_, "kept"), std::optional<std::string>("kept"));
    const pid_t pid = testsupport::ServerPid(socketPath());
    QVERIFY(pid > 0);
    // A service with no window, started after the last request, ends once
    // idle: by then ours has been idle at least as long.
    const QTemporaryDir unheld;
    QVERIFY(unheld.isValid());
    const std::string unheldSocket = unheld.filePath(QStringLiteral("qr-image-service.sock")).toStdString();
    otherSockets_.push_back(unheldSocket);
    const auto idle = startService({"--idle-exit", "1"}, unheldSocket);
    QVERIFY(idle->waitForFinished(kWaitLimitMs));
    QCOMPARE(idle->exitCode(), 0);
    QCOMPARE(testsupport::ServerPid(socketPath()), pid);

    windowLock.reset();
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::ServerPid(socketPath()), pid_t(-1), kWaitLimitMs);
    QVERIFY(testsupport::KillAndWait(pid, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder()), kWaitLimitMs);
    QCOMPARE(QDir(runtime_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestPrivateService::unusableProgramReportedAtOnce_data() {
    // clang-format off
    QTest::addColumn<QString>("program");  // "": missing
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("slowReaper");  // the orphaned service stays a zombie until the check is done
    QTest::newRow("missing") << "" << 0 << int(client::ServiceFailure::ProgramMissing) << false;
    QTest::newRow("not executable") << "#!/bin/sh\n" << 0644 << int(client::ServiceFailure::ProgramUnrunnable) << false;
    QTest::newRow("not a program") << "just text\n" << 0755 << int(client::ServiceFailure::ProgramUnrunnable) << false;
    QTest::newRow("ends at its start") << "#!/bin/sh\nexit 1\n" << 0755 << int(client::ServiceFailure::ProgramUnrunnable) << false;
    QTest::newRow("ends at its start, not reaped") << "#!/bin/sh\nexit 1\n" << 0755
                                                   << int(client::ServiceFailure::ProgramUnrunnable) << true;
    // clang-format on
}

// A broken installation is named as such without the wait for a service
// that never comes.
void TestPrivateService::unusableProgramReportedAtOnce() {
    QFETCH(QString, program);
    QFETCH(int, mode);
    QFETCH(int, failure);
    QFETCH(bool, slowReaper);
    const QString path = runtime_->filePath("libexec/qr-image-service");
    QVERIFY(QDir().mkdir(runtime_->filePath("libexec")));
    if (!program.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(program.toUtf8()) == program.toUtf8().size());
        file.close();
        QCOMPARE(chmod(path.toLocal8Bit().constData(), mode_t(mode)), 0);
    }
    useServiceProgram(path.toStdString());
    window_ = std::make_unique<app::MainWindow>(platform_, service_);

    // As a session's subreaper that collects its orphans only now and then.
    if (slowReaper) QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QElapsedTimer clock;
    clock.start();
    const auto shown = GenerateText(*window_, "secret");
    const qint64 elapsed = clock.elapsed();
    if (slowReaper) {
        QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {}
    }
    QCOMPARE(shown, std::nullopt);
    // The wait for a service that starts is 5 s; this is well below it.
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed) + " ms"));
    QCOMPARE(platform_.messages,
             (std::vector<ShownMessage>{{failedMessage(client::ServiceFailure(failure), path.toStdString()),
                                         msgbox::kStopIcon, std::string(msgbox::kErrorTitle)}}));
}

// Without a runtime folder, a folder another account made first where the
// service used to go (/tmp/qrgen-<uid>-<tag>, mode 0777) neither blocks nor
// sees anything: the service goes to the user's own cache folder.
void TestPrivateService::otherAccountCannotBlockTheFallback() {
    if (geteuid() != 0) QSKIP("making a folder of another account needs root");
    const QString fallbackRoot = runtime_->filePath("tmp");
    const std::string program = testsupport::ServiceProgramPath();
    QVERIFY(QDir().mkpath(fallbackRoot));
    const QString taken =
        QString::fromStdString(client::ChooseServiceFolder({.fallbackRoot = fallbackRoot.toStdString()}, program));
    QVERIFY(QDir().mkpath(taken));
    QCOMPARE(chown(taken.toLocal8Bit().constData(), kNobody, kNobody), 0);
    QCOMPARE(chmod(taken.toLocal8Bit().constData(), 0777), 0);
    QVERIFY(QDir().mkpath(runtime_->filePath("home")));
    service_.privateService = client::PrivateServiceFor(
        {.cacheDir = runtime_->filePath("home/.cache").toStdString(), .fallbackRoot = fallbackRoot.toStdString()},
        program);
    const client::ServiceFolder folder = client::MakeServiceFolder(service_.privateService->folder);
    QCOMPARE(int(folder.check), int(client::FolderCheck::Private));
    otherSockets_.push_back(client::SocketPathIn(folder.path));
    window_ = std::make_unique<app::MainWindow>(platform_, service_);

    QCOMPARE(GenerateText(*window_, "not blocked"), std::optional<std::string>("not blocked"));
    QCOMPARE(platform_.messages, std::vector<ShownMessage>{});
    QVERIFY(testsupport::ServerPid(client::SocketPathIn(folder.path)) > 0);
    QVERIFY(QDir(taken).isEmpty());
}

QTEST_MAIN(TestPrivateService)
#include "tst_private_service.moc"
