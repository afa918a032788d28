#include "app/desktop/platform_choice.h"

namespace app {

// Through XWayland the desktop's window manager frames the window with the
// desktop's own title bar, honours the fixed size and lets the window centre
// itself; on Wayland alone it draws its own caption bar.

namespace {

bool IsSet(const QProcessEnvironment& environment, const char* name) {
    return !environment.value(QString::fromLatin1(name)).isEmpty();
}

}  // namespace

QString PreferredPlatform(const QProcessEnvironment& environment) {
    const bool wayland =
        IsSet(environment, "WAYLAND_DISPLAY") || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == u"wayland";
    if (IsSet(environment, "QT_QPA_PLATFORM") || !IsSet(environment, "DISPLAY") || !wayland) return {};
    return QStringLiteral("xcb;wayland");
}

}  // namespace app
