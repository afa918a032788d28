// Start-up and shut-down of the desktop program.
#pragma once

#include <QProcessEnvironment>
#include <QString>

class QApplication;

// Qt's own dialog texts ("确定", the folder picker) in Chinese, whatever the
// user's locale: the whole interface is Chinese.
void InstallChineseTranslations(QApplication& app);

// The Qt platform to ask for before Qt starts: "xcb" on a Wayland session
// that also offers an X display (XWayland), where the desktop's window
// manager frames the window with the desktop's own title bar, honours the
// fixed size and lets the window centre itself; "" to leave the choice to Qt,
// always so when the user named a platform in QT_QPA_PLATFORM.
QString PreferredPlatform(const QProcessEnvironment& environment);

// The program: builds the window, shows it, runs until it is closed.
int RunQrGenerator(int& argc, char** argv);
