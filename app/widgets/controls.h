// The few widgets whose behaviour Qt's stock ones do not give.
#pragma once

#include <QFrame>
#include <QImage>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <cstdint>
#include <vector>

class QAction;
class QMenu;
class QTabBar;

namespace app {

// Whether Tab may stop on `widget`: an enabled edit box, push button or radio
// box (Qt itself lets only one radio box of a group take Tab focus).
bool IsFocusStop(const QWidget& widget);

// The first focus stop inside `container` in focus order; nullptr if none.
QWidget* FirstFocusStop(QWidget& container);

// A tab control whose page headers run along the bottom and whose pages
// cover it from its top-left corner, so page controls sit at positions
// relative to the tab control itself.
class TabControl : public QWidget {
    Q_OBJECT
public:
    // No pages yet; the first page added is selected.
    explicit TabControl(QWidget* parent = nullptr);

    // Appends a page; the returned widget is the parent for its controls.
    QWidget* addPage(const QString& title, const QString& objectName);

    // The bar of page headers along the bottom edge; clicking a header
    // selects its page.
    QTabBar* tabBar() const { return tabs_; }
    // The selected page, 0 for the first; selecting one shows its controls
    // only, and every control keeps its content. When the focus was on the
    // page hidden, it moves to the first focus stop of the page shown.
    int currentIndex() const;
    void setCurrentIndex(int index);
    // The pages added so far; page(index) holds the controls of page `index`,
    // nullptr outside 0..count() - 1.
    int count() const { return pages_.size(); }
    QWidget* page(int index) const { return pages_.value(index); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showOnly(int index);
    int tabBarHeight() const;

    QTabBar* tabs_;
    QList<QWidget*> pages_;
};

// Holds encoded image bytes exactly as given and shows them stretched to the
// area inside its one-pixel border; bytes that do not decode show nothing.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    // Empty, with a one-pixel plain border.
    explicit PictureBox(QWidget* parent = nullptr);

    // Stores exactly `bytes`, replacing the earlier picture, and decodes
    // them; the box then shows nothing until showPicture or showDrawing, so
    // that no answer is seen before the window has judged it.
    void setPicture(std::vector<std::uint8_t> bytes);
    // The stored bytes, unchanged, whatever the box's size.
    const std::vector<std::uint8_t>& picture() const { return bytes_; }
    // The decoded picture; null when the bytes are no readable image.
    const QImage& shownImage() const { return image_; }
    // Shows the stored picture stretched to the box (nothing when it is no
    // image) until the next setPicture.
    void showPicture();
    // Shows `drawing` pixel for pixel (at its device pixel ratio) in place of
    // the stored picture, or nothing when it is null, until the next
    // setPicture; the stored bytes and shownImage() stay as they are.
    void showDrawing(QImage drawing);

signals:
    // After every setPicture, once the new picture is stored.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::uint8_t> bytes_;
    QImage image_;
    // What the box paints.
    enum class Shown { Nothing, Picture, Drawing } shown_ = Shown::Nothing;
    QImage drawing_;
};

// A radio box that takes clicks on its whole rectangle, so where boxes
// overlap the one lying on top wins, and whose arrow keys step through the
// boxes of its container in creation order, wrapping at either end.
class RadioBox : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A push button that Enter and the keypad's Enter press while it has the
// focus, as Space does, whatever the desktop's theme counts as press keys.
// Never a default button: Enter in an edit box presses none.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool handOnEnterAsSpace(QKeyEvent* event);
};

// Opens `menu` at `globalPos` with the keyboard focus, so screen readers
// announce the menu, not the widget it belongs to; opened by a key, its first
// entry is selected, so Enter chooses it. `menu` has at least one entry.
void PopUpMenu(QMenu& menu, const QPoint& globalPos, bool byKey);

// A push button whose right-click, or Menu key or Shift+F10 while focused,
// opens a menu that holds the focus (by a key: below it, first entry
// selected), named by the button; the click stays the button's own.
class MenuButton : public PushButton {
    Q_OBJECT
public:
    // A button captioned `text` whose menu has no entries yet.
    explicit MenuButton(const QString& text, QWidget* parent = nullptr);

    // Appends an entry captioned `text` to the menu; it is one of the
    // button's own actions too, which screen readers offer on the button.
    QAction* addMenuEntry(const QString& text);
    // The menu, a child of the button; visible while open.
    QMenu* contextMenu() const { return menu_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openMenu(const QPoint& globalPos, bool byKey);

    QMenu* menu_;
};

}  // namespace app
