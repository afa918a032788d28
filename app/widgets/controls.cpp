#include "app/widgets/controls.h"

#include "app/widgets/qt_image.h"
#include "picture/image_file.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

#include <algorithm>

namespace app {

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

TabControl::TabControl(QWidget* parent) : QWidget(parent), tabs_(new QTabBar(this)) {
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

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
}

void PictureBox::setPicture(std::vector<std::uint8_t> bytes) {
    bytes_ = std::move(bytes);
    image_ = QImage();
    shown_ = Shown::Nothing;
    drawing_ = QImage();
    if (auto decoded = picture::DecodeImage(bytes_)) image_ = ToQImage(*decoded);
    update();
    emit pictureChanged();
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void PictureBox::showPicture() {
    shown_ = Shown::Picture;
    update();
}

void PictureBox::showDrawing(QImage drawing) {
    shown_ = Shown::Drawing;
    drawing_ = std::move(drawing);
    update();
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    if (shown_ == Shown::Drawing) {
        painter.drawImage(contentsRect().topLeft(), drawing_);
    } else if (shown_ == Shown::Picture && !image_.isNull()) {
        // Nearest-neighbour stretching keeps the modules' edges sharp.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(contentsRect(), image_);
    }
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

namespace {

// Enter, or the keypad's, with no modifier but the keypad's own.
bool IsEnter(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
    setDefault(false);
}

// Handed on as Space: pressed down on the press, clicked on the release.
bool PushButton::handOnEnterAsSpace(QKeyEvent* event) {
    if (!IsEnter(*event)) return false;
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), event->isAutoRepeat());
    if (event->type() == QEvent::KeyPress)
        QPushButton::keyPressEvent(&space);
    else
        QPushButton::keyReleaseEvent(&space);
    event->setAccepted(space.isAccepted());
    return true;
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    if (!handOnEnterAsSpace(event)) QPushButton::keyPressEvent(event);
}

void PushButton::keyReleaseEvent(QKeyEvent* event) {
    if (!handOnEnterAsSpace(event)) QPushButton::keyReleaseEvent(event);
}

MenuButton::MenuButton(const QString& text, QWidget* parent) : PushButton(text, parent), menu_(new QMenu(this)) {}

QAction* MenuButton::addMenuEntry(const QString& text) {
    QAction* entry = menu_->addAction(text);
    addAction(entry);
    return entry;
}

void MenuButton::contextMenuEvent(QContextMenuEvent* event) {
    // The Menu key reaches here too on some platforms, after its key press
    // has opened the menu already.
    if (menu_->isVisible()) return;
    const bool byKey = event->reason() != QContextMenuEvent::Mouse;
    openMenu(byKey ? mapToGlobal(QPoint(0, height())) : event->globalPos(), byKey);
}

void MenuButton::keyPressEvent(QKeyEvent* event) {
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (!shiftF10 && event->key() != Qt::Key_Menu) {
        PushButton::keyPressEvent(event);
        return;
    }
    if (!menu_->isVisible()) openMenu(mapToGlobal(QPoint(0, height())), true);
}

void MenuButton::openMenu(const QPoint& globalPos, bool byKey) {
    if (menu_->isEmpty()) return;
    // Heard as the button's menu, not an unnamed popup.
    menu_->setAccessibleName(accessibleName().isEmpty() ? text() : accessibleName());
    PopUpMenu(*menu_, globalPos, byKey);
}

void PopUpMenu(QMenu& menu, const QPoint& globalPos, bool byKey) {
    menu.popup(globalPos);
    // Qt leaves the focus with the widget below, which screen readers would
    // go on announcing; it comes back there when the menu closes.
    menu.setFocus(Qt::PopupFocusReason);
    if (byKey) menu.setActiveAction(menu.actions().constFirst());
}

}  // namespace app
