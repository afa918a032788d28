#include "app/desktop/centring.h"

#include <QBasicTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace app {

QPoint CentredFramePosition(const QRect& screen, const QSize& frame) {
    return screen.topLeft() + QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2);
}

void CentreOnPrimaryScreen(QWidget& window) {
    // The full screen, not its work area; the frame counts, which the window
    // system only knows once the window is shown.
    const QPoint position =
        CentredFramePosition(QGuiApplication::primaryScreen()->geometry(), window.frameGeometry().size());
    window.move(position);
    // Qt skips a move to where it believes the window is, and that belief
    // can be stale while the window manager is still framing the window.
    if (QWindow* handle = window.windowHandle()) handle->setFramePosition(position);
}

namespace {

// A window manager adds its frame only after the window is shown, and Qt
// sends no event when the frame's extents arrive: the window looks for them
// for a few seconds and centres itself again, once, when they are known.
// Later moves are the user's.
class CentreWhenFramed : public QObject {
public:
    explicit CentreWhenFramed(QWidget& window) : QObject(&window), window_(window) { timer_.start(20, this); }

protected:
    void timerEvent(QTimerEvent*) override {
        constexpr int kLooks = 150;
        const bool framed = window_.frameGeometry().size() != window_.size();
        if (framed) CentreOnPrimaryScreen(window_);
        if (framed || ++looks_ == kLooks) deleteLater();
    }

private:
    QWidget& window_;
    QBasicTimer timer_;
    int looks_ = 0;
};

}  // namespace

void CentreOnceFramed(QWidget& window) {
    // A Wayland window can neither place itself nor be framed by another.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    CentreOnPrimaryScreen(window);
    new CentreWhenFramed(window);
}

}  // namespace app
