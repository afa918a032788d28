// The Platform of the real desktop.
#pragma once

#include "app/desktop/platform.h"

// The real desktop: QMessageBox, Qt's folder dialog and the system clock.
// The folder dialog keeps no history or last folder on disk and reads none:
// made once, it points the process's QSettings at a place where no file can
// be read or written.
class DesktopPlatform final : public Platform {
public:
    DesktopPlatform();
    void messageBox(const std::string& text, int flags, const std::string& title) override;
    std::string pickFolder(const std::string& title) override;
    std::tm now() override;
};
