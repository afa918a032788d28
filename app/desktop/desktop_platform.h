// The Platform of the real desktop.
#pragma once

#include "app/desktop/caption_bar.h"
#include "app/desktop/platform.h"

#include <memory>

class QMessageBox;

// The box DesktopPlatform::messageBox shows: `text` (UTF-8), an information
// icon when `flags` is msgbox::kInformationIcon and a stop icon otherwise, one
// OK button, caption `title`, owned by no window and modal for the whole
// program; framed as FrameDialog does with `frame`.
std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, int flags, const std::string& title, Frame frame);

// The real desktop: MakeMessageBox's box in this platform's frame, Qt's
// folder dialog and the system clock.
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
