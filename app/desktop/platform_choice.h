// Which Qt platform plug-in the window asks for on this desktop.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace app {

// The Qt platforms to ask for before Qt starts: "xcb;wayland" on a Wayland
// session with an X display too, Wayland only when that cannot be opened; ""
// to leave the choice to Qt, always when QT_QPA_PLATFORM is set.
QString PreferredPlatform(const QProcessEnvironment& environment);

}  // namespace app
