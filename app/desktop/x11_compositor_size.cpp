#include "app/desktop/x11_compositor_size.h"

#include "app/desktop/x11_window_manager.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace app {

namespace {

constexpr std::chrono::milliseconds kPutBack{300};

// sway 1.7 sizes a floating X window to every frame it shows: a frame drawn
// at the fullscreen size but shown after the fullscreen ended leaves the
// window that large, off the screen's edges, until the window asks for its own
// size, which a floating window gets. Only the X server knows the size and
// state the compositor gave: Qt drops the states at once (FixedWindowState) and
// may believe in a size it asked for. One request until the compositor gives
// the window's own size or ends a fullscreen or maximized state: a tile's size
// it imposes again, and the window keeps that.
class OwnSizeBack : public QObject, public QAbstractNativeEventFilter {
public:
    OwnSizeBack(QWidget& window, QSize size, xcb_connection_t* connection)
        : QObject(&window),
          window_(window),
          size_(size),
          connection_(connection),
          netWmState_(InternAtom(connection, "_NET_WM_STATE")),
          oversized_{InternAtom(connection, "_NET_WM_STATE_FULLSCREEN"),
                     InternAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT"),
                     InternAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ")} {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const auto window = static_cast<xcb_window_t>(window_.internalWinId());
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configure->window != window) return false;
            given_ = QSize(configure->width, configure->height);
            if (given_ == deviceSize()) asked_ = false;
            // Once Qt has handled the event too.
            QTimer::singleShot(0, this, &OwnSizeBack::askOwnSize);
            return false;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window != window || property->atom != netWmState_) return false;
            const std::vector<xcb_atom_t> states = X11WindowStates(connection_, window);
            const bool wasOversized = oversizedState_;
            oversizedState_ = std::any_of(states.begin(), states.end(), [this](xcb_atom_t state) {
                return std::find(std::begin(oversized_), std::end(oversized_), state) != std::end(oversized_);
            });
            if (!wasOversized || oversizedState_) return false;
            // The compositor puts the window back where it was a moment
            // later; asked before that, it would centre the window instead.
            asked_ = false;
            QTimer::singleShot(kPutBack, this, &OwnSizeBack::askOwnSize);
            return false;
        }
        default: return false;
        }
    }

private:
    // `size_` in the X server's pixels.
    QSize deviceSize() const {
        const qreal ratio = window_.windowHandle() ? window_.windowHandle()->devicePixelRatio() : 1.0;
        return QSize(qRound(size_.width() * ratio), qRound(size_.height() * ratio));
    }

    void askOwnSize() {
        const QSize own = deviceSize();
        if (asked_ || oversizedState_ || !given_.isValid() || given_ == own || window_.isMinimized()) return;
        asked_ = true;
        const std::uint32_t values[] = {static_cast<std::uint32_t>(own.width()),
                                        static_cast<std::uint32_t>(own.height())};
        xcb_configure_window(connection_, static_cast<xcb_window_t>(window_.internalWinId()),
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(connection_);
    }

    QWidget& window_;
    QSize size_;
    xcb_connection_t* connection_;
    xcb_atom_t netWmState_;
    xcb_atom_t oversized_[3];
    QSize given_;  // the size the compositor gave last, in the server's pixels
    bool oversizedState_ = false;
    bool asked_ = false;
};

}  // namespace

void AskOwnSizeBackOnX11(QWidget& window, QSize size) {
    if (xcb_connection_t* connection = X11Connection()) new OwnSizeBack(window, size, connection);
}

}  // namespace app
