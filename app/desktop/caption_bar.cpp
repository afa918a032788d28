#include "app/desktop/caption_bar.h"

#include "app/desktop/layout_font.h"
#include "app/desktop/x11_window_manager.h"
#include "app/widgets/controls.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QWindow>

namespace app {

namespace {

constexpr int kBoxWidth = 20;
constexpr int kBoxHeight = 18;
constexpr int kBoxSpacing = 2;
constexpr int kIconSize = 16;
constexpr int kGap = 4;
// A dialog's outline: with no frame or shadow of the compositor's, a box
// over the window would blend into it.
constexpr int kOutline = 1;

QColor OutlineColour(const QWidget& dialog) {
    return dialog.palette().color(QPalette::Shadow);
}

enum class Glyph { Minimize, Close };

// A plain push button with its glyph drawn in the button's text colour.
class CaptionBox : public QPushButton {
public:
    CaptionBox(Glyph glyph, const QString& name, QWidget* bar) : QPushButton(bar), glyph_(glyph) {
        setAccessibleName(name);
        setToolTip(name);
        // Reached by the mouse, as on any title bar: the Tab order stays the
        // controls'.
        setFocusPolicy(Qt::NoFocus);
        setAutoDefault(false);
        resize(kBoxWidth, kBoxHeight);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        QPainter painter(this);
        const QColor ink = palette().color(QPalette::ButtonText);
        // An 8-pixel square in the middle, one pixel lower while pressed.
        const QRect square = QRect(6, 5, 8, 8).translated(isDown() ? QPoint(1, 1) : QPoint());
        if (glyph_ == Glyph::Minimize) {
            painter.fillRect(square.left(), square.bottom() - 1, square.width(), 2, ink);
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink, 1.6));
        const QRectF cross = QRectF(square).adjusted(0.5, 0.5, 0.5, 0.5);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.bottomLeft(), cross.topRight());
    }

private:
    Glyph glyph_;
};

}  // namespace

// Qt 6.4's own Wayland title bar always offers maximize and a resizable
// edge. Other compositors built on wlroots frame X windows (labwc, wayfire)
// or name no session: only sway's is known to leave them bare.
Frame FrameFor(const QString& platformName, const QString& x11WindowManager, const QProcessEnvironment& environment) {
    if (platformName.startsWith(QLatin1String("wayland"))) return Frame::OwnCaptionBar;
    const bool swaysXWayland = platformName == QLatin1String("xcb") &&
                               x11WindowManager == QLatin1String("wlroots wm") &&
                               !environment.value(QStringLiteral("SWAYSOCK")).isEmpty();
    return swaysXWayland ? Frame::OwnCaptionBar : Frame::System;
}

Frame FrameOnThisPlatform() {
    return FrameFor(QGuiApplication::platformName(), X11WindowManagerName(), QProcessEnvironment::systemEnvironment());
}

// The system menu holds the boxes' entries; Alt+Space opens it below the
// icon, its first entry selected.
CaptionBar::CaptionBar(QWidget& window, CaptionBarKind kind)
    : QWidget(&window),
      window_(window),
      kind_(kind),
      minimizeBox_(kind == CaptionBarKind::Window ? new CaptionBox(Glyph::Minimize, QStringLiteral("最小化"), this)
                                                  : nullptr),
      closeBox_(new CaptionBox(Glyph::Close, QStringLiteral("关闭"), this)),
      systemMenu_(new QMenu(this)) {
    setObjectName(QStringLiteral("标题栏"));
    // The bar's height is fixed: in the layout font its caption fits it at
    // any desktop font size, a dialog's too.
    setFont(LayoutFont(font()));
    // Minimizing asks the compositor (xdg_toplevel set_minimized); closing is
    // the window's own close, never refused.
    if (minimizeBox_) {
        connect(minimizeBox_, &QPushButton::clicked, &window, &QWidget::showMinimized);
        systemMenu_->addAction(minimizeBox_->accessibleName(), &window, &QWidget::showMinimized);
    }
    connect(closeBox_, &QPushButton::clicked, &window, &QWidget::close);
    systemMenu_->addAction(closeBox_->accessibleName(), &window, &QWidget::close);
    // The keys an X11 window manager takes for its title bar; a compositor
    // that binds nothing there would let Alt+Space type a space. Taken as
    // shortcuts, they never reach the focused field.
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), &window), &QShortcut::activated, this,
            [this] { PopUpMenu(*systemMenu_, mapToGlobal(QPoint(iconRect().left(), height())), true); });
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), &window), &QShortcut::activated, &window,
            &QWidget::close);
    if (kind == CaptionBarKind::Dialog) setGeometry(0, 0, window.width(), kCaptionBarHeight);
    window.installEventFilter(this);
}

bool CaptionBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    switch (event->type()) {
    // The caption greys while another window is active.
    case QEvent::ActivationChange:
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange: update(); break;
    case QEvent::Resize:
        if (kind_ == CaptionBarKind::Dialog) setGeometry(0, 0, window_.width(), kCaptionBarHeight);
        break;
    // Under the dialog's children, which its margins keep off the outline;
    // the bar draws its own stretch.
    case QEvent::Paint:
        if (kind_ == CaptionBarKind::Dialog) {
            QPainter painter(&window_);
            painter.setPen(OutlineColour(window_));
            painter.drawRect(window_.rect().adjusted(0, 0, -kOutline, -kOutline));
        }
        break;
    default: break;
    }
    return false;
}

void CaptionBar::resizeEvent(QResizeEvent*) {
    // As far from the right edge as from the top.
    const int top = (height() - kBoxHeight) / 2;
    closeBox_->move(width() - top - kBoxWidth, top);
    if (minimizeBox_) minimizeBox_->move(closeBox_->x() - kBoxSpacing - kBoxWidth, top);
}

QRect CaptionBar::iconRect() const {
    return QRect(kGap, (height() - kIconSize) / 2, kIconSize, kIconSize);
}

QRect CaptionBar::captionRect() const {
    const int left = iconRect().right() + 1 + kGap;
    const QPushButton* leftmostBox = minimizeBox_ ? minimizeBox_ : closeBox_;
    return QRect(left, 0, leftmostBox->x() - kGap - left, height() - 1);
}

void CaptionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    if (kind_ == CaptionBarKind::Dialog) {
        painter.setPen(OutlineColour(window_));
        painter.drawPolyline(QPolygon(
            {QPoint(0, height() - 1), QPoint(0, 0), QPoint(width() - 1, 0), QPoint(width() - 1, height() - 1)}));
    }
    window_.windowIcon().paint(&painter, iconRect());
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(palette().color(isActiveWindow() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect caption = captionRect();
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(bold).elidedText(window_.windowTitle(), Qt::ElideRight, caption.width()));
}

void CaptionBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (iconRect().contains(event->position().toPoint()))
        PopUpMenu(*systemMenu_, mapToGlobal(QPoint(iconRect().left(), height())), false);
    else if (QWindow* handle = window_.windowHandle())
        handle->startSystemMove();
}

void CaptionBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // The window has no maximized state to toggle.
    event->accept();
}

void CaptionBar::contextMenuEvent(QContextMenuEvent* event) {
    PopUpMenu(*systemMenu_, event->globalPos(), event->reason() != QContextMenuEvent::Mouse);
}

void FrameDialog(QWidget& dialog, Frame frame) {
    if (frame != Frame::OwnCaptionBar) return;
    dialog.setWindowFlag(Qt::FramelessWindowHint);
    // The layout, and with it the dialog's size, counts the margins.
    dialog.setContentsMargins(dialog.contentsMargins() + QMargins(kOutline, kCaptionBarHeight, kOutline, kOutline));
    new CaptionBar(dialog, CaptionBarKind::Dialog);
}

}  // namespace app
