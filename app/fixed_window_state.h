// Keeps the fixed-layout window at its size and place on every desktop.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSize>

#include <cstdint>

class QWidget;

// The size of the window's client area, which the control table's places
// were drawn for.
inline constexpr int kClientWidth = 600;
inline constexpr int kClientHeight = 324;

// Gives `window`, a top-level, its fixed frame on this platform and returns
// the widget its controls go in, kClientWidth x kClientHeight at its top-left
// corner. The title bar offers minimize and close, no maximize, and the size
// is fixed (FixedWindowState keeps it so). On Wayland alone, where Qt 6.4's
// own title bar always offers maximize and a resizable edge, the window is
// frameless and draws its own CaptionBar above the client area, a child widget
// then; there it only has a minimum size, as a compositor may impose its
// maximized size for a moment. Elsewhere the client area is `window` itself.
QWidget& MakeFixedFrame(QWidget& window);

// Undoes every maximize and fullscreen request, whoever sends it (the
// window manager, its keys, a title bar), and on Wayland every size the
// compositor imposes; minimizing is kept. Under X11 the window manager puts
// the frame back where it was once the state is gone. Lives as a child of
// `window`, whose client size is `size`.
class FixedWindowState : public QObject, public QAbstractNativeEventFilter {
public:
    FixedWindowState(QWidget& window, QSize size);
    ~FixedWindowState() override;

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
    bool onX11_;
    // Wayland: between asking to leave a state and the compositor's answer,
    // the window must keep the size it was given.
    bool leaving_ = false;
    std::uint32_t netWmState_ = 0;  // X11 atoms, 0 until interned
    std::uint32_t refused_[3] = {};
};
