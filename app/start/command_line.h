// The command line and environment of qrgen, settled before Qt starts:
// --help and --version end the program at once, and so does a missing
// display, with one line instead of Qt's complaint and abort.
#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// What qrgen --help prints on standard output.
std::string HelpText();

// What qrgen --version prints on standard output: "qrgen <version>".
std::string VersionText();

// The text for standard output when the arguments (after the program name)
// hold --help or --version, the first of them counting; the program then
// ends with status 0. Nothing otherwise: the window opens.
std::optional<std::string> InformationRequested(const std::vector<std::string_view>& args);

// The one line for standard error when no window can open: no Qt platform is
// named (QT_QPA_PLATFORM, -platform NAME) and neither DISPLAY nor
// WAYLAND_DISPLAY is set. Nothing when a window may open.
std::optional<std::string> NoDisplayLine(const std::vector<std::string_view>& args,
                                         const QProcessEnvironment& environment);

// The one line for standard error when Qt could not open the display the
// environment names.
std::string DisplayFailedLine(const QProcessEnvironment& environment);

// While it lives (one at a time) Qt's messages are held back, then go where Qt
// would have sent them; a fatal one (no platform) writes `failureLine` on
// standard error and exits with status 1 instead of aborting.
class QtStartGuard {
public:
    explicit QtStartGuard(std::string failureLine);
    ~QtStartGuard();
    QtStartGuard(const QtStartGuard&) = delete;
    QtStartGuard& operator=(const QtStartGuard&) = delete;
};

}  // namespace app
