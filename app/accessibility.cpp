#include "app/accessibility.h"

#include "app/controls.h"
#include "app/window_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QGroupBox>
#include <QMenu>

namespace {

// Screen readers hear the picture box as an image and learn from its
// description whether a QR code is shown; its name is its accessibleName.
// The box's own actions are its accessible actions, and its open context
// menu is its child: Qt lists popups as nobody's children, so a screen
// reader would find no menu in the tree.
class AccessiblePictureBox : public QAccessibleWidget {
public:
    explicit AccessiblePictureBox(PictureBox* box) : QAccessibleWidget(box, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) {
            return static_cast<const PictureBox*>(widget())->shownImage().isNull() ? QStringLiteral("没有图片")
                                                                                   : QStringLiteral("显示二维码图片");
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return openMenu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        QMenu* menu = openMenu();
        return index == 0 && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() && child->object() == openMenu() ? 0 : -1;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        for (const QAction* action : widget()->actions())
            names.append(action->text());
        return names;
    }
    // A greyed-out action does nothing, as its menu entry.
    void doAction(const QString& name) override {
        if (QAction* action = boxAction(name)) {
            if (action->isEnabled()) action->trigger();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (const QAction* action = boxAction(name)) return {action->shortcut().toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    QMenu* openMenu() const {
        for (QMenu* menu : widget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
            if (menu->isVisible()) return menu;
        }
        return nullptr;
    }
    QAction* boxAction(const QString& name) const {
        for (QAction* action : widget()->actions()) {
            if (action->text() == name) return action;
        }
        return nullptr;
    }
};

QAccessibleInterface* AccessibleFor(const QString& className, QObject* object) {
    // Announced as a frame with its caption.
    if (className == QLatin1String("MainWindow"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("PictureBox")) return new AccessiblePictureBox(static_cast<PictureBox*>(object));
    // The pages of a tab control are panes named by their headers.
    if (className == QLatin1String("QWidget") && qobject_cast<TabControl*>(object->parent()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Pane);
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
