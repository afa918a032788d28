// Which Qt platform plug-in the window asks for on this desktop.
#pragma once

#include <QProcessEnvironment>
#include <QString>

// The Qt platforms to ask for before Qt starts: "xcb;wayland" on a Wayland
// session that also offers an X display (XWayland, where the desktop's window
// manager frames the window), so Wayland only when that display cannot be
// opened; "" to leave the choice to Qt, always when QT_QPA_PLATFORM is set.
QString PreferredPlatform(const QProcessEnvironment& environment);
