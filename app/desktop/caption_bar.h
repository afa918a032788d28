// The caption bar the window draws itself where the platform's own title
// bar would offer maximize and resizing (Qt 6.4 on Wayland).
#pragma once

#include <QWidget>

class QMenu;
class QPushButton;

// The bar's height: on Wayland alone the window is this much taller than its
// client area.
inline constexpr int kCaptionBarHeight = 24;

// A child of `window`, a frameless top-level, that its owner places across
// the window's top, kCaptionBarHeight high: the window's icon and caption, a
// minimize box (最小化) and a close box (关闭), no maximize. A drag on the bar
// moves the window, a double-click does nothing, a right-click or a click on
// the icon opens the system menu with the same two entries. Alt+Space opens
// that menu below the icon, its first entry selected, and Alt+F4 closes the
// window, from whichever control has the focus, as a window manager's keys
// do where a compositor binds neither. Screen readers hear the bar as the
// window's title bar. Nothing on it is a Tab stop.
class CaptionBar : public QWidget {
public:
    explicit CaptionBar(QWidget& window);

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
    QPushButton* minimizeBox_;
    QPushButton* closeBox_;
    QMenu* systemMenu_;
};
