#include "app/start/startup.h"

#include "app/desktop/app_icon.h"
#include "app/desktop/centring.h"
#include "app/desktop/desktop_platform.h"
#include "app/desktop/platform_choice.h"
#include "app/export/drag_folder.h"
#include "app/start/command_line.h"
#include "app/start/quit_signals.h"
#include "app/window/main_window.h"
#include "client/fetch.h"
#include "client/private_service.h"
#include "client/window_lock.h"
#include "msgbox/msgbox.h"
#include "save/atomic_write.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

namespace {

// Runs `work` once the event loop has nothing left to do after the first
// paint of `window`, or after a second when no paint comes (a window started
// minimized): what can wait does not hold up the first sight of the window.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget& window, std::function<void()> work) : QObject(&window), work_(std::move(work)) {
        window.installEventFilter(this);
        QTimer::singleShot(1000, this, &AfterFirstPaint::run);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, &AfterFirstPaint::run);
        return false;
    }

private:
    void run() {
        if (!work_) return;
        std::exchange(work_, nullptr)();
        deleteLater();
    }

    std::function<void()> work_;
};

}  // namespace

// The whole interface is Chinese, Qt's own dialogs too.
void InstallChineseTranslations(QApplication& app) {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(&app);
    if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

int RunQrGenerator(int& argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (const auto information = InformationRequested(args)) {
        std::fputs(information->c_str(), stdout);
        return 0;
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (const auto noDisplay = NoDisplayLine(args, environment)) {
        std::fputs(noDisplay->c_str(), stderr);
        return 1;
    }
    save::IgnoreFileSizeLimitSignal();
    const QString qtPlatform = PreferredPlatform(environment);
    if (!qtPlatform.isEmpty()) qputenv("QT_QPA_PLATFORM", qtPlatform.toLatin1());
    std::optional<QtStartGuard> qtStarting(std::in_place, DisplayFailedLine(environment));
    QApplication app(argc, argv);
    qtStarting.reset();
    QApplication::setApplicationName(QStringLiteral("qrgen"));
    // Lets Wayland and the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(QRGEN_APP_ID));
    InstallChineseTranslations(app);
    QuitOnTerminationSignals(app);

    // Counted as open from here on, the window keeps the service running.
    const client::ServiceRoute service = client::DesktopServiceRoute();
    const client::WindowLock windowLock(service);

    DesktopPlatform platform;
    std::unique_ptr<MainWindow> window;
    try {
        window = std::make_unique<MainWindow>(platform, service);
    } catch (const std::exception&) {
        platform.messageBox("主窗口创建失败，程序无法启动。", msgbox::kStopIcon, std::string(msgbox::kErrorTitle));
        return 1;
    }
    window->show();
    CentreOnceFramed(*window);
    window->activateWindow();
    // Once the window is seen: the service then starts while the user types,
    // ready for the first generate, as does libcurl, and
    // the temporary folder may hold many entries. The icon's seven sizes are
    // decoded, and converted for the window manager, in about 2 ms; the frame
    // shows it a moment later.
    new AfterFirstPaint(*window, [&service] {
        QApplication::setWindowIcon(AppIcon());
        client::WakeService(service);
        client::OpenHttpClient();
        RemoveStaleDragFolders(DragFolderParent());
    });
    return app.exec();
}

}  // namespace app
