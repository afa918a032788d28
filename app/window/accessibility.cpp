#include "app/window/accessibility.h"

#include "app/desktop/caption_bar.h"
#include "app/widgets/controls.h"
#include "app/window/window_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QGroupBox>
#include <QMenu>

namespace app {

namespace {

// A widget whose own actions (QWidget::actions()) are accessible actions
// beside the usual ones, and whose open context menu, a QMenu child of the
// widget, is its last child: Qt lists popups as nobody's children, so a
// screen reader would find no menu in the tree.
class AccessibleWithMenu : public QAccessibleWidget {
public:
    AccessibleWithMenu(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return QAccessibleWidget::childCount() + (openMenu() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        const int ownChildren = QAccessibleWidget::childCount();
        if (index < ownChildren) return QAccessibleWidget::child(index);
        QMenu* menu = openMenu();
        return index == ownChildren && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child->object() && child->object() == openMenu()) return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        for (const QAction* action : widget()->actions())
            names.append(action->text());
        return names;
    }
    // A greyed-out action does nothing, as its menu entry.
    void doAction(const QString& name) override {
        if (QAction* action = ownAction(name)) {
            if (action->isEnabled()) action->trigger();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (const QAction* action = ownAction(name)) return {action->shortcut().toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    QMenu* openMenu() const {
        for (QMenu* menu : widget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
            if (menu->isVisible()) return menu;
        }
        return nullptr;
    }
    QAction* ownAction(const QString& name) const {
        for (QAction* action : widget()->actions()) {
            if (action->text() == name) return action;
        }
        return nullptr;
    }
};

// Screen readers hear the picture box as an image and learn from its
// description whether a QR code is shown; its name is its accessibleName.
class AccessiblePictureBox : public AccessibleWithMenu {
public:
    explicit AccessiblePictureBox(PictureBox* box) : AccessibleWithMenu(box, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) {
            return static_cast<const PictureBox*>(widget())->shownImage().isNull() ? QStringLiteral("没有图片")
                                                                                   : QStringLiteral("显示二维码图片");
        }
        return AccessibleWithMenu::text(t);
    }
};

// A MenuButton is heard as the push button it is (named by its caption,
// pressed by its press action), its menu entries its actions too; its
// description is its tooltip.
class AccessibleMenuButton : public AccessibleWithMenu {
public:
    explicit AccessibleMenuButton(MenuButton* button) : AccessibleWithMenu(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const MenuButton*>(widget())->text();
        return AccessibleWithMenu::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = AccessibleWithMenu::state();
        const auto* button = static_cast<const MenuButton*>(widget());
        state.pressed = button->isDown();
        // Qt keeps it the focus widget of the window while its menu is open.
        if (button->contextMenu()->isVisible()) state.focused = false;
        return state;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + AccessibleWithMenu::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction())
            static_cast<MenuButton*>(widget())->click();
        else
            AccessibleWithMenu::doAction(name);
    }
};

// The caption bar the window draws itself, heard as a title bar saying the
// window's caption.
class AccessibleCaptionBar : public QAccessibleWidget {
public:
    explicit AccessibleCaptionBar(CaptionBar* bar) : QAccessibleWidget(bar, QAccessible::TitleBar) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return widget()->window()->windowTitle();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* AccessibleFor(const QString& className, QObject* object) {
    // Announced as a frame with its caption; a plain top-level QWidget would
    // be an unnamed filler.
    if (className == QLatin1String("app::MainWindow"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("app::PictureBox"))
        return new AccessiblePictureBox(static_cast<PictureBox*>(object));
    if (className == QLatin1String("app::MenuButton"))
        return new AccessibleMenuButton(static_cast<MenuButton*>(object));
    if (className != QLatin1String("QWidget")) return nullptr;
    if (auto* bar = dynamic_cast<CaptionBar*>(object)) return new AccessibleCaptionBar(bar);
    // A plain container given a name (a page of the tab control, named by
    // its header; the client area below the caption bar) is a pane; unnamed,
    // it would be a filler.
    auto* container = static_cast<QWidget*>(object);
    if (!container->accessibleName().isEmpty()) return new QAccessibleWidget(container, QAccessible::Pane);
    return nullptr;
}

bool IsLabel(ControlKind kind) {
    return kind == ControlKind::Label || kind == ControlKind::RedLabel || kind == ControlKind::CondensedLabel;
}

}  // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = (QAccessible::installFactory(AccessibleFor), true);
    Q_UNUSED(installed);
}

QString AccessibleNameFromCaption(QString caption) {
    caption.remove(u'：');
    caption.remove(u':');
    return caption;
}

void NameBoxesForScreenReaders(std::span<const ControlRow> table, const QWidget& clientArea) {
    const ControlRow* previous = nullptr;
    QString pageTitle;
    for (const ControlRow& row : table) {
        QWidget* widget = RequireControl<QWidget>(clientArea, row.name);
        if (row.kind == ControlKind::TabPage)
            pageTitle = QString::fromUtf8(row.text);
        else if (row.kind == ControlKind::MultiLineEdit)
            widget->setAccessibleName(pageTitle + QStringLiteral("内容"));
        else if ((row.kind == ControlKind::LineEdit || row.kind == ControlKind::ReadOnlyLineEdit) && previous &&
                 IsLabel(previous->kind))
            widget->setAccessibleName(AccessibleNameFromCaption(QString::fromUtf8(previous->text)));
        else if (row.kind == ControlKind::PictureBox)
            widget->setAccessibleName(RequireControl<QGroupBox>(clientArea, row.container)->title());
        previous = &row;
    }
}

}  // namespace app
