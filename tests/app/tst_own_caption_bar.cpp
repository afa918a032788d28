// The frames of the window and of the message boxes, each built as on Wayland
// alone (their own caption bar) and as on X11 (the window manager's frame),
// here offscreen: a headless weston has no keyboard, and Qt 6.4's Wayland
// input method dies there when a text box gains the focus. Which desktops get
// the own bar. With its own bar, Alt+Space opens the bar's menu and Alt+F4
// closes the window, whatever has the focus; in the window manager's frame
// both keys reach the focused field. A message box with its own bar shows what
// it showed before inside an outline, offers close alone and closes by its bar
// and its keys.
#include "app/desktop/caption_bar.h"
#include "app/desktop/desktop_platform.h"
#include "app/desktop/fixed_window_state.h"
#include "app/desktop/layout_font.h"
#include "app/window/accessibility.h"
#include "msgbox/msgbox.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

namespace {

enum class Outcome { MenuOpens, WindowCloses, ReachesField };
enum class Way { CloseBox, MenuEntry, Escape, Enter, AltF4 };

const QKeySequence kAltSpace(Qt::ALT | Qt::Key_Space);
const QKeySequence kAltF4(Qt::ALT | Qt::Key_F4);

// The key presses `watched` receives, modifier keys left out.
class KeyRecorder : public QObject {
public:
    explicit KeyRecorder(QObject& watched) { watched.installEventFilter(this); }
    QList<QKeyCombination> presses;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const QKeyCombination keys = static_cast<QKeyEvent*>(event)->keyCombination();
        if (!QList{Qt::Key_Alt, Qt::Key_Shift, Qt::Key_Control, Qt::Key_Meta}.contains(keys.key())) presses << keys;
        return false;
    }
};

// A bare window in `frame`, as MakeFixedFrame builds it, with a filled field
// in its client area, shown, active and the field focused.
struct FramedWindow {
    explicit FramedWindow(app::Frame frame) : field(new QLineEdit(&app::MakeFixedFrame(window, frame))) {
        field->setText(QStringLiteral("张三"));
        window.show();
        window.activateWindow();
        field->setFocus();
    }
    QWidget window;
    QLineEdit* field;
};

QWidget* Bar(const QWidget& window) {
    return window.findChild<QWidget*>(QStringLiteral("标题栏"));
}

QStringList BoxNames(const QWidget& bar) {
    QStringList names;
    for (const QAbstractButton* button : bar.findChildren<QAbstractButton*>())
        names << button->accessibleName();
    return names;
}

QStringList EntryTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* entry : menu.actions())
        texts << entry->text();
    return texts;
}

void PressKeys(QWidget* target, const QKeySequence& keys) {
    QTest::keyClick(target, keys[0].key(), keys[0].keyboardModifiers());
}

}  // namespace

Q_DECLARE_METATYPE(app::Frame)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Way)

class TestOwnCaptionBar : public QObject {
    Q_OBJECT

private slots:
    void frameFor_data();
    void frameFor();
    void windowKeys_data();
    void windowKeys();
    void boxShowsWhatItShowed_data();
    void boxShowsWhatItShowed();
    void boxBarOffersCloseAlone();
    void boxCloses_data();
    void boxCloses();
};

void TestOwnCaptionBar::frameFor_data() {
    // clang-format off
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("manager");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<app::Frame>("frame");
    const QStringList sway{"SWAYSOCK=/run/user/1000/sway-ipc.1000.1.sock", "WAYLAND_DISPLAY=wayland-1"};
    QTest::newRow("wayland") << "wayland" << "" << sway << app::Frame::OwnCaptionBar;
    QTest::newRow("wayland-egl") << "wayland-egl" << "" << QStringList() << app::Frame::OwnCaptionBar;
    QTest::newRow("sway's xwayland") << "xcb" << "wlroots wm" << sway << app::Frame::OwnCaptionBar;
    QTest::newRow("other wlroots compositor") << "xcb" << "wlroots wm" << QStringList{"WAYLAND_DISPLAY=wayland-1"}
                                              << app::Frame::System;
    QTest::newRow("openbox") << "xcb" << "Openbox" << QStringList() << app::Frame::System;
    QTest::newRow("openbox started from sway") << "xcb" << "Openbox" << sway << app::Frame::System;
    QTest::newRow("no manager") << "xcb" << "" << sway << app::Frame::System;
    QTest::newRow("empty SWAYSOCK") << "xcb" << "wlroots wm" << QStringList{"SWAYSOCK="} << app::Frame::System;
    QTest::newRow("offscreen") << "offscreen" << "" << sway << app::Frame::System;
    // clang-format on
}

// sway gives X windows no close box, menu or Alt+F4; an X11 window manager,
// even one run nested in a sway session, does.
void TestOwnCaptionBar::frameFor() {
    QFETCH(QString, platform);
    QFETCH(QString, manager);
    QFETCH(QStringList, environment);
    QFETCH(app::Frame, frame);
    QProcessEnvironment variables;
    for (const QString& setting : environment)
        variables.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    QCOMPARE(app::FrameFor(platform, manager, variables), frame);
}

void TestOwnCaptionBar::windowKeys_data() {
    // clang-format off
    QTest::addColumn<app::Frame>("frame");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("own bar, Alt+Space") << app::Frame::OwnCaptionBar << kAltSpace << Outcome::MenuOpens;
    QTest::newRow("own bar, Alt+F4") << app::Frame::OwnCaptionBar << kAltF4 << Outcome::WindowCloses;
    QTest::newRow("system frame, Alt+Space") << app::Frame::System << kAltSpace << Outcome::ReachesField;
    QTest::newRow("system frame, Alt+F4") << app::Frame::System << kAltF4 << Outcome::ReachesField;
    // clang-format on
}

// The window manager takes its own keys before the window sees them; where
// the window frames itself, it takes them from the focused field.
void TestOwnCaptionBar::windowKeys() {
    QFETCH(app::Frame, frame);
    QFETCH(QKeySequence, keys);
    QFETCH(Outcome, outcome);
    FramedWindow framed(frame);
    QVERIFY(QTest::qWaitForWindowActive(&framed.window));
    QCOMPARE(QApplication::focusWidget(), framed.field);
    QCOMPARE(Bar(framed.window) != nullptr, frame == app::Frame::OwnCaptionBar);
    const KeyRecorder recorder(*framed.field);
    PressKeys(framed.field, keys);
    switch (outcome) {
    case Outcome::MenuOpens: {
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QCOMPARE(menu->parentWidget(), Bar(framed.window));
        QCOMPARE(EntryTexts(*menu), QStringList({"最小化", "关闭"}));
        QCOMPARE(menu->activeAction(), menu->actions().constFirst());
        menu->close();
        break;
    }
    case Outcome::WindowCloses: QTRY_VERIFY(!framed.window.isVisible()); break;
    case Outcome::ReachesField:
        QCOMPARE(recorder.presses, QList<QKeyCombination>{keys[0]});
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(framed.window.isVisible());
        return;
    }
    QVERIFY(recorder.presses.isEmpty());
    QCOMPARE(framed.field->text(), QStringLiteral("张三"));
}

void TestOwnCaptionBar::boxShowsWhatItShowed_data() {
    // clang-format off
    QTest::addColumn<app::Frame>("frame");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("error, own bar") << app::Frame::OwnCaptionBar << msgbox::kStopIcon << "错误" << QMessageBox::Critical;
    QTest::newRow("notice, own bar") << app::Frame::OwnCaptionBar << msgbox::kInformationIcon << "温馨提示"
                                     << QMessageBox::Information;
    QTest::newRow("error, system frame") << app::Frame::System << msgbox::kStopIcon << "错误" << QMessageBox::Critical;
    QTest::newRow("notice, system frame") << app::Frame::System << msgbox::kInformationIcon << "温馨提示"
                                          << QMessageBox::Information;
    // clang-format on
}

// The same text, icon, title, single OK button and modality, owned by no
// window; in the window manager's frame exactly the box it always was, with
// its own bar frameless above the same contents.
void TestOwnCaptionBar::boxShowsWhatItShowed() {
    QFETCH(app::Frame, frame);
    QFETCH(int, flags);
    QFETCH(QString, title);
    QFETCH(QMessageBox::Icon, icon);
    const QString text = QStringLiteral("生成二维码失败。\n二维码服务没有响应。");
    const auto box = app::MakeMessageBox(text.toStdString(), flags, title.toStdString(), frame);
    // The box as it always was.
    QMessageBox plain(icon, title, text, QMessageBox::Ok);
    plain.setWindowModality(Qt::ApplicationModal);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->icon(), icon);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QVERIFY(!box->parent());
    if (frame == app::Frame::System) {
        QCOMPARE(box->windowFlags(), plain.windowFlags());
        QCOMPARE(box->contentsMargins(), plain.contentsMargins());
        QVERIFY(!Bar(*box));
        return;
    }
    QCOMPARE(box->windowFlags(), plain.windowFlags() | Qt::FramelessWindowHint);
    QVERIFY(!(box->windowFlags() & Qt::WindowMaximizeButtonHint));
    // The bar across the top, everything else below it and inside the box.
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QCOMPARE(Bar(*box)->geometry(), QRect(0, 0, box->width(), app::kCaptionBarHeight));
    // Its caption fits its fixed height at any desktop font size.
    QCOMPARE(Bar(*box)->font().pixelSize(), app::kLayoutFontPixelSize);
    const QRect inside = box->rect().adjusted(1, app::kCaptionBarHeight, -1, -1);
    for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == Bar(*box) || !child->isVisible()) continue;
        QVERIFY2(inside.contains(child->geometry()), qPrintable(child->objectName()));
    }
    // With no frame of the compositor's, a one-pixel outline all round, over
    // the bar's edge too, in a colour apart from the box's face.
    const QImage shot = box->grab().toImage();
    const QColor outline = box->palette().color(QPalette::Shadow);
    QVERIFY(qAbs(qGray(outline.rgb()) - qGray(box->palette().color(QPalette::Window).rgb())) > 96);
    const qreal scale = shot.devicePixelRatio();
    for (const QPoint& edge :
         {QPoint(box->width() / 2, 0), QPoint(box->width() / 2, box->height() - 1),
          QPoint(0, app::kCaptionBarHeight / 2), QPoint(0, box->height() / 2),
          QPoint(box->width() - 1, app::kCaptionBarHeight / 2), QPoint(box->width() - 1, box->height() / 2)}) {
        const QColor painted = shot.pixelColor((edge.toPointF() * scale).toPoint());
        QVERIFY2(
            painted.rgb() == outline.rgb(),
            qPrintable(
                QStringLiteral("%1,%2: %3 not %4").arg(edge.x()).arg(edge.y()).arg(painted.name(), outline.name())));
    }
}

// Neither maximize nor minimize (a minimized modal box would hide what the
// program waits for); screen readers hear the bar as the box's title bar.
void TestOwnCaptionBar::boxBarOffersCloseAlone() {
    app::InstallAccessibleInterfaces();
    const auto box = app::MakeMessageBox("已保存。", msgbox::kInformationIcon, "温馨提示", app::Frame::OwnCaptionBar);
    box->show();
    QVERIFY(QTest::qWaitForWindowActive(box.get()));
    QWidget* bar = Bar(*box);
    QCOMPARE(BoxNames(*bar), QStringList{"关闭"});
    QCOMPARE(EntryTexts(*bar->findChild<QMenu*>()), QStringList{"关闭"});
    for (const QAbstractButton* button : bar->findChildren<QAbstractButton*>())
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    // The OK button keeps the focus it always had.
    QCOMPARE(QApplication::focusWidget(), box->button(QMessageBox::Ok));
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(title->role(), QAccessible::TitleBar);
    QCOMPARE(title->text(QAccessible::Name), QStringLiteral("温馨提示"));
    PressKeys(box->button(QMessageBox::Ok), kAltSpace);
    QTRY_COMPARE(QApplication::activePopupWidget(), bar->findChild<QMenu*>());
    QCOMPARE(QApplication::activePopupWidget()->parentWidget(), bar);
    QApplication::activePopupWidget()->close();
}

void TestOwnCaptionBar::boxCloses_data() {
    QTest::addColumn<app::Frame>("frame");
    QTest::addColumn<Way>("way");
    QTest::newRow("close box") << app::Frame::OwnCaptionBar << Way::CloseBox;
    QTest::newRow("menu entry") << app::Frame::OwnCaptionBar << Way::MenuEntry;
    QTest::newRow("Esc") << app::Frame::OwnCaptionBar << Way::Escape;
    QTest::newRow("Enter") << app::Frame::OwnCaptionBar << Way::Enter;
    QTest::newRow("Alt+F4") << app::Frame::OwnCaptionBar << Way::AltF4;
    QTest::newRow("Enter, system frame") << app::Frame::System << Way::Enter;
}

// Every way ends the box as its OK button does; Enter presses the default
// button in every frame.
void TestOwnCaptionBar::boxCloses() {
    QFETCH(app::Frame, frame);
    QFETCH(Way, way);
    const auto box = app::MakeMessageBox("生成二维码失败。", msgbox::kStopIcon, "错误", frame);
    const QSignalSpy finished(box.get(), &QDialog::finished);
    box->show();
    QVERIFY(QTest::qWaitForWindowActive(box.get()));
    QWidget* bar = Bar(*box);
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    switch (way) {
    case Way::CloseBox: QTest::mouseClick(bar->findChild<QAbstractButton*>(), Qt::LeftButton); break;
    case Way::MenuEntry: bar->findChild<QMenu*>()->actions().constFirst()->trigger(); break;
    case Way::Escape: QTest::keyClick(ok, Qt::Key_Escape); break;
    case Way::Enter: QTest::keyClick(ok, Qt::Key_Return); break;
    case Way::AltF4: PressKeys(ok, kAltF4); break;
    }
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!box->isVisible());
    QCOMPARE(box->clickedButton(), ok);
}

QTEST_MAIN(TestOwnCaptionBar)
#include "tst_own_caption_bar.moc"
