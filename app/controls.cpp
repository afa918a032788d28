#include "app/controls.h"

#include "save/image.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QTextDocument>

#include <algorithm>

namespace {
// How screen readers see the controls below; installed by their constructors.
void InstallAccessibleFactory();
}  // namespace

TabControl::TabControl(QWidget* parent) : QWidget(parent), tabs_(new QTabBar(this)) {
    InstallAccessibleFactory();
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    // Page headers are no focus stops: Tab goes from field to field.
    tabs_->setFocusPolicy(Qt::NoFocus);
    connect(tabs_, &QTabBar::currentChanged, this, &TabControl::showOnly);
}

QWidget* TabControl::addPage(const QString& title, const QString& objectName) {
    auto* page = new QWidget(this);
    page->setObjectName(objectName);
    // Screen readers announce the page by its header as the focus enters it.
    page->setAccessibleName(title);
    pages_.append(page);
    tabs_->addTab(title);
    tabs_->raise();
    showOnly(tabs_->currentIndex());
    return page;
}

int TabControl::currentIndex() const {
    return tabs_->currentIndex();
}

void TabControl::setCurrentIndex(int index) {
    tabs_->setCurrentIndex(index);
}

void TabControl::showOnly(int index) {
    // Qt would hand the focus of a hidden page on down the focus chain, into
    // the save group, where the user's next keys would change the picture size.
    QWidget* focus = QApplication::focusWidget();
    const bool focusOnHiddenPage = focus && std::any_of(pages_.cbegin(), pages_.cend(), [&](QWidget* page) {
                                       return page != pages_.value(index) && page->isAncestorOf(focus);
                                   });
    if (QWidget* shown = pages_.value(index)) shown->setVisible(true);
    // The focus moves before the old page hides: hiding it first would hand
    // the focus down the chain, and screen readers would announce that stop.
    if (focusOnHiddenPage) {
        if (QWidget* first = FirstFocusStop(*pages_[index])) first->setFocus(Qt::TabFocusReason);
    }
    for (int i = 0; i < pages_.size(); ++i) {
        if (i != index) pages_[i]->setVisible(false);
    }
}

int TabControl::tabBarHeight() const {
    return tabs_->sizeHint().height();
}

void TabControl::resizeEvent(QResizeEvent*) {
    const int barHeight = tabBarHeight();
    tabs_->setGeometry(2, height() - barHeight, qMin(tabs_->sizeHint().width(), width() - 4), barHeight);
    for (QWidget* page : pages_)
        page->setGeometry(0, 0, width(), height() - barHeight);
}

void TabControl::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.shape = QTabBar::RoundedSouth;
    frame.tabBarSize = tabs_->sizeHint();
    frame.rect = QRect(0, 0, width(), height() - tabBarHeight() + 1);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
    // Styles fill the page a shade of their own (Fusion lighter than the
    // button face), which would leave a band behind every opaque label: the
    // page takes the control's own face inside the frame's line.
    painter.fillRect(frame.rect.adjusted(1, 1, -1, -1), palette().color(QPalette::Window));
}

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

// The pages of a tab control are panes named by their headers.
class AccessibleTabPage : public QAccessibleWidget {
public:
    explicit AccessibleTabPage(QWidget* page) : QAccessibleWidget(page, QAccessible::Pane) {}
};

QAccessibleInterface* AccessibleFor(const QString& className, QObject* object) {
    if (className == QLatin1String("PictureBox")) return new AccessiblePictureBox(static_cast<PictureBox*>(object));
    if (className == QLatin1String("QWidget") && qobject_cast<TabControl*>(object->parent()))
        return new AccessibleTabPage(static_cast<QWidget*>(object));
    return nullptr;
}

void InstallAccessibleFactory() {
    static const bool installed = (QAccessible::installFactory(AccessibleFor), true);
    Q_UNUSED(installed);
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    InstallAccessibleFactory();
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
}

void PictureBox::setPicture(std::vector<std::uint8_t> bytes) {
    bytes_ = std::move(bytes);
    image_ = QImage();
    if (auto decoded = save::DecodeImage(bytes_)) {
        image_ = QImage(decoded->rgb.data(), decoded->width, decoded->height, 3 * decoded->width, QImage::Format_RGB888)
                     .copy();
    }
    update();
    emit pictureChanged();
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (image_.isNull()) return;
    QPainter painter(this);
    // Nearest-neighbour stretching keeps the modules' edges sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(contentsRect(), image_);
}

bool RadioBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void RadioBox::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down: step = 1; break;
    case Qt::Key_Left:
    case Qt::Key_Up: step = -1; break;
    default: QRadioButton::keyPressEvent(event); return;
    }
    const QList<RadioBox*> group = parentWidget()->findChildren<RadioBox*>(Qt::FindDirectChildrenOnly);
    const auto count = group.size();
    RadioBox* next = group[(group.indexOf(this) + step + count) % count];
    next->setFocus(Qt::TabFocusReason);
    next->click();
}

bool IsFocusStop(const QWidget& widget) {
    return ((widget.focusPolicy() & Qt::TabFocus) || qobject_cast<const RadioBox*>(&widget)) && widget.isEnabled() &&
           !widget.focusProxy();
}

QWidget* FirstFocusStop(QWidget& container) {
    for (QWidget* w = container.nextInFocusChain(); w != &container; w = w->nextInFocusChain()) {
        if (container.isAncestorOf(w) && IsFocusStop(*w) && w->isVisibleTo(&container)) return w;
    }
    return nullptr;
}

QString WithCrLfLineBreaks(QString raw) {
    raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    raw.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return raw;
}

std::string EditBoxText(const QWidget* box) {
    if (const auto* line = qobject_cast<const QLineEdit*>(box)) return line->text().toStdString();
    // Raw text, not plain text: plain text would turn non-breaking spaces
    // into spaces and so change the payload.
    if (const auto* multi = qobject_cast<const QPlainTextEdit*>(box))
        return WithCrLfLineBreaks(multi->document()->toRawText()).toStdString();
    return {};
}
