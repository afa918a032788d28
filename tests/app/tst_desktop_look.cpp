// The window under the desktop's theme and font: every caption readable and
// whole, whatever colours and font size the desktop brings.
#include "app/desktop/layout_font.h"
#include "app/widgets/controls.h"
#include "app/window/main_window.h"
#include "support/fake_platform.h"
#include "window_driver.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <map>

namespace {

double RelativeLuminance(QColor colour) {
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double ContrastRatio(QColor a, QColor b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The part of `widget` no later sibling lies on: labels run under the edit
// box to their right, radio boxes under the next radio box.
QRect VisibleRect(const QWidget* widget) {
    int right = widget->width();
    const QObjectList& siblings = widget->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
        const auto* above = qobject_cast<const QWidget*>(siblings[i]);
        if (above && above->geometry().intersects(widget->geometry()) && above->x() > widget->x())
            right = std::min(right, above->x() - widget->x());
    }
    return QRect(0, 0, right, widget->height());
}

struct Caption {
    QWidget* widget;
    QString text;
    QRect room;  // where the caption may be painted, in the widget's coordinates
    bool centred = false;
};

// Every caption of the controls now visible, with the room it has.
QList<Caption> VisibleCaptions(const app::MainWindow& window) {
    QList<Caption> captions;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || widget->objectName().isEmpty()) continue;
        QStyle* style = widget->style();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            captions.append({label, label->text(), VisibleRect(label)});
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(button);
            captions.append(
                {button, button->text(), style->subElementRect(QStyle::SE_PushButtonContents, &option, button), true});
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            const QRect text = style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
            captions.append({radio, radio->text(), text.intersected(VisibleRect(radio))});
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            option.lineWidth = 1;
            const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
            captions.append({group, group->title(), title.intersected(group->rect())});
        } else if (auto* tabs = qobject_cast<app::TabControl*>(widget)) {
            QTabBar* bar = tabs->tabBar();
            for (int i = 0; i < bar->count(); ++i) {
                const QRect header = bar->tabRect(i).intersected(bar->rect());
                captions.append({bar, bar->tabText(i), header.adjusted(2, 2, -2, -2), true});
            }
        }
    }
    return captions;
}

// The most common colour painted into `room`, in the layout's coordinates.
QColor Background(const QImage& shot, const QRect& logicalRoom) {
    // The shot has device pixels: under QT_SCALE_FACTOR more than the layout's.
    const qreal scale = shot.devicePixelRatio();
    const QRect room(QPoint(qRound(logicalRoom.left() * scale), qRound(logicalRoom.top() * scale)),
                     QSize(qFloor(logicalRoom.width() * scale), qFloor(logicalRoom.height() * scale)));
    std::map<QRgb, int> counts;
    for (int y = room.top(); y <= room.bottom(); ++y)
        for (int x = room.left(); x <= room.right(); ++x)
            ++counts[shot.pixel(x, y)];
    return QColor(
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
}

// The text's contrast as painted into `room`: the most common colour there is
// the background, the colour farthest from it in contrast the text.
std::pair<double, QColor> PaintedContrast(const QImage& shot, const QRect& logicalRoom) {
    const qreal scale = shot.devicePixelRatio();
    const QRect room(QPoint(qRound(logicalRoom.left() * scale), qRound(logicalRoom.top() * scale)),
                     QSize(qFloor(logicalRoom.width() * scale), qFloor(logicalRoom.height() * scale)));
    const QColor background = Background(shot, logicalRoom);
    std::pair<double, QColor> best{1.0, background};
    for (int y = room.top(); y <= room.bottom(); ++y) {
        for (int x = room.left(); x <= room.right(); ++x) {
            const double ratio = ContrastRatio(QColor(shot.pixel(x, y)), background);
            if (ratio > best.first) best = {ratio, QColor(shot.pixel(x, y))};
        }
    }
    return best;
}

QPalette DarkPalette() {
    QPalette dark;
    const QColor face(53, 53, 53);
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::Mid, QPalette::Dark})
        dark.setColor(role, face);
    for (auto role : {QPalette::Base, QPalette::AlternateBase})
        dark.setColor(role, QColor(42, 42, 42));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        dark.setColor(role, QColor(230, 230, 230));
    dark.setColor(QPalette::Light, QColor(80, 80, 80));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    return dark;
}

// A dark theme in a style of its own, and a large desktop font, larger still
// for menus and tooltips, as a platform theme hands them to the program.
void ApplyDarkLargeDesktop() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    QApplication::setPalette(DarkPalette());
    QFont large = QApplication::font();
    large.setPixelSize(20);
    QApplication::setFont(large);
    large.setPixelSize(24);
    QApplication::setFont(large, "QMenu");
    QApplication::setFont(large, "QTipLabel");
}

// How `popup` (a menu or a tooltip) is drawn apart from the window's style,
// font and light colours, the colours those of `colours`; "" when it is drawn
// as the window.
QString LookApart(const QWidget& popup, const QWidget& window, const QWidget& colours) {
    QStringList apart;
    if (popup.style() != window.style()) apart << QStringLiteral("style ") + popup.style()->name();
    if (popup.font().pixelSize() != app::kLayoutFontPixelSize || popup.font().family() != window.font().family())
        apart << QStringLiteral("font ") + popup.font().toString();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Highlight, QPalette::ToolTipBase}) {
        if (popup.palette().color(role) != colours.palette().color(role))
            apart << QStringLiteral("colour %1 %2").arg(role).arg(popup.palette().color(role).name());
    }
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ToolTipText}) {
        if (popup.palette().color(role) != QColor(Qt::black))
            apart << QStringLiteral("text %1 %2").arg(role).arg(popup.palette().color(role).name());
    }
    return apart.join(QStringLiteral(", "));
}

// The tooltip on the screen, if any.
QWidget* VisibleToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowType() == Qt::ToolTip && widget->isVisible()) return widget;
    }
    return nullptr;
}

}  // namespace

class TestDesktopLook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void contrast_data();
    void contrast();
    void captionsFit_data();
    void captionsFit();
    void labelsShareTheirBackground();
    void menusDrawnAsTheWindow();
    void laterPopupsDrawnAsTheWindow();

private:
    QString styleName_;
    QPalette palette_;
    QFont font_;
    FakePlatform platform_;
};

void TestDesktopLook::initTestCase() {
    styleName_ = QApplication::style()->name();
    palette_ = QApplication::palette();
    font_ = QApplication::font();
}

void TestDesktopLook::cleanup() {
    QApplication::setStyle(QStyleFactory::create(styleName_));
    QApplication::setPalette(palette_);
    QApplication::setFont(font_);
    QApplication::setFont(font_, "QMenu");
}

// A dark Qt or GTK theme reaches the program as the application's style and
// palette, before the window is built or while it runs.
void TestDesktopLook::contrast_data() {
    // clang-format off
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("whileRunning");
    QTest::newRow("desktop default") << QString() << false << false;
    QTest::newRow("dark fusion") << "Fusion" << true << false;
    QTest::newRow("dark windows style") << "Windows" << true << false;
    QTest::newRow("dark theme while running") << "Fusion" << true << true;
    // clang-format on
}

void TestDesktopLook::contrast() {
    QFETCH(QString, style);
    QFETCH(bool, dark);
    QFETCH(bool, whileRunning);
    const auto applyTheme = [&] {
        if (!style.isEmpty()) QApplication::setStyle(QStyleFactory::create(style));
        if (dark) QApplication::setPalette(DarkPalette());
    };
    if (!whileRunning) applyTheme();
    // Without antialiasing every ink pixel has the text colour, so the
    // measure does not depend on how thin strokes fall on the pixel grid.
    QFont crisp = QApplication::font();
    crisp.setStyleStrategy(QFont::NoAntialias);
    QApplication::setFont(crisp);
    app::MainWindow window(platform_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (whileRunning) applyTheme();
    // Text in every edit box, so each shows some.
    Fill(window, {"编辑框_姓名=张三", "编辑框_电话号码=13800000000", "编辑框3=/home/用户", "编辑框_短信内容=你好"});

    auto* tabs = Find<app::TabControl>(window, "选择夹1");
    int measured = 0;
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QList<Caption> captions = VisibleCaptions(window);
        for (auto* edit : window.findChildren<QLineEdit*>()) {
            if (edit->isVisibleTo(&window) && !edit->text().isEmpty())
                captions.append({edit, edit->text(), edit->contentsRect().adjusted(2, 2, -2, -2)});
        }
        for (auto* edit : window.findChildren<QPlainTextEdit*>()) {
            if (edit->isVisibleTo(&window))
                captions.append({edit->viewport(), edit->toPlainText(), edit->viewport()->rect()});
        }
        for (const Caption& caption : captions) {
            const QRect room(caption.widget->mapTo(&window, caption.room.topLeft()), caption.room.size());
            const auto [ratio, text] = PaintedContrast(shot, room);
            const QString what = caption.widget->objectName() + u' ' + caption.text;
            // The specified pure red reaches 3.6:1 at most on a light face,
            // so it is held to the 3:1 of large text; it must stay that red.
            const bool red = text.red() > 200 && text.green() < 80 && text.blue() < 80;
            QVERIFY2(ratio >= (red ? 3.0 : 4.5),
                     qPrintable(QStringLiteral("%1: %2:1 (%3)").arg(what).arg(ratio, 0, 'f', 2).arg(text.name())));
            ++measured;
        }
    }
    QVERIFY(measured > 60);
    // The colours the layout specifies stay as they are.
    QCOMPARE(window.palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(Find(window, "标签11")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(Find(window, "编辑框1")->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(Find(window, "编辑框1")->palette().color(QPalette::Text), QColor(Qt::black));
}

void TestDesktopLook::captionsFit_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<QStringList>("families");
    for (int points = 9; points <= 12; ++points)
        QTest::addRow("%d pt", points) << points << QStringList();
    // The Chinese fonts of Debian's desktops, beside a Latin one or alone.
    QTest::newRow("DejaVu Sans and WenQuanYi") << 10 << QStringList{"DejaVu Sans", "WenQuanYi Micro Hei"};
    QTest::newRow("Noto Sans CJK SC") << 10 << QStringList{"Noto Sans CJK SC"};
}

// The rightmost column, in the widget's coordinates, where `widget` painted
// alone shows ink: a colour other than its background.
int InkRight(QWidget* widget) {
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = widget->palette().color(widget->backgroundRole()).rgb();
    for (int x = shot.width() - 1; x >= 0; --x) {
        for (int y = 0; y < shot.height(); ++y) {
            if (qAbs(qGray(shot.pixel(x, y)) - qGray(background)) > 48) return qFloor(x / shot.devicePixelRatio());
        }
    }
    return -1;
}

// Every caption, measured in the font its control paints with, fits the room
// its control gives it, and the page headers stay clear of the page controls.
void TestDesktopLook::captionsFit() {
    QFETCH(int, points);
    QFETCH(QStringList, families);
    QFont desktop = QApplication::font();
    desktop.setPointSize(points);
    if (!families.isEmpty()) {
        for (const QString& family : families) {
            if (!QFontDatabase::hasFamily(family)) QSKIP(qPrintable(family + QStringLiteral(" is not installed")));
        }
        desktop.setFamilies(families);
    }
    QApplication::setFont(desktop);
    app::MainWindow window(platform_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Noto Sans CJK SC draws 微 one pixel left of its origin, so 标签5 loses
    // the faint edge of its first stroke; the named fonts are here for the
    // ends of the captions.
    const int leftOverhangAllowed = families.isEmpty() ? 0 : 1;
    auto* tabs = Find<app::TabControl>(window, "选择夹1");
    QTabBar* bar = tabs->tabBar();
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        for (const Caption& caption : VisibleCaptions(window)) {
            // The ink of the caption where the style puts it: left-aligned, or
            // centred by its advance; a glyph may overhang to the left into
            // the spacing before the room, never out of the control.
            const QFontMetrics metrics(caption.widget->font());
            const int start =
                caption.centred ? (caption.room.width() - metrics.horizontalAdvance(caption.text)) / 2 : 0;
            const QRect ink = metrics.boundingRect(caption.text).translated(start, 0);
            const QString what = QStringLiteral("%1 %2: ink %3..%4 in %5 px")
                                     .arg(caption.widget->objectName(), caption.text)
                                     .arg(ink.left())
                                     .arg(ink.right())
                                     .arg(caption.room.width());
            QVERIFY2(caption.room.left() + ink.left() >= -leftOverhangAllowed && ink.right() < caption.room.width(),
                     qPrintable(what));
            QVERIFY2(metrics.height() <= caption.room.height(), qPrintable(what));
            // The metrics leave out the antialiased edge and where the label
            // starts its text: what is painted must end in the room too.
            if (qobject_cast<QLabel*>(caption.widget))
                QVERIFY2(InkRight(caption.widget) < caption.room.width(),
                         qPrintable(what + QStringLiteral(", painted to %1").arg(InkRight(caption.widget))));
        }
        for (QWidget* control : tabs->page(page)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(!bar->geometry().intersects(control->geometry()), qPrintable(control->objectName()));
    }
    QVERIFY(bar->geometry().right() < tabs->width());
    QVERIFY(bar->tabRect(bar->count() - 1).right() < bar->width());
}

// An opaque label shows no band of its own colour on its page.
void TestDesktopLook::labelsShareTheirBackground() {
    app::MainWindow window(platform_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* tabs = Find<app::TabControl>(window, "选择夹1");
    int labels = 0;
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (QLabel* label : window.findChildren<QLabel*>()) {
            QWidget* container = label->parentWidget();
            if (!label->isVisibleTo(&window) || container->parentWidget() != tabs) continue;
            // The page's own face: low in its middle, where no page holds a
            // control.
            const QRect face(container->mapTo(&window, QPoint(container->width() / 2, container->height() - 10)),
                             QSize(4, 4));
            const QColor expected = Background(shot, face);
            const QRect room(label->mapTo(&window, QPoint(0, 0)), VisibleRect(label).size());
            QCOMPARE(Background(shot, room).name(), expected.name());
            ++labels;
        }
    }
    QVERIFY(labels > 15);
}

// The buttons' menus and the picture's copy menu are drawn in the window's
// style, font and colours, not in the desktop theme's: a dark theme and a
// large desktop font, menus' own included, reach them not.
void TestDesktopLook::menusDrawnAsTheWindow() {
    ApplyDarkLargeDesktop();
    app::MainWindow window(platform_);
    const QList<QMenu*> menus = window.findChildren<QMenu*>();
    QVERIFY(menus.size() >= 3);
    for (const QMenu* menu : menus) {
        const QString apart = LookApart(*menu, window, *menu->parentWidget());
        QVERIFY2(apart.isEmpty(), qPrintable(apart));
    }
}

// What Qt makes only when it is needed, the standard context menu of an edit
// box and a button's tooltip, is drawn so too; no tooltip is wider than the
// window.
void TestDesktopLook::laterPopupsDrawnAsTheWindow() {
    ApplyDarkLargeDesktop();
    app::MainWindow window(platform_);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* tabs = Find<app::TabControl>(window, "选择夹1");
    tabs->setCurrentIndex(1);
    auto* name = Find<QLineEdit>(window, "编辑框_姓名");
    auto* width = Find<QLineEdit>(window, "编辑框1");
    QWidget* text = Find<QPlainTextEdit>(window, "编辑框_文本")->viewport();
    for (QWidget* box : {static_cast<QWidget*>(name), static_cast<QWidget*>(width), text}) {
        if (box == text) tabs->setCurrentIndex(0);
        const QPoint centre = box->rect().center();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, centre, box->mapToGlobal(centre));
        QCoreApplication::sendEvent(box, &rightClick);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(!menu->actions().isEmpty());
        const QString apart = LookApart(*menu, window, *box);
        QVERIFY2(apart.isEmpty(), qPrintable(apart));
        // Measured in that font: as wide as its widest entry needs, no wider.
        QCOMPARE(menu->width(), menu->sizeHint().width());
        menu->close();
    }
    for (const char* button : {"按钮2", "按钮5"}) {
        auto* withTip = Find<QWidget>(window, button);
        tabs->setCurrentIndex(withTip->parentWidget() == tabs->page(1) ? 1 : 4);
        const QPoint centre = withTip->rect().center();
        QHelpEvent hover(QEvent::ToolTip, centre, withTip->mapToGlobal(centre));
        QCoreApplication::sendEvent(withTip, &hover);
        QWidget* tip = nullptr;
        QTRY_VERIFY((tip = VisibleToolTip()) != nullptr);
        QCOMPARE(tip->parentWidget(), withTip);
        const QString apart = LookApart(*tip, window, window);
        QVERIFY2(apart.isEmpty(), qPrintable(apart));
        QVERIFY2(tip->width() <= window.width(), qPrintable(QString::number(tip->width())));
        QVERIFY(tip->palette().color(QPalette::ToolTipBase).lightness() > 200);
        QToolTip::hideText();
        QTRY_VERIFY(!VisibleToolTip());
    }
}

QTEST_MAIN(TestDesktopLook)
#include "tst_desktop_look.moc"
