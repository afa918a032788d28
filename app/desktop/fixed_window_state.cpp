#include "app/desktop/fixed_window_state.h"

#include "app/desktop/caption_bar.h"
#include "app/desktop/x11_compositor_size.h"
#include "app/desktop/x11_window_manager.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace app {

namespace {

// Undoes every maximize and fullscreen request, whoever sends it (the
// window manager, its keys, a title bar), and on Wayland every size the
// compositor imposes; minimizing is kept. Under X11 the window manager puts
// the frame back where it was once the state is gone. Lives as a child of
// `window`, whose client size is `size`.
class FixedWindowState : public QObject, public QAbstractNativeEventFilter {
public:
    FixedWindowState(QWidget& window, QSize size, bool onWayland);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // X11: some window managers (fluxbox) delete the state property when
    // they drop a state, after which Qt reports their next fullscreen
    // state to nobody; the property itself is read here instead.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void leaveRefusedStateOnWayland();
    void askX11ManagerToDropStates();

    QWidget& window_;
    QSize size_;
    bool onWayland_;
    // Wayland: between asking to leave a state and the compositor's answer,
    // the window must keep the size it was given.
    bool leaving_ = false;
    std::uint32_t netWmState_ = 0;  // X11 atoms, 0 until interned
    std::uint32_t refused_[3] = {};
};

}  // namespace

// Minimum and maximum sizes stay equal until the first frame is shown, so
// that tiling compositors float the window; on Wayland it then keeps only its
// minimum size (FixedWindowState::eventFilter).
QWidget& MakeFixedFrame(QWidget& window, Frame frame) {
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const bool onWayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const bool ownCaptionBar = frame == Frame::OwnCaptionBar;
    QWidget* clientArea = &window;
    // Qt 6.4's own Wayland title bar offers maximize whatever the flags, and
    // sway's XWayland gives no title bar at all: there the window draws its
    // own caption bar, and the controls lie below it.
    if (ownCaptionBar) {
        window.setWindowFlag(Qt::FramelessWindowHint);
        // As wide as the layout, whatever size a compositor imposes for a
        // moment: the boxes stay under the pointer that clicks them.
        (new CaptionBar(window, CaptionBarKind::Window))->setGeometry(0, 0, kClientWidth, kCaptionBarHeight);
        clientArea = new QWidget(&window);
        clientArea->setObjectName(QStringLiteral("客户区"));
        clientArea->setAccessibleName(clientArea->objectName());
        clientArea->setGeometry(0, kCaptionBarHeight, kClientWidth, kClientHeight);
    }
    const QSize windowSize(kClientWidth, kClientHeight + (ownCaptionBar ? kCaptionBarHeight : 0));
    // Tiling compositors (sway) float a window whose minimum and maximum
    // sizes are equal, at its own size, and decide so when it first appears.
    window.setFixedSize(windowSize);
    new FixedWindowState(window, windowSize, onWayland);
    // No X11 window manager frames the window: the compositor sizes it.
    if (ownCaptionBar && !onWayland) AskOwnSizeBackOnX11(window, windowSize);
    return *clientArea;
}

FixedWindowState::FixedWindowState(QWidget& window, QSize size, bool onWayland)
    : QObject(&window), window_(window), size_(size), onWayland_(onWayland) {
    window.installEventFilter(this);
    const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (xcb_connection_t* connection = onX11 ? X11Connection() : nullptr) {
        netWmState_ = InternAtom(connection, "_NET_WM_STATE");
        refused_[0] = InternAtom(connection, "_NET_WM_STATE_FULLSCREEN");
        refused_[1] = InternAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
        refused_[2] = InternAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

bool FixedWindowState::eventFilter(QObject* watched, QEvent* event) {
    QWindow* handle = window_.windowHandle();
    if (onWayland_ && event->type() == QEvent::Show && watched == &window_ && handle && window_.maximumSize() == size_)
        handle->installEventFilter(this);
    // A Wayland compositor may impose its maximized size, which Qt 6.4 must
    // then take or die of a protocol error. Once the first frame is on the
    // screen, floating or tiling has been decided: from then on the window
    // keeps only its minimum size and goes back to its own after a state is
    // undone.
    if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
        handle->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { window_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); });
    }
    if (watched != &window_) return false;
    // A compositor's maximized size must be taken before the window may
    // leave the state: answering it with another size is a protocol error.
    // One that keeps the window's size in the state (sway 1.10 in
    // fullscreen) sends no resize, only the state.
    if (onWayland_ && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
        QTimer::singleShot(0, this, &FixedWindowState::leaveRefusedStateOnWayland);
    // Only the state: the window manager itself puts the frame back where it
    // was. Setting the size here as well would move the frame to where the
    // maximized window lay, the screen's corner, title bar off screen.
    if (!onWayland_ && event->type() == QEvent::WindowStateChange &&
        (window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        window_.setWindowState(window_.windowState() & Qt::WindowMinimized);
    return false;
}

void FixedWindowState::leaveRefusedStateOnWayland() {
    if (window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        window_.setWindowState(window_.windowState() & Qt::WindowMinimized);
        // The compositor confirms the normal state a round trip later; only
        // then may the window take its own size again.
        leaving_ = true;
        QTimer::singleShot(300, this, [this] {
            leaving_ = false;
            window_.resize(size_);
        });
    } else if (!leaving_ && !(window_.windowState() & Qt::WindowMinimized) && window_.size() != size_) {
        // A drag on the edge of the compositor's or Qt's frame: in the normal
        // and the resizing state the window may stay smaller than offered.
        window_.resize(size_);
    }
}

bool FixedWindowState::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (property->atom != netWmState_ || property->state != XCB_PROPERTY_NEW_VALUE ||
        property->window != window_.internalWinId())
        return false;
    const std::vector<xcb_atom_t> states = X11WindowStates(X11Connection(), property->window);
    if (std::any_of(states.begin(), states.end(),
                    [this](xcb_atom_t state) { return std::find(refused_, refused_ + 3, state) != refused_ + 3; }))
        askX11ManagerToDropStates();
    return false;
}

void FixedWindowState::askX11ManagerToDropStates() {
    xcb_connection_t* connection = X11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    constexpr std::uint32_t kRemove = 0;
    constexpr std::uint32_t kFromApplication = 1;
    // One message names at most two states.
    for (const auto& [first, second] : {std::pair{refused_[0], 0u}, std::pair{refused_[1], refused_[2]}}) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = static_cast<xcb_window_t>(window_.internalWinId());
        message.type = netWmState_;
        message.data.data32[0] = kRemove;
        message.data.data32[1] = first;
        message.data.data32[2] = second;
        message.data.data32[3] = kFromApplication;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection);
}

}  // namespace app
