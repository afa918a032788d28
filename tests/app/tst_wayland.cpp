// The window on a Wayland compositor: a headless weston of the test's own,
// in a private runtime folder. The window draws its own caption bar, which
// offers no maximize; maximize and fullscreen requests, as the compositor's
// keys send them, and a new size, as a drag on an edge would bring it,
// neither end the program nor change the window's size. An error box draws
// the same bar and asks for no title bar of Qt's, as does the folder dialog,
// which fits on the screen at a large desktop font. A headless sway, run as an
// ordinary user, floats the window at its own size and gets it back from
// fullscreen, also when fullscreen leaves the size as it was. Through
// sway's XWayland, where X windows get no title bar, the window draws its
// own and takes Alt+Space, Alt+F4 and Enter on a button itself, and stays at
// its size and place through fullscreen and maximize requests, also quick
// ones.
// Skips when weston, sway, Xwayland, the X utilities or Qt's Wayland plugin
// is missing.
#include "support/fake_platform.h"

#include "app/desktop/caption_bar.h"
#include "app/desktop/desktop_platform.h"
#include "app/desktop/platform_choice.h"
#include "app/start/command_line.h"
#include "app/window/main_window.h"
#include "child_processes.h"
#include "msgbox/msgbox.h"
#include "window_driver.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr const char* kSocket = "wayland-qrgen-test";
// A child's exit code when Qt found no Wayland plugin.
constexpr int kNoWaylandPlugin = 77;
const QSize kWindowSize(600, 324 + app::kCaptionBarHeight);
// The output a desktop session would have, larger than the window.
const QSize kDesktopOutput(1280, 800);

// weston --backend=headless-backend.so in its own process group, stopped
// with everything it started when this goes.
class HeadlessWeston {
public:
    HeadlessWeston() {
        if (!runtime_.isValid() || QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()) return;
        QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        weston_.emplace(
            QStringLiteral("weston"),
            QStringList{"--backend=headless-backend.so", QStringLiteral("--socket=") + kSocket, "--idle-time=0"},
            WithChanges(QProcessEnvironment::systemEnvironment(),
                        {QStringLiteral("XDG_RUNTIME_DIR=") + runtime_.path()}),
            QProcess::ForwardedChannels);
        if (!weston_->process().waitForStarted(10'000)) return;
        // The socket appears once weston serves clients; at most ten seconds.
        const QString socketPath = QDir(runtime_.path()).filePath(QString::fromLatin1(kSocket));
        running_ = QTest::qWaitFor([&] { return QFile::exists(socketPath); }, 10'000);
    }
    bool running() const { return running_; }
    QString runtimeFolder() const { return runtime_.path(); }

private:
    QTemporaryDir runtime_;
    std::optional<GroupProcess> weston_;
    bool running_ = false;
};

// Whether a headless sway runs XWayland beside Wayland.
enum class XWayland { Off, On };

// sway, headless, as an ordinary user (it refuses root: as root it runs as
// "nobody"), with its runtime folder and an output of `outputSize`, stopped
// with what it started when this goes. With XWayland::On it offers an X
// display too, which only that user may open: clients of it run as that user
// (runAsUser).
class HeadlessSway {
public:
    explicit HeadlessSway(QSize outputSize, XWayland xwayland = XWayland::Off) {
        if (!runtime_.isValid() || QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty()) return;
        if (xwayland == XWayland::On && QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty()) return;
        const QByteArray folder = QFile::encodeName(runtime_.path());
        const QDir dir(runtime_.path());
        QFile config(dir.filePath(QStringLiteral("config")));
        // sway names its X display to what it starts; written where the test reads it.
        const QByteArray settings = xwayland == XWayland::On
                                        ? "xwayland enable\nexec echo $DISPLAY > $XDG_RUNTIME_DIR/x-display\n"
                                        : "xwayland disable\n";
        const QByteArray output = "output * resolution " + QByteArray::number(outputSize.width()) + 'x' +
                                  QByteArray::number(outputSize.height()) + '\n';
        if (!config.open(QIODevice::WriteOnly) || config.write(output + settings) < 0) return;
        config.close();
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::chown(folder.constData(), nobody->pw_uid, nobody->pw_gid) != 0 ||
                QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
                return;
            ::chmod(QFile::encodeName(config.fileName()).constData(), 0644);
            asUser_ = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                  QStringLiteral("--regid=%1").arg(nobody->pw_gid), "--clear-groups", "--"};
        }
        QProcessEnvironment environment;
        for (const QString& setting :
             {QStringLiteral("XDG_RUNTIME_DIR=") + runtime_.path(), QStringLiteral("HOME=") + runtime_.path(),
              QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("WLR_BACKENDS=headless"),
              QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"), QStringLiteral("WLR_RENDERER=pixman")})
            environment = WithChanges(environment, {setting});
        const QStringList command = runAsUser({QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()});
        sway_.emplace(command.first(), command.mid(1), environment, QProcess::ForwardedChannels);
        if (!sway_->process().waitForStarted(10'000)) return;
        // Its sockets appear once it serves clients; ten seconds at most, and
        // without them the sockets looked up below are missing.
        (void)QTest::qWaitFor(
            [&] {
                return !dir.entryList({"wayland-?"}, QDir::System).isEmpty() &&
                       !dir.entryList({"sway-ipc.*.sock"}, QDir::System).isEmpty();
            },
            10'000);
        const QStringList wayland = dir.entryList({"wayland-?"}, QDir::System);
        const QStringList ipc = dir.entryList({"sway-ipc.*.sock"}, QDir::System);
        if (wayland.isEmpty() || ipc.isEmpty()) return;
        if (xwayland == XWayland::On) {
            QFile named(dir.filePath(QStringLiteral("x-display")));
            (void)QTest::qWaitFor([&] { return named.size() > 0; }, 10'000);
            if (!named.open(QIODevice::ReadOnly)) return;
            xDisplay_ = QString::fromLatin1(named.readAll().trimmed());
            if (xDisplay_.isEmpty()) return;
        }
        display_ = dir.filePath(wayland.constFirst());
        ipc_ = dir.filePath(ipc.constFirst());
    }
    // The Wayland socket's path; "" when sway (or its XWayland, when asked
    // for) did not start.
    const QString& display() const { return display_; }
    // The X display, ":N"; "" without XWayland.
    const QString& xDisplay() const { return xDisplay_; }
    QString runtimeFolder() const { return runtime_.path(); }
    // `command` (program and arguments) as sway's own user runs it.
    QStringList runAsUser(const QStringList& command) const { return asUser_ + command; }
    // The environment of a program of the session: its runtime folder and
    // home, its Wayland and X displays and sway's socket, as sway hands them
    // to what it starts.
    QProcessEnvironment sessionEnvironment() const {
        return WithChanges(
            QProcessEnvironment::systemEnvironment(),
            {QStringLiteral("XDG_RUNTIME_DIR=") + runtime_.path(), QStringLiteral("HOME=") + runtime_.path(),
             QStringLiteral("WAYLAND_DISPLAY=") + display_, QStringLiteral("DISPLAY=") + xDisplay_,
             QStringLiteral("SWAYSOCK=") + ipc_, "QT_QPA_PLATFORM"});
    }
    // What an X utility (`command`) of the session answers, run as sway's
    // own user; 10 seconds at most.
    ChildRun runInSession(const QStringList& command) const {
        const QStringList full = runAsUser(command);
        return RunChild(full.first(), full.mid(1), sessionEnvironment(), 10'000);
    }
    // swaymsg's answer to `arguments`, JSON.
    QJsonDocument ask(const QStringList& arguments) const {
        const ChildRun run = RunChild(QStringLiteral("swaymsg"), QStringList{"-s", ipc_, "-r"} + arguments,
                                      QProcessEnvironment::systemEnvironment(), 10'000);
        return QJsonDocument::fromJson(run.output);
    }

private:
    QTemporaryDir runtime_;
    QStringList asUser_;  // empty unless run as root
    std::optional<GroupProcess> sway_;
    QString display_;
    QString xDisplay_;
    QString ipc_;
};

// The window of process `pid` in sway's tree, with "type" "floating_con"
// when it floats; empty when sway shows no such window.
QJsonObject SwayWindow(const QJsonObject& node, qint64 pid) {
    if (node.value(QStringLiteral("pid")).toInteger() == pid) return node;
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
            const QJsonObject found = SwayWindow(child.toObject(), pid);
            if (!found.isEmpty()) return found;
        }
    }
    return {};
}

// Floating, at the window's own size, not fullscreen.
bool FloatsAtItsSize(const QJsonObject& window) {
    const QJsonObject rect = window.value(QStringLiteral("rect")).toObject();
    return window.value(QStringLiteral("type")).toString() == QLatin1String("floating_con") &&
           rect.value(QStringLiteral("width")).toInt() == kWindowSize.width() &&
           rect.value(QStringLiteral("height")).toInt() == kWindowSize.height() &&
           window.value(QStringLiteral("fullscreen_mode")).toInt() == 0;
}

// Runs this program with `arguments` on `weston`, 30 seconds at most; with
// `protocolLog`, the child's standard error carries every request it sent
// the compositor. A protocol error ends the child, not the test.
ChildRun RunOnWeston(const HeadlessWeston& weston, const QStringList& arguments, bool protocolLog = false) {
    QStringList changes{QStringLiteral("XDG_RUNTIME_DIR=") + weston.runtimeFolder(),
                        QStringLiteral("WAYLAND_DISPLAY=") + kSocket, "QT_QPA_PLATFORM=wayland", "DISPLAY"};
    if (protocolLog) changes << "WAYLAND_DEBUG=client";
    return RunChild(QCoreApplication::applicationFilePath(), arguments,
                    WithChanges(QProcessEnvironment::systemEnvironment(), changes), 30'000);
}

// Once the window's first frame is out: from then on it takes a size the
// compositor imposes (its maximum is lifted), and Qt 6.4 no longer fails a
// maximize that arrives while the first configure is on its way.
bool WaitForFirstFrame(QWidget& window) {
    return QTest::qWaitFor([&] { return window.maximumHeight() == QWIDGETSIZE_MAX; }, 10'000);
}

// Calls `seen` after every resize and state change of `window`.
class EventWatch : public QObject {
public:
    EventWatch(QWidget& window, std::function<void()> seen) : window_(window), seen_(std::move(seen)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
            seen_();
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> seen_;
};

}  // namespace

// Child mode: shows the window on the Wayland display of the environment,
// asks for `request` ("maximized", "fullscreen" or "resized") as the
// compositor's keys and edges would, and ends 0 when the window is back to its
// own state and size; a protocol error ends it before that.
int ShowAndRequest(int argc, char** argv, std::string_view request) {
    QApplication app(argc, argv);
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return kNoWaylandPlugin;
    FakePlatform platform;
    app::MainWindow window(platform);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !WaitForFirstFrame(window)) return 3;
    // The window leaves its own state or size, as the compositor grants the
    // request, then comes back to it.
    bool left = false;
    EventWatch watch(window,
                     [&] { left = left || window.windowState() != Qt::WindowNoState || window.size() != kWindowSize; });
    if (request == "resized")
        window.windowHandle()->resize(900, 500);
    else
        window.windowHandle()->setWindowStates(request == "fullscreen" ? Qt::WindowFullScreen : Qt::WindowMaximized);
    return QTest::qWaitFor(
               [&] { return left && window.windowState() == Qt::WindowNoState && window.size() == kWindowSize; },
               10'000)
               ? 0
               : 1;
}

// Child mode: a dialog as the program shows it ("message-box": an error box;
// "folder-dialog": the folder picker, under a 20-point desktop font), on the
// Wayland display of the environment. Once the compositor shows it, prints
// its size and the screen's available size ("600x100 1024x640") and closes it
// by its caption bar's close box, the bar's only box; ends 0 when the dialog
// closed so, 4 when it did not show within 20 seconds or offered more.
int ShowDialog(int argc, char** argv, std::string_view dialog) {
    // A headless weston has no keyboard, and Qt 6.4's Wayland input method
    // dies there when a text box takes the focus, as the folder dialog's does.
    if (dialog == "folder-dialog") qputenv("QT_IM_MODULE", "compose");
    QApplication app(argc, argv);
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return kNoWaylandPlugin;
    QFont desktop = QApplication::font();
    desktop.setPointSize(20);
    if (dialog == "folder-dialog") QApplication::setFont(desktop);
    QSize shown;
    QSize screen;
    QTimer poll;
    poll.callOnTimeout([&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
        poll.stop();
        QStringList boxes;
        QAbstractButton* close = nullptr;
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (button->parentWidget()->objectName() != u"标题栏") continue;
            boxes << button->accessibleName();
            close = button;
        }
        if (boxes != QStringList{QStringLiteral("关闭")}) return;
        shown = box->size();
        screen = box->screen()->availableGeometry().size();
        QTest::mouseClick(close, Qt::LeftButton);
    });
    poll.start(50);
    bool timedOut = false;
    QTimer::singleShot(20'000, [&] {
        timedOut = true;
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    app::DesktopPlatform platform;
    if (dialog == "folder-dialog")
        platform.pickFolder("选择文件夹：");
    else
        platform.messageBox("生成二维码失败。\n二维码服务没有响应。", msgbox::kStopIcon, "错误");
    if (!shown.isValid() || timedOut) return 4;
    std::printf("%dx%d %dx%d\n", shown.width(), shown.height(), screen.width(), screen.height());
    return 0;
}

// Child mode: the window as the program starts it in the session of the
// environment, which offers an X display too, through X11 (PreferredPlatform),
// its keys watched. Prints "ready" once the window is active with the caret
// in 编辑框_文本, "menu" while the menu of its own caption bar is open,
// "button" once that menu closed and 按钮6 took the focus, "pressed" once
// 按钮6 ran its handler. Ends when the window closes: 0 when it ran on X11
// with its own caption bar, no key reached the text box and 按钮6 ran once.
int ShowOnXWayland(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", app::PreferredPlatform(QProcessEnvironment::systemEnvironment()).toLatin1());
    QApplication app(argc, argv);
    FakePlatform platform;
    app::MainWindow window(platform);
    window.show();
    auto* text = Find<QPlainTextEdit>(window, "编辑框_文本");
    const QString typed = text->toPlainText();
    QWidget* choose = Find(window, "按钮6");
    QWidget* bar = window.findChild<QWidget*>(QStringLiteral("标题栏"));
    int step = 0;
    const auto say = [&step](const char* what) {
        std::printf("%s\n", what);
        std::fflush(stdout);
        ++step;
    };
    QTimer poll;
    poll.callOnTimeout([&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (step == 0 && window.isActiveWindow()) {
            text->setFocus();
            text->moveCursor(QTextCursor::End);
            say("ready");
        } else if (step == 1 && popup && bar && popup->parentWidget() == bar) {
            say("menu");
        } else if (step == 2 && !popup) {
            choose->setFocus();
            say("button");
        } else if (step == 3 && platform.pickerTitles.size() == 1) {
            say("pressed");
        }
    });
    poll.start(20);
    const bool closed = app.exec() == 0;
    return closed && QGuiApplication::platformName() == u"xcb" && bar && text->toPlainText() == typed &&
                   platform.pickerTitles.size() == 1
               ? 0
               : 1;
}

// Child mode: the window's own caption bar, on the Wayland display of the
// environment. What the compositor was asked shows in the protocol log the
// parent reads.
class TestCaptionBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void noMaximizeAnywhere();
    void controlsKeepTheirPlaces();
    void screenReadersNameBarAndClientArea();
    void doubleClickKeepsTheWindow();
    void minimizeAsksTheCompositor();
    void closeBoxCloses();

private:
    QAbstractButton* box(const QString& name) const;

    FakePlatform platform_;
    std::unique_ptr<app::MainWindow> window_;
    QWidget* bar_ = nullptr;
};

void TestCaptionBar::initTestCase() {
    window_ = std::make_unique<app::MainWindow>(platform_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(WaitForFirstFrame(*window_));
    bar_ = Find(*window_, "标题栏");
}

QAbstractButton* TestCaptionBar::box(const QString& name) const {
    for (QAbstractButton* button : bar_->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == name) return button;
    }
    qFatal("no box %s", qPrintable(name));
}

// Qt draws no title bar and asks the compositor for none; the window's own
// offers minimize and close, in its boxes and its system menu, none of them
// a Tab stop.
void TestCaptionBar::noMaximizeAnywhere() {
    QVERIFY(window_->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QStringList boxes;
    for (QAbstractButton* button : bar_->findChildren<QAbstractButton*>()) {
        boxes << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(boxes, QStringList({"最小化", "关闭"}));
    QStringList entries;
    for (const QAction* entry : bar_->findChild<QMenu*>()->actions())
        entries << entry->text();
    QCOMPARE(entries, boxes);
    QCOMPARE(bar_->focusPolicy(), Qt::NoFocus);
}

// The bar lies above the client area, whose controls keep their places; the
// window is still the frame screen readers announce by its caption.
void TestCaptionBar::controlsKeepTheirPlaces() {
    QCOMPARE(window_->size(), kWindowSize);
    QCOMPARE(bar_->geometry(), QRect(0, 0, 600, app::kCaptionBarHeight));
    QWidget* client = Find(*window_, "客户区");
    QCOMPARE(client->geometry(), QRect(0, app::kCaptionBarHeight, 600, 324));
    for (const auto& [name, place] : {std::pair{"分组框1", QRect(0, 0, 216, 224)},
                                      {"选择夹1", QRect(216, 7, 384, 216)},
                                      {"分组框2", QRect(0, 224, 304, 100)},
                                      {"分组框3", QRect(304, 224, 296, 100)}}) {
        QWidget* control = Find(*window_, name);
        QCOMPARE(control->parentWidget(), client);
        QCOMPARE(control->geometry(), place);
    }
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window_.get());
    QCOMPARE(frame->role(), QAccessible::Window);
    QCOMPARE(frame->text(QAccessible::Name), QStringLiteral("二维码生成器ByVelkrand"));
}

// Not unnamed fillers: the bar a title bar saying the caption, the client
// area a pane with a name.
void TestCaptionBar::screenReadersNameBarAndClientArea() {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(bar_);
    QCOMPARE(bar->role(), QAccessible::TitleBar);
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("二维码生成器ByVelkrand"));
    QAccessibleInterface* client = QAccessible::queryAccessibleInterface(Find(*window_, "客户区"));
    QCOMPARE(client->role(), QAccessible::Pane);
    QVERIFY(!client->text(QAccessible::Name).isEmpty());
}

// The parent's protocol log shows that nothing asked to maximize.
void TestCaptionBar::doubleClickKeepsTheWindow() {
    QTest::mouseDClick(bar_, Qt::LeftButton, {}, QPoint(300, app::kCaptionBarHeight / 2));
    QCOMPARE(window_->windowState(), Qt::WindowNoState);
    QCOMPARE(window_->size(), kWindowSize);
}

// Once by the box, once by the system menu; the compositor never says
// whether it minimized the window, so Qt takes the window back to normal.
void TestCaptionBar::minimizeAsksTheCompositor() {
    QTest::mouseClick(box(QStringLiteral("最小化")), Qt::LeftButton);
    QVERIFY(window_->isMinimized());
    QTRY_VERIFY(!window_->isMinimized());
    bar_->findChild<QMenu*>()->actions().constFirst()->trigger();
    QVERIFY(window_->isMinimized());
    QTRY_VERIFY(!window_->isMinimized());
    QCOMPARE(window_->size(), kWindowSize);
}

void TestCaptionBar::closeBoxCloses() {
    QTest::mouseClick(box(QStringLiteral("关闭")), Qt::LeftButton);
    QVERIFY(!window_->isVisible());
}

class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void preferredPlatform_data();
    void preferredPlatform();
    void brokenXWaylandLeavesWayland();
    void refusedStatesKeepTheProgram_data();
    void refusedStatesKeepTheProgram();
    void captionBarOffersNoMaximize();
    void dialogDrawsItsOwnBar_data();
    void dialogDrawsItsOwnBar();
    void swayFloatsTheWindow_data();
    void swayFloatsTheWindow();
    void swayXWaylandWindowTakesItsKeys();
    void swayXWaylandKeepsSizeAndPlace();
};

namespace {

// This program in ShowOnXWayland's child mode in `sway`'s session, as sway's
// own user; started.
void StartOnXWayland(QProcess& child, const HeadlessSway& sway) {
    child.setProcessEnvironment(sway.sessionEnvironment());
    const QStringList command = sway.runAsUser({QCoreApplication::applicationFilePath(), "--xwayland"});
    child.start(command.first(), command.mid(1));
}

// Waits until `child` has printed the line `line` since `seen` was last
// read; 20 seconds at most.
bool WaitForLine(QProcess& child, QByteArray& seen, const QByteArray& line) {
    return QTest::qWaitFor(
        [&] {
            seen += child.readAllStandardOutput();
            return seen.split('\n').contains(line);
        },
        20'000);
}

QString SkipWithoutXWayland(const HeadlessSway& sway, const QStringList& tools) {
    if (sway.display().isEmpty())
        return QStringLiteral(
            "needs sway with Xwayland, run headless as an ordinary user (setpriv and nobody as root)");
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) return QStringLiteral("needs ") + tool;
    }
    return {};
}

}  // namespace

void TestWayland::preferredPlatform_data() {
    // clang-format off
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("platform");
    QTest::newRow("wayland with xwayland") << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"} << "xcb;wayland";
    QTest::newRow("wayland session type") << QStringList{"XDG_SESSION_TYPE=wayland", "DISPLAY=:1"} << "xcb;wayland";
    QTest::newRow("wayland only") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << "";
    QTest::newRow("user's choice") << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0", "QT_QPA_PLATFORM=wayland"}
                                   << "";
    QTest::newRow("x11 session") << QStringList{"XDG_SESSION_TYPE=x11", "DISPLAY=:0"} << "";
    QTest::newRow("empty display") << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY="} << "";
    // clang-format on
}

void TestWayland::preferredPlatform() {
    QFETCH(QStringList, environment);
    QFETCH(QString, platform);
    QCOMPARE(app::PreferredPlatform(WithChanges(QProcessEnvironment(), environment)), platform);
}

// An X display that cannot be opened (XWayland broken or refusing) does not
// keep the window from Wayland itself.
void TestWayland::brokenXWaylandLeavesWayland() {
    const HeadlessWeston weston;
    if (!weston.running()) QSKIP("needs weston");
    const QStringList changes{QStringLiteral("XDG_RUNTIME_DIR=") + weston.runtimeFolder(),
                              QStringLiteral("WAYLAND_DISPLAY=") + kSocket, "QT_QPA_PLATFORM", "DISPLAY=:9999"};
    const ChildRun child = RunChild(QCoreApplication::applicationFilePath(), {QStringLiteral("--preferred-platform")},
                                    WithChanges(QProcessEnvironment::systemEnvironment(), changes), 30'000);
    QVERIFY2(child.finished, "the window did not answer within 30 seconds");
    if (child.exitCode == kNoWaylandPlugin) QSKIP("needs Qt's Wayland plugin (qt6-wayland)");
    QVERIFY2(child.exitCode == 0, child.errors.constData());
}

void TestWayland::refusedStatesKeepTheProgram_data() {
    // clang-format off
    QTest::addColumn<QString>("state");
    QTest::newRow("maximized") << "maximized";
    QTest::newRow("fullscreen") << "fullscreen";
    QTest::newRow("resized") << "resized";
    // clang-format on
}

void TestWayland::refusedStatesKeepTheProgram() {
    QFETCH(QString, state);
    const HeadlessWeston weston;
    if (!weston.running()) QSKIP("needs weston");
    const ChildRun child = RunOnWeston(weston, {QStringLiteral("--request"), state});
    QVERIFY2(child.finished, "the window did not answer within 30 seconds");
    if (child.exitCode == kNoWaylandPlugin) QSKIP("needs Qt's Wayland plugin (qt6-wayland)");
    QVERIFY2(child.exitCode == 0, child.errors.constData());
}

// TestCaptionBar in a child; its protocol log shows that the box and the
// system menu each asked the compositor to minimize, and that nothing asked
// it to maximize.
void TestWayland::captionBarOffersNoMaximize() {
    const HeadlessWeston weston;
    if (!weston.running()) QSKIP("needs weston");
    const ChildRun child = RunOnWeston(weston, {QStringLiteral("--caption-bar")}, true);
    QVERIFY2(child.finished, "the window did not answer within 30 seconds");
    if (child.exitCode == kNoWaylandPlugin) QSKIP("needs Qt's Wayland plugin (qt6-wayland)");
    QVERIFY2(child.exitCode == 0, child.output.constData());
    QCOMPARE(child.errors.count(".set_minimized("), 2);
    QVERIFY(!child.errors.contains(".set_maximized("));
    QVERIFY(!child.errors.contains(".set_fullscreen("));
}

void TestWayland::dialogDrawsItsOwnBar_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("fixedSize");
    QTest::newRow("message box") << "message-box" << true;
    QTest::newRow("folder dialog") << "folder-dialog" << false;
}

// Qt's own title bar would offer a maximize: the dialog asks for no
// decoration of Qt's (its window geometry is the dialog itself, no margins
// around it), never for a maximized state, and closes by its own bar, which
// offers close alone. A message box has a size the compositor may not
// change; the folder dialog fits on the screen at a large desktop font.
void TestWayland::dialogDrawsItsOwnBar() {
    QFETCH(QString, dialog);
    QFETCH(bool, fixedSize);
    const HeadlessWeston weston;
    if (!weston.running()) QSKIP("needs weston");
    const ChildRun child = RunOnWeston(weston, {QStringLiteral("--dialog"), dialog}, true);
    QVERIFY2(child.finished, "the dialog did not answer within 30 seconds");
    if (child.exitCode == kNoWaylandPlugin) QSKIP("needs Qt's Wayland plugin (qt6-wayland)");
    QVERIFY2(child.exitCode == 0, child.output.constData());
    const QList<QByteArray> sizes = child.output.trimmed().split(' ');
    QCOMPARE(sizes.size(), 2);
    const QList<QByteArray> size = sizes[0].split('x');
    const QList<QByteArray> screen = sizes[1].split('x');
    QCOMPARE(size.size(), 2);
    QCOMPARE(screen.size(), 2);
    const QByteArray width = size[0];
    const QByteArray height = size[1];
    QVERIFY2(child.errors.contains(".set_window_geometry(0, 0, " + width + ", " + height + ")"),
             child.errors.constData());
    QVERIFY(!child.errors.contains(".set_maximized("));
    QVERIFY2(width.toInt() <= screen[0].toInt() && height.toInt() <= screen[1].toInt(), sizes[0] + " on " + sizes[1]);
    if (!fixedSize) return;
    QVERIFY(child.errors.contains(".set_min_size(" + width + ", " + height + ")"));
    QVERIFY(child.errors.contains(".set_max_size(" + width + ", " + height + ")"));
}

void TestWayland::swayFloatsTheWindow_data() {
    QTest::addColumn<QSize>("output");
    QTest::newRow("output larger than the window") << kDesktopOutput;
    // Fullscreen comes as a configure at the window's own size, as sway
    // 1.10 may send it: the state changes, the size does not.
    QTest::newRow("output of the window's size") << kWindowSize;
}

// sway tiles every window but one whose minimum and maximum sizes are
// equal; tiled, the window would lose what falls outside its tile. Its
// fullscreen key (a command here) leaves the window floating at its size.
void TestWayland::swayFloatsTheWindow() {
    QFETCH(QSize, output);
    const HeadlessSway sway(output);
    if (sway.display().isEmpty()) QSKIP("needs sway, run headless as an ordinary user (setpriv and nobody as root)");
    QProcess child;
    child.setProcessEnvironment(
        WithChanges(QProcessEnvironment::systemEnvironment(),
                    {QStringLiteral("XDG_RUNTIME_DIR=") + sway.runtimeFolder(),
                     QStringLiteral("WAYLAND_DISPLAY=") + sway.display(), "QT_QPA_PLATFORM=wayland", "DISPLAY"}));
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--show")});
    QVERIFY(child.waitForStarted(10'000));
    const auto window = [&] { return SwayWindow(sway.ask({"-t", "get_tree"}).object(), child.processId()); };
    const bool shown =
        QTest::qWaitFor([&] { return !window().isEmpty() || child.state() == QProcess::NotRunning; }, 20'000);
    if (child.state() == QProcess::NotRunning && child.exitCode() == kNoWaylandPlugin)
        QSKIP("needs Qt's Wayland plugin (qt6-wayland)");
    QVERIFY2(shown && !window().isEmpty(), "sway showed no window within 20 seconds");
    QVERIFY2(FloatsAtItsSize(window()), QJsonDocument(window()).toJson().constData());

    sway.ask({QStringLiteral("[pid=%1] fullscreen enable").arg(child.processId())});
    QVERIFY(window().value(QStringLiteral("fullscreen_mode")).toInt() != 0 || FloatsAtItsSize(window()));
    QTRY_VERIFY2_WITH_TIMEOUT(FloatsAtItsSize(window()), QJsonDocument(window()).toJson().constData(), 10'000);
    QCOMPARE(child.state(), QProcess::Running);
    child.kill();
    child.waitForFinished(3000);
}

// sway gives X windows no title bar, menu or Alt+F4, and binds neither
// Alt+Space nor Alt+F4: keys pressed on the X display (XTEST) reach the
// window as a keyboard's would. It frames itself, floating at its size; its
// keys open its menu and close it, Enter presses the focused button, and
// nothing is typed into the field that had the focus.
void TestWayland::swayXWaylandWindowTakesItsKeys() {
    const HeadlessSway sway(kDesktopOutput, XWayland::On);
    if (const QString skip = SkipWithoutXWayland(sway, {"xdotool"}); !skip.isEmpty()) QSKIP(qPrintable(skip));
    QProcess child;
    StartOnXWayland(child, sway);
    QByteArray seen;
    QVERIFY2(WaitForLine(child, seen, "ready"), child.readAllStandardError().constData());
    const QJsonObject window = SwayWindow(sway.ask({"-t", "get_tree"}).object(), child.processId());
    QCOMPARE(window.value(QStringLiteral("shell")).toString(), QStringLiteral("xwayland"));
    QVERIFY2(FloatsAtItsSize(window), QJsonDocument(window).toJson().constData());
    for (const auto& [keys, answer] : {std::pair{"alt+space", "menu"}, {"Escape", "button"}, {"Return", "pressed"}}) {
        QCOMPARE(sway.runInSession({"xdotool", "key", keys}).exitCode, 0);
        QVERIFY2(WaitForLine(child, seen, answer), qPrintable(QStringLiteral("%1: no %2").arg(keys, answer)));
    }
    QCOMPARE(sway.runInSession({"xdotool", "key", "alt+F4"}).exitCode, 0);
    QVERIFY2(child.waitForFinished(20'000), "Alt+F4 did not close the window");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

// sway 1.7 sized the X window to a frame drawn at the fullscreen size and
// shown after the fullscreen ended: the window stayed at 1280 x 800, off the
// screen's edges. Fullscreen requests, one at a time and in quick runs, and a
// maximize request as a pager sends it, leave the window floating at its
// size, where it was.
void TestWayland::swayXWaylandKeepsSizeAndPlace() {
    const HeadlessSway sway(kDesktopOutput, XWayland::On);
    if (const QString skip = SkipWithoutXWayland(sway, {"wmctrl", "xprop"}); !skip.isEmpty()) QSKIP(qPrintable(skip));
    QProcess child;
    StartOnXWayland(child, sway);
    QByteArray seen;
    QVERIFY2(WaitForLine(child, seen, "ready"), child.readAllStandardError().constData());
    const auto window = [&] { return SwayWindow(sway.ask({"-t", "get_tree"}).object(), child.processId()); };
    const QJsonObject shown = window();
    QVERIFY2(FloatsAtItsSize(shown), QJsonDocument(shown).toJson().constData());
    const QJsonValue place = shown.value(QStringLiteral("rect"));
    QJsonObject now;
    const auto keptItsPlace = [&] {
        now = window();
        return FloatsAtItsSize(now) && now.value(QStringLiteral("rect")) == place;
    };
    const QString criteria = QStringLiteral("[pid=%1] ").arg(child.processId());
    for (int round = 0; round < 10; ++round) {
        for (const char* request : {"fullscreen enable", "fullscreen toggle",
                                    "fullscreen enable, fullscreen disable, fullscreen enable, fullscreen toggle"}) {
            sway.ask({criteria + request});
            QVERIFY2(QTest::qWaitFor(keptItsPlace, 10'000),
                     qPrintable(request + (u'\n' + QJsonDocument(now).toJson())));
        }
    }
    const QString id = QString::number(shown.value(QStringLiteral("window")).toInteger());
    QCOMPARE(sway.runInSession({"wmctrl", "-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"}).exitCode, 0);
    QByteArray states;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     states = sway.runInSession({"xprop", "-id", id, "_NET_WM_STATE"}).output;
                     return !states.contains("MAXIMIZED") && keptItsPlace();
                 },
                 10'000),
             states.constData());
    child.kill();
    child.waitForFinished(3000);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--request") return ShowAndRequest(argc, argv, argv[2]);
    if (argc == 2 && std::string_view(argv[1]) == "--xwayland") return ShowOnXWayland(argc, argv);
    if (argc == 2 && std::string_view(argv[1]) == "--caption-bar") {
        QApplication app(argc, argv);
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return kNoWaylandPlugin;
        TestCaptionBar checks;
        return QTest::qExec(&checks, 1, argv);
    }
    if (argc == 3 && std::string_view(argv[1]) == "--dialog") return ShowDialog(argc, argv, argv[2]);
    if (argc == 2 && std::string_view(argv[1]) == "--show") {
        QApplication app(argc, argv);
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return kNoWaylandPlugin;
        FakePlatform platform;
        app::MainWindow window(platform);
        window.show();
        return app.exec();
    }
    if (argc == 2 && std::string_view(argv[1]) == "--preferred-platform") {
        qputenv("QT_QPA_PLATFORM", app::PreferredPlatform(QProcessEnvironment::systemEnvironment()).toLatin1());
        QApplication app(argc, argv);
        return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ? 0 : kNoWaylandPlugin;
    }
    QCoreApplication app(argc, argv);
    TestWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
