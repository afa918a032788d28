/*
 * Builds the window's widgets from control-table rows. BuildControls walks the rows in order and
 * finds each row's parent by objectName, or uses the client area itself. CreateControl then makes
 * the widget for the row's kind, and the loop names and places it. Parents are looked up by name,
 * so a container's row must come before the rows it holds. Tab pages are made by their TabControl
 * and take its page area, so their geometry is left alone.
 */
#include "app/window/control_factory.h"

#include "app/desktop/classic_look.h"
#include "app/desktop/layout_font.h"
#include "app/widgets/controls.h"
#include "app/window/window_controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <string_view>

namespace app {

namespace {

// Returns a new widget with `parent` as its Qt parent. `buttonFace` is the colour that group
// boxes, tab controls, labels and radio boxes are filled with.
QWidget* CreateControl(const ControlRow& row, QWidget& parent, const QColor& buttonFace) {
    const QString text = QString::fromUtf8(row.text);
    switch (row.kind) {
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(text, &parent);
        FillWith(*box, buttonFace);
        return box;
    }
    case ControlKind::TabControl: {
        auto* tabs = new TabControl(&parent);
        FillWith(*tabs, buttonFace);
        return tabs;
    }
    case ControlKind::TabPage: {
        auto* tabs = qobject_cast<TabControl*>(&parent);
        // A page can only be added to a TabControl; the error names the row's container and the
        // type it should have been.
        if (!tabs) throw ControlLookupError(row.container, "TabControl", &parent);
        // The TabControl makes the page itself, given its header caption and its objectName, and
        // hands back the page widget.
        return tabs->addPage(text, QString::fromUtf8(row.name));
    }
    case ControlKind::PictureBox: return new PictureBox(&parent);
    case ControlKind::Label:
    case ControlKind::RedLabel:
    case ControlKind::CondensedLabel: {
        auto* label = new QLabel(text, &parent);
        // The condensed font is derived from the label's current font, so it keeps the window's
        // layout font and only narrows it.
        if (row.kind == ControlKind::CondensedLabel) label->setFont(CondensedFont(label->font()));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        FillWith(*label, buttonFace);
        // Colours are set explicitly on every label, so that a RedLabel stays red and the others
        // stay black whatever palette is inherited.
        SetTextColour(*label, row.kind == ControlKind::RedLabel ? kWarningRed : QColor(Qt::black));
        return label;
    }
    case ControlKind::LineEdit:
    case ControlKind::ReadOnlyLineEdit: {
        auto* edit = new QLineEdit(text, &parent);
        edit->setReadOnly(row.kind == ControlKind::ReadOnlyLineEdit);
        SetEditColours(*edit);
        return edit;
    }
    case ControlKind::MultiLineEdit: {
        auto* edit = new QPlainTextEdit(text, &parent);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves between fields, as everywhere else in the window.
        edit->setTabChangesFocus(true);
        SetEditColours(*edit);
        return edit;
    }
    case ControlKind::PushButton: return new PushButton(text, &parent);
    case ControlKind::MenuButton: return new MenuButton(text, &parent);
    case ControlKind::RadioBox: {
        auto* radio = new RadioBox(text, &parent);
        FillWith(*radio, buttonFace);
        return radio;
    }
    }
    return nullptr;
}

}  // namespace

// Labels are opaque plain text on the palette's button face, black or red;
// edit boxes black on white, multi-line ones wrapping with Tab moving on; push
// buttons never default, pressed by Enter as by Space.
void BuildControls(std::span<const ControlRow> table, QWidget& clientArea) {
    // Read once from the client area's palette, so every filled control gets the same face colour.
    const QColor buttonFace = clientArea.palette().color(QPalette::Button);
    for (const ControlRow& row : table) {
        // The empty kClientArea name means the client area itself. Any other container is found
        // among widgets made by earlier rows, and RequireControl throws when none has that name.
        QWidget& parent = std::string_view(row.container) == kClientArea
                              ? clientArea
                              : *RequireControl<QWidget>(clientArea, row.container);
        QWidget* widget = CreateControl(row, parent, buttonFace);
        // Naming right after creation lets later rows in this same loop find this widget as their
        // container.
        widget->setObjectName(QString::fromUtf8(row.name));
        // Page rows carry zeros here; setting them would shrink the page that the TabControl
        // sizes.
        if (row.kind != ControlKind::TabPage) widget->setGeometry(row.x, row.y, row.width, row.height);
    }
}

}  // namespace app
