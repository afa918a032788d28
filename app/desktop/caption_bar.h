// The caption bar the window draws itself where the platform's own title
// bar would offer maximize and resizing (Qt 6.4 on Wayland).
#pragma once

#include <QWidget>

class QMenu;
class QPushButton;

// The bar's height: on Wayland alone the window is this much taller than its
// client area.
inline constexpr int kCaptionBarHeight = 24;

// How a top-level is framed: by the window manager (X11, XWayland), or by a
// CaptionBar of its own (Wayland alone).
enum class Frame { System, OwnCaptionBar };

// The frame on the platform Qt runs on: OwnCaptionBar on Wayland alone, where
// Qt 6.4's own title bar always offers maximize and a resizable edge.
Frame FrameOnThisPlatform();

// What a bar offers and where it lies.
enum class CaptionBarKind {
    // The main window's: minimize and close; its owner places it.
    Window,
    // A dialog's: close only (a minimized modal box would hide what the
    // program waits for); across the dialog's top at every width.
    Dialog,
};

// A child of `window`, a frameless top-level, across the window's top,
// kCaptionBarHeight high: the window's icon and caption, a minimize box
// (最小化, Window kind only) and a close box (关闭), no maximize. A drag on
// the bar moves the window, a double-click does nothing, a right-click or a
// click on the icon opens the system menu with the same entries. Alt+Space
// opens that menu below the icon, its first entry selected, and Alt+F4 closes
// the window, from whichever control has the focus, as a window manager's
// keys do where a compositor binds neither. Screen readers hear the bar as
// the window's title bar. Nothing on it is a Tab stop.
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

// Frames `dialog`, a top-level not yet shown whose widgets lie in its layout,
// as `frame` says: with Frame::OwnCaptionBar frameless, with a Dialog
// CaptionBar above its layout, the dialog that much taller; with
// Frame::System it is left as it is.
void FrameDialog(QWidget& dialog, Frame frame);
