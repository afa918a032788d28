// The caption bar the window draws itself where the platform's own title
// bar would offer maximize and resizing (Qt 6.4 on Wayland).
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QWidget>

class QMenu;
class QPushButton;

namespace app {

// The bar's height: on Wayland alone the window is this much taller than its
// client area.
inline constexpr int kCaptionBarHeight = 24;

// How a top-level is framed: by the window manager (X11, XWayland under most
// compositors), or by a CaptionBar of its own (Wayland alone, and sway's
// XWayland, which gives X windows no close box, menu or Alt+F4).
enum class Frame { System, OwnCaptionBar };

// The frame for Qt platform `platformName` under the X11 window manager
// named `x11WindowManager` (X11WindowManagerName) in `environment`:
// OwnCaptionBar on Wayland alone, and on X11 where the manager is wlroots's
// own and the session is sway's (SWAYSOCK set); System everywhere else.
Frame FrameFor(const QString& platformName, const QString& x11WindowManager, const QProcessEnvironment& environment);

// FrameFor on the platform Qt runs on, its X display's manager and this
// process's environment.
Frame FrameOnThisPlatform();

// What a bar offers and where it lies.
enum class CaptionBarKind {
    // The main window's: minimize and close; its owner places it.
    Window,
    // A dialog's: close only (a minimized modal box would hide what the
    // program waits for); across the dialog's top at every width.
    Dialog,
};

// kCaptionBarHeight high atop frameless `window`: icon, caption, 最小化 (Window
// kind), 关闭; a drag moves, right-click, icon or Alt+Space open the system menu,
// Alt+F4 closes, from any focus. A title bar to screen readers; no Tab stops.
class CaptionBar : public QWidget {
public:
    CaptionBar(QWidget& window, CaptionBarKind kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRect iconRect() const;
    QRect captionRect() const;

    QWidget& window_;
    CaptionBarKind kind_;
    QPushButton* minimizeBox_;  // nullptr on a dialog's bar
    QPushButton* closeBox_;
    QMenu* systemMenu_;
};

// Frames `dialog`, a top-level not yet shown, its widgets in its layout: with
// Frame::OwnCaptionBar frameless under a Dialog CaptionBar and inside a
// one-pixel outline in its palette's shadow colour, kCaptionBarHeight + 1
// taller and 2 wider; with Frame::System unchanged.
void FrameDialog(QWidget& dialog, Frame frame);

}  // namespace app
