// The Platform of the real desktop.
#pragma once

#include "app/desktop/caption_bar.h"
#include "app/desktop/platform.h"

#include <memory>

class QMessageBox;

namespace app {

// DesktopPlatform::messageBox's box: `text` (UTF-8), caption `title`, one OK,
// an information icon for msgbox::kInformationIcon else a stop icon; owned by
// no window, modal for the whole program, framed as FrameDialog does.
std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, int flags, const std::string& title, Frame frame);

// The real desktop: MakeMessageBox's box in this platform's frame, Qt's own
// folder dialog (never a desktop's chooser; in the window's layout font, no
// larger than the screen, framed as FrameDialog does), which reads and keeps
// no history or last folder (the process's QSettings point where no file can
// be), and the system clock.
class DesktopPlatform final : public Platform {
public:
    DesktopPlatform();
    void messageBox(const std::string& text, int flags, const std::string& title) override;
    std::string pickFolder(const std::string& title) override;
    std::tm now() override;
};

}  // namespace app
