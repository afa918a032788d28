// Start-up and shut-down of the desktop program.
#pragma once

class QApplication;

namespace app {

// Qt's own dialog texts ("确定", the folder picker) in Chinese, whatever the
// user's locale.
void InstallChineseTranslations(QApplication& app);

// The program: builds the window, shows it, runs until it is closed.
int RunQrGenerator(int& argc, char** argv);

}  // namespace app
