#include "app/startup.h"

#include "app/app_icon.h"
#include "app/centring.h"
#include "app/command_line.h"
#include "app/desktop_platform.h"
#include "app/drag_folder.h"
#include "app/main_window.h"
#include "app/quit_signals.h"
#include "qr/private_service.h"
#include "qr/window_presence.h"
#include "save/atomic_write.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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
    // Through XWayland the desktop's window manager frames the window with
    // the desktop's own title bar, keeps its size fixed and lets it centre
    // itself; on Wayland alone the window draws its own caption bar, cannot
    // place itself and must undo every size the compositor imposes.
    const QString qtPlatform = PreferredPlatform(environment);
    if (!qtPlatform.isEmpty()) qputenv("QT_QPA_PLATFORM", qtPlatform.toLatin1());
    std::optional<QtStartGuard> qtStarting(std::in_place, DisplayFailedLine(environment));
    QApplication app(argc, argv);
    qtStarting.reset();
    QApplication::setApplicationName(QStringLiteral("qrgen"));
    // Lets Wayland and the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(QRGEN_APP_ID));
    QApplication::setWindowIcon(AppIcon());
    InstallChineseTranslations(app);
    QuitOnTerminationSignals(app);

    // Counted as open from here on, the window keeps the service running;
    // started while the window is built, the service is ready for the first
    // generate.
    const qr::ServiceRoute service = qr::DesktopServiceRoute();
    const qr::WindowPresence presence(service);
    qr::WakeService(service);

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
    // Once the window is up: the temporary folder may hold many entries.
    QTimer::singleShot(0, [] { RemoveStaleDragFolders(DragFolderParent()); });
    return app.exec();
}
