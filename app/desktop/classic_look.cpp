#include "app/desktop/classic_look.h"

#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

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

// Qt hands a widget's style on to none of its children, and its font and
// palette on to no window.
void PaintWithPalette(QWidget& window) {
    // Fusion draws every control from the palette; theme styles such as
    // GTK's or Kvantum's bring their own colours and would undo it.
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    style->setParent(&window);
    window.setStyle(style);
    for (QWidget* child : window.findChildren<QWidget*>()) {
        child->setStyle(style);
        // A popup is a window of its own, which takes the desktop's font and
        // palette unless told to take its parent's.
        if (child->isWindow()) {
            child->setAttribute(Qt::WA_WindowPropagation);
            child->setFont(child->parentWidget()->font());
            child->setPalette(child->parentWidget()->palette());
        }
    }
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
