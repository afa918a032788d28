#include "app/desktop/classic_look.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace app {

QPalette ClassicPalette() {
    QPalette palette(Qt::black, QColor(240, 240, 240), Qt::white, QColor(160, 160, 160), QColor(160, 160, 160),
                     Qt::black, Qt::white, Qt::white, QColor(240, 240, 240));
    palette.setColor(QPalette::ButtonText, Qt::black);
    // Dark enough for white selected text (5.6:1).
    palette.setColor(QPalette::Highlight, QColor(0, 102, 204));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(96, 96, 96));
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Link, QColor(0, 0, 238));
    palette.setColor(QPalette::LinkVisited, QColor(85, 26, 139));
    palette.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    // Greyed text stays readable on the light face.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(109, 109, 109));
    return palette;
}

namespace {

// A popup is a window of its own, which takes the desktop's style, font and
// palette unless told to take its parent's.
void TakeParentsLook(QWidget& popup, QStyle* style) {
    popup.setStyle(style);
    popup.setAttribute(Qt::WA_WindowPropagation);
    popup.setFont(popup.parentWidget()->font());
    popup.setPalette(popup.parentWidget()->palette());
}

bool IsInside(const QWidget& widget, const QWidget& window) {
    for (const QWidget* parent = widget.parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent == &window) return true;
    }
    return false;
}

// Menus that Qt makes when they open (the standard context menu of an edit
// box) and tooltips, which Qt makes for the whole program, get the look when
// Qt polishes them: before they measure their text.
class LookOfLaterPopups : public QObject {
public:
    explicit LookOfLaterPopups(QWidget& window) : QObject(&window), window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish || !watched->isWidgetType()) return false;
        auto& widget = static_cast<QWidget&>(*watched);
        if (widget.windowType() == Qt::ToolTip) {
            widget.setStyle(window_.style());
            widget.setFont(window_.font());
            widget.setPalette(window_.palette());
        } else if (widget.windowType() == Qt::Popup && widget.style() != window_.style() && IsInside(widget, window_)) {
            TakeParentsLook(widget, window_.style());
        }
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

// Qt hands a widget's style on to none of its children, and its font and
// palette on to no window.
void PaintWithPalette(QWidget& window) {
    // Fusion draws every control from the palette; theme styles such as
    // GTK's or Kvantum's bring their own colours and would undo it.
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    style->setParent(&window);
    window.setStyle(style);
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (child->isWindow())
            TakeParentsLook(*child, style);
        else
            child->setStyle(style);
    }
    new LookOfLaterPopups(window);
}

void FillWith(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

void SetTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

void SetEditColours(QWidget& edit) {
    QPalette palette = edit.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::black);
    }
    edit.setPalette(palette);
}

}  // namespace app
