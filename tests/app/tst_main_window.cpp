// The window as the user meets it: controls, layout, keys and the counter.
#include "support/fake_platform.h"
#include "window_driver.h"

#include "app/desktop/app_icon.h"
#include "app/desktop/centring.h"
#include "app/start/startup.h"
#include "app/widgets/controls.h"
#include "app/widgets/edit_box_text.h"
#include "app/window/control_names.h"
#include "app/window/main_window.h"
#include "app/window/window_controls.h"

#include <QAccessible>
#include <QBuffer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QtTest>

#include <algorithm>

// The widgets that took the keyboard focus, in order: each is announced by
// screen readers, so a passing stop is heard too.
class FocusRecorder : public QObject {
public:
    // The filter sits on the application, so it sees focus events for every widget; it is built
    // right before the action under test, so only focus moves caused by that action are recorded.
    FocusRecorder() { qApp->installEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only FocusIn on widgets is kept, recorded by object name so it can be compared with the
        // control names the tests use.
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) seen.append(watched->objectName());
        // Returning false lets every event continue to its widget: the recorder only watches.
        return false;
    }
};

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlTable_data();
    void controlTable();
    void controlLookupFailsLoudly();
    void windowFrame();
    void startUp();
    void tabControl();
    void pageChangesKeepContent();
    void multiLineBoxes();
    void lineBreaks_data();
    void lineBreaks();
    void readOnlyBoxesRefuseTyping_data();
    void readOnlyBoxesRefuseTyping();
    void passwordShownPlain();
    void focusOrder();
    void pageKeys_data();
    void pageKeys();
    void headerClickMovesFocus_data();
    void headerClickMovesFocus();
    void accessibleEditNames_data();
    void accessibleEditNames();
    void accessiblePictureAndCounter();
    void accessibleWindowAndPages();
    void fixedSizeRefusesStates_data();
    void fixedSizeRefusesStates();
    void centredFramePosition_data();
    void centredFramePosition();
    void radioBoxes();
    void radioOverlapGoesToTopBox();
    void radioArrowKeysWrap_data();
    void radioArrowKeysWrap();
    void folderPicker_data();
    void folderPicker();
    void widthMirroredToHeight();
    void counterAtStart();
    void counterSequence_data();
    void counterSequence();
    void escapeDoesNotClose();
    void keysPressFocusedButton_data();
    void keysPressFocusedButton();
    void chineseFontInstalled();

private:
    // The window is built on this platform; tests set folderToPick and read back the messages and
    // picker titles it recorded.
    FakePlatform platform_;
    app::MainWindow* window_ = nullptr;
};

void TestMainWindow::init() {
    // A fresh platform for each test, so messages and picker titles from an earlier test do not
    // carry over.
    platform_ = FakePlatform();
    window_ = new app::MainWindow(platform_);
    window_->show();
    // Waiting for exposure before any test reads geometry, visibility or focus.
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void TestMainWindow::cleanup() {
    // Each test gets a new window with the default content, so edits made by one test never reach
    // the next.
    delete window_;
    window_ = nullptr;
}

void TestMainWindow::controlTable_data() {
    // clang-format off
    QTest::addColumn<QString>("container");
    // The kind is a class name; a "/ro" suffix marks a line edit that must be read-only.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    struct Row {
        const char *name, *container, *kind;
        int x, y, w, h;
        const char* text;
    };
    // Page controls are placed relative to the tab control 选择夹1.
    const Row rows[] = {
        {"分组框1", "", "QGroupBox", 0, 0, 216, 224, "生成的二维码"},
        {"选择夹1", "", "TabControl", 216, 7, 384, 216, ""},
        {"分组框2", "", "QGroupBox", 0, 224, 304, 100, "保存设置"},
        {"分组框3", "", "QGroupBox", 304, 224, 296, 100, "这里随便加点什么"},
        {"图片框1", "分组框1", "PictureBox", 8, 16, 200, 200, ""},
        {"标签17", "分组框2", "QLabel", 8, 16, 80, 24, "图片宽："},
        {"编辑框1", "分组框2", "QLineEdit", 56, 16, 96, 24, "300"},
        {"标签18", "分组框2", "QLabel", 152, 16, 80, 24, "图片高："},
        {"编辑框2", "分组框2", "QLineEdit/ro", 200, 16, 96, 24, "300"},
        {"标签19", "分组框2", "QLabel", 8, 40, 80, 24, "格式："},
        {"单选框1", "分组框2", "RadioBox", 40, 40, 80, 24, "jpg"},
        {"单选框2", "分组框2", "RadioBox", 88, 40, 80, 24, "png"},
        {"单选框3", "分组框2", "RadioBox", 136, 40, 80, 24, "bmp"},
        {"标签20", "分组框2", "QLabel", 8, 64, 80, 24, "保存目录："},
        {"编辑框3", "分组框2", "QLineEdit/ro", 64, 64, 120, 24, ""},
        {"按钮6", "分组框2", "QPushButton", 184, 64, 48, 24, "选择"},
        {"按钮7", "分组框2", "QPushButton", 240, 64, 48, 24, "保存"},
        {"编辑框_文本", "选择夹1", "QPlainTextEdit", 8, 9, 368, 144,
         "文本长度限制600，建议在300以内，这样低配机也能扫描！"},
        {"标签1", "选择夹1", "QLabel", 9, 153, 344, 24, "文本长度：52/600"},
        {"按钮1", "选择夹1", "QPushButton", 304, 157, 72, 32, "生成二维码"},
        {"标签2", "选择夹1", "QLabel", 16, 9, 80, 24, "姓名："},
        {"编辑框_姓名", "选择夹1", "QLineEdit", 48, 9, 128, 24, ""},
        {"标签3", "选择夹1", "QLabel", 16, 33, 80, 24, "手机："},
        {"编辑框_手机", "选择夹1", "QLineEdit", 48, 33, 128, 24, ""},
        {"标签4", "选择夹1", "QLabel", 28, 57, 80, 24, "QQ："},
        {"编辑框_QQ", "选择夹1", "QLineEdit", 48, 57, 128, 24, ""},
        {"标签5", "选择夹1", "QLabel", 16, 81, 80, 24, "微信："},
        {"编辑框_微信", "选择夹1", "QLineEdit", 48, 80, 128, 24, ""},
        {"标签6", "选择夹1", "QLabel", 16, 105, 80, 24, "邮箱："},
        {"编辑框_邮箱", "选择夹1", "QLineEdit", 48, 105, 128, 24, ""},
        {"标签7", "选择夹1", "QLabel", 16, 129, 80, 24, "职位："},
        {"编辑框_职位", "选择夹1", "QLineEdit", 48, 128, 128, 24, ""},
        {"标签8", "选择夹1", "QLabel", 16, 153, 80, 24, "单位："},
        {"编辑框_单位", "选择夹1", "QLineEdit", 48, 153, 128, 24, ""},
        {"标签9", "选择夹1", "QLabel", 176, 9, 80, 24, "联系地址："},
        {"编辑框_联系地址", "选择夹1", "QLineEdit", 232, 9, 144, 24, ""},
        {"标签10", "选择夹1", "QLabel", 200, 33, 80, 24, "网址："},
        {"编辑框_网址", "选择夹1", "QLineEdit", 232, 32, 144, 24, ""},
        {"标签11", "选择夹1", "QLabel", 176, 153, 200, 24, "如果没有的话请填“无”"},
        {"按钮2", "选择夹1", "QPushButton", 312, 153, 64, 32, "生成二维码"},
        {"标签12", "选择夹1", "QLabel", 8, 9, 80, 24, "请输入网址："},
        {"编辑框_网址_", "选择夹1", "QLineEdit", 80, 9, 296, 24, "https://www.example.com/"},
        {"按钮3", "选择夹1", "QPushButton", 296, 157, 80, 32, "生成二维码"},
        {"标签13", "选择夹1", "QLabel", 8, 1, 88, 24, "请输入短信内容："},
        {"编辑框_短信内容", "选择夹1", "QPlainTextEdit", 8, 25, 368, 128, ""},
        {"标签14", "选择夹1", "QLabel", 8, 153, 96, 24, "电话号码： +86"},
        {"编辑框_电话号码", "选择夹1", "QLineEdit", 96, 153, 144, 24, ""},
        {"按钮4", "选择夹1", "QPushButton", 296, 153, 80, 32, "生成二维码"},
        {"标签15", "选择夹1", "QLabel", 8, 9, 80, 24, "网络名称："},
        {"编辑框_网络名称", "选择夹1", "QLineEdit", 64, 9, 312, 24, ""},
        {"标签16", "选择夹1", "QLabel", 32, 33, 80, 24, "密码："},
        {"编辑框_密码", "选择夹1", "QLineEdit", 64, 33, 312, 24, "如果没有密码请输入“无”"},
        {"按钮5", "选择夹1", "QPushButton", 304, 157, 72, 32, "生成二维码"},
    };
    // Each row is tagged with the control's object name, which controlTable reads back through
    // currentDataTag.
    for (const Row& row : rows)
        QTest::newRow(row.name) << QString::fromUtf8(row.container) << QString::fromUtf8(row.kind)
                                << QRect(row.x, row.y, row.w, row.h) << QString::fromUtf8(row.text);
    // clang-format on
}

// The shown text of a control, whatever its kind.
static QString ShownText(QWidget* widget) {
    // Group boxes report their title; QAbstractButton covers both push buttons and radio boxes. A
    // widget of none of these kinds gives an empty string.
    if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
    if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) return multi->toPlainText();
    return {};
}

void TestMainWindow::controlTable() {
    QFETCH(QString, container);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    auto* widget = Find(*window_, QTest::currentDataTag());
    // An empty container means the control sits directly on the window.
    QWidget* reference = container.isEmpty() ? window_ : Find(*window_, container.toUtf8().constData());
    QVERIFY(reference->isAncestorOf(widget));
    // Controls on the tab control's pages sit inside a page, not directly in the tab control, so
    // for them only ancestry is checked; all others must be direct children.
    if (container != QStringLiteral("选择夹1")) QCOMPARE(widget->parentWidget(), reference);
    // The position is mapped into the reference's coordinates, so a control on a page is compared
    // with its place relative to the tab control itself.
    QCOMPARE(QRect(widget->mapTo(reference, QPoint(0, 0)), widget->size()), geometry);

    // "QLineEdit/ro" splits into two parts, and a second part means the box must be read-only.
    const QStringList kindAndFlag = kind.split(u'/');
    // The table names the program's own widget classes without their namespace.
    const QByteArray kindName = kindAndFlag[0].toLatin1();
    // The program's own widget classes are tried with the "app::" prefix as well; on failure the
    // actual class name is printed.
    QVERIFY2(widget->inherits(kindName.constData()) || widget->inherits(("app::" + kindName).constData()),
             widget->metaObject()->className());
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(line->isReadOnly(), kindAndFlag.size() > 1);
        // Every line edit shows its text as typed, the password box included.
        QCOMPARE(line->echoMode(), QLineEdit::Normal);
    }
    QCOMPARE(ShownText(widget), text);

    // Labels paint their own background in the window's button colour, use red text only for 标签11
    // and black otherwise, and never take the focus.
    if (qobject_cast<QLabel*>(widget)) {
        QVERIFY(widget->autoFillBackground());
        QCOMPARE(widget->palette().color(QPalette::Window), window_->palette().color(QPalette::Button));
        const QColor expected = widget->objectName() == QStringLiteral("标签11") ? QColor(255, 0, 0) : QColor(0, 0, 0);
        QCOMPARE(widget->palette().color(QPalette::WindowText), expected);
        QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    }
}

// A misspelt name, or a control of another kind, is a fault in the program:
// the lookup throws in every build instead of handing back nothing.
void TestMainWindow::controlLookupFailsLoudly() {
    QVERIFY_THROWS_EXCEPTION(app::ControlLookupError, app::RequireControl<QLineEdit>(*window_, "编辑框_文木"));
    try {
        // Here the name is right but the type is not, and the error message must name both the
        // actual class and the requested one.
        app::RequireControl<QLineEdit>(*window_, app::control::kText);
        QFAIL("a multi-line box passed for a line edit");
    } catch (const app::ControlLookupError& error) {
        QCOMPARE(error.what(), "control 编辑框_文本 is a QPlainTextEdit, not a QLineEdit");
    }
    // The resolved control set must point at the very widgets a direct lookup finds.
    const app::WindowControls controls = app::ResolveWindowControls(*window_);
    QCOMPARE(controls.text, Find<QPlainTextEdit>(*window_, "编辑框_文本"));
    QCOMPARE(controls.save, Find<QPushButton>(*window_, "按钮7"));
}

void TestMainWindow::windowFrame() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("二维码生成器ByVelkrand"));
    // Equal minimum and maximum sizes fix the window at 600 x 324.
    QCOMPARE(window_->size(), QSize(600, 324));
    QCOMPARE(window_->minimumSize(), QSize(600, 324));
    QCOMPARE(window_->maximumSize(), QSize(600, 324));
    const Qt::WindowFlags flags = window_->windowFlags();
    // The frame offers minimizing but no maximize button.
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(window_->autoFillBackground());
    QCOMPARE(window_->palette().color(QPalette::Window), QColor(192, 192, 192));
    // The picture box holds nothing and shows its group's colour through.
    auto* picture = Find<app::PictureBox>(*window_, "图片框1");
    QVERIFY(picture->picture().empty());
    QVERIFY(!picture->autoFillBackground());
    // A one-pixel frame, and no focus, since the picture box is display only.
    QCOMPARE(picture->frameWidth(), 1);
    QCOMPARE(picture->focusPolicy(), Qt::NoFocus);
}

// What qrgen does around the window: Chinese dialog buttons, its own icon,
// the window centred on the whole primary screen.
void TestMainWindow::startUp() {
    // After installing the translations, the dialog button strings of QPlatformTheme translate to
    // Chinese.
    app::InstallChineseTranslations(*qApp);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));

    // Drawn at every size installed for the desktop, none scaled from another.
    const QIcon icon = app::AppIcon();
    // The seven square sizes the icon must provide.
    QList<QSize> drawn;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        drawn.append(QSize(size, size));
    QList<QSize> available = icon.availableSizes();
    // availableSizes gives no guaranteed order, so the sizes are sorted by width, which suffices
    // because every size is square.
    std::sort(available.begin(), available.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(available, drawn);
    // Requests at drawn sizes must come back at exactly that size.
    for (int size : {16, 32, 48})
        QCOMPARE(icon.pixmap(size).size(), QSize(size, size));

    // The frame is part of what is centred.
    app::CentreOnPrimaryScreen(*window_);
    // The expected corner is half the leftover space each way, computed from the outer frame, with
    // integer division.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect outer = window_->frameGeometry();
    // The frame can only add to the 600 x 324 client area.
    QVERIFY(outer.width() >= 600 && outer.height() >= 324);
    QCOMPARE(outer.topLeft(), QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));
}

void TestMainWindow::tabControl() {
    auto* tabs = Find<app::TabControl>(*window_, "选择夹1");
    QTabBar* bar = tabs->tabBar();
    // Five pages, with the first one shown at start.
    QCOMPARE(bar->count(), 5);
    const QStringList titles{"文本", "名片", "网址", "短信", "wifi"};
    for (int i = 0; i < titles.size(); ++i)
        QCOMPARE(bar->tabText(i), titles[i]);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(bar->shape(), QTabBar::RoundedSouth);
    // Headers along the bottom edge, below the lowest page control.
    QCOMPARE(bar->geometry().bottom(), tabs->height() - 1);
    QVERIFY(bar->geometry().top() >= 189);
    // The header bar is no focus stop; pages are switched by clicking or by the Ctrl keys.
    QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
    QVERIFY(Find(*window_, "编辑框_文本")->isVisible());
    QVERIFY(!Find(*window_, "编辑框_姓名")->isVisible());

    // A click on a header shows that page's controls only.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(Find(*window_, "编辑框_姓名")->isVisible());
    QVERIFY(!Find(*window_, "编辑框_文本")->isVisible());
}

void TestMainWindow::pageChangesKeepContent() {
    auto* tabs = Find<app::TabControl>(*window_, "选择夹1");
    // Switching away and back must keep typed text, so the pages keep their widgets rather than
    // rebuilding them.
    tabs->setCurrentIndex(1);
    auto* name = Find<QLineEdit>(*window_, "编辑框_姓名");
    TypeText(name, QStringLiteral("张三 abc"));
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    QCOMPARE(name->text(), QStringLiteral("张三 abc"));
    QVERIFY(Find(*window_, "编辑框_文本")->findChild<QWidget*>() != nullptr);
    // The default text of the text page is still there after the switches.
    QCOMPARE(Find<QPlainTextEdit>(*window_, "编辑框_文本")->toPlainText(),
             QStringLiteral("文本长度限制600，建议在300以内，这样低配机也能扫描！"));
}

void TestMainWindow::multiLineBoxes() {
    // Both multi-line boxes wrap at their own width, always show the vertical scroll bar and never
    // the horizontal one.
    for (const char* name : {"编辑框_文本", "编辑框_短信内容"}) {
        auto* box = Find<QPlainTextEdit>(*window_, name);
        QCOMPARE(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    // Enter inserts a line break, which the handlers read as CR LF.
    auto* text = Find<QPlainTextEdit>(*window_, "编辑框_文本");
    // Cleared first so only the typed characters are delivered.
    text->clear();
    TypeText(text, QStringLiteral("a"));
    QTest::keyClick(text, Qt::Key_Return);
    TypeText(text, QStringLiteral("码"));
    // EditBoxText delivers the content as std::string with the line break turned into CR LF.
    QCOMPARE(app::EditBoxText(text), std::string("a\r\n码"));
}

void TestMainWindow::lineBreaks_data() {
    // clang-format off
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("delivered");
    // U+2029 (paragraph separator) and U+2028 (line separator) each become CR LF; a no-break space
    // is left as it is, and empty input stays empty.
    QTest::newRow("paragraphs") << QStringLiteral("a\u2029b\u2029") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("shift+enter") << QStringLiteral("a\u2028b") << QStringLiteral("a\r\nb");
    QTest::newRow("no-break space kept") << QStringLiteral("a\u00A0b") << QStringLiteral("a\u00A0b");
    QTest::newRow("empty") << QString() << QString();
    // clang-format on
}

void TestMainWindow::lineBreaks() {
    QFETCH(QString, raw);
    QFETCH(QString, delivered);
    QCOMPARE(app::WithCrLfLineBreaks(raw), delivered);
}

void TestMainWindow::readOnlyBoxesRefuseTyping_data() {
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::newRow("height") << QStringLiteral("编辑框2");
    QTest::newRow("folder") << QStringLiteral("编辑框3");
    // clang-format on
}

void TestMainWindow::readOnlyBoxesRefuseTyping() {
    QFETCH(QString, name);
    auto* box = Find<QLineEdit>(*window_, name.toUtf8().constData());
    // Typing and Backspace must both leave the read-only box unchanged.
    const QString before = box->text();
    box->setFocus();
    TypeText(box, QStringLiteral("9码"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), before);
    // Still a focus stop whose text can be selected and copied.
    QVERIFY(box->focusPolicy() & Qt::TabFocus);
    // The read-only box keeps a white base, like the editable ones.
    QCOMPARE(box->palette().color(QPalette::Base), QColor(Qt::white));
}

void TestMainWindow::passwordShownPlain() {
    // Page 4 is the wifi page that holds the password box.
    Find<app::TabControl>(*window_, "选择夹1")->setCurrentIndex(4);
    auto* password = Find<QLineEdit>(*window_, "编辑框_密码");
    password->clear();
    TypeText(password, QStringLiteral("secret密码"));
    // displayText equals what was typed, so the password is not masked.
    QCOMPARE(password->displayText(), QStringLiteral("secret密码"));
}

void TestMainWindow::focusOrder() {
    // Every page's stops are followed by the same save group, whichever page is shown.
    const QStringList saveGroup{"编辑框1", "编辑框2", "单选框1", "单选框2", "单选框3", "编辑框3", "按钮6", "按钮7"};
    const QList<QStringList> pages{
        {"编辑框_文本", "按钮1"},
        {"编辑框_姓名", "编辑框_手机", "编辑框_QQ", "编辑框_微信", "编辑框_邮箱", "编辑框_职位", "编辑框_单位",
         "编辑框_联系地址", "编辑框_网址", "按钮2"},
        {"编辑框_网址_", "按钮3"},
        {"编辑框_短信内容", "编辑框_电话号码", "按钮4"},
        {"编辑框_网络名称", "编辑框_密码", "按钮5"},
    };
    auto* tabs = Find<app::TabControl>(*window_, "选择夹1");
    // Keyboard focus moves only in the active window, so the test waits for activation.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    for (int page = 0; page < pages.size(); ++page) {
        tabs->setCurrentIndex(page);
        // For page 0 this is 2 + 8 = 10 stops.
        const QStringList order = pages[page] + saveGroup;
        Find(*window_, order[0].toUtf8().constData())->setFocus(Qt::TabFocusReason);
        for (int step = 1; step <= order.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // The modulo makes the last Tab wrap to the first stop: with 10 stops, the tenth Tab
            // goes back to order[0].
            QCOMPARE(QApplication::focusWidget()->objectName(), order[step % order.size()]);
        }
        // Backtab then starts from order[0], so its first press wraps to the last stop and later
        // presses walk back to order[0].
        for (int step = order.size() - 1; step >= 0; --step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget()->objectName(), order[step]);
        }
    }
}

// Ctrl+Tab and its kin switch pages from any control, wrapping, and put the
// focus on the first focus stop of the page selected.
void TestMainWindow::pageKeys_data() {
    // clang-format off
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("focus");
    // The modifiers travel as int because the column is declared int.
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("ctrl+tab in the text box") << 0 << "编辑框_文本" << int(Qt::Key_Tab) << ctrl << 1 << "编辑框_姓名";
    QTest::newRow("ctrl+pagedown") << 0 << "编辑框_文本" << int(Qt::Key_PageDown) << ctrl << 1 << "编辑框_姓名";
    // Ctrl+Shift+Tab arrives as Key_Backtab and goes to the previous page, wrapping from the first
    // page to the last.
    QTest::newRow("ctrl+shift+tab wraps") << 0 << "编辑框_文本" << int(Qt::Key_Backtab) << ctrlShift << 4
                                          << "编辑框_网络名称";
    // Ctrl+Shift with plain Key_Tab also goes backwards, here from page 2 to page 1.
    QTest::newRow("ctrl+shift+tab as tab") << 2 << "编辑框_网址_" << int(Qt::Key_Tab) << ctrlShift << 1
                                           << "编辑框_姓名";
    QTest::newRow("ctrl+pageup wraps") << 0 << "按钮1" << int(Qt::Key_PageUp) << ctrl << 4 << "编辑框_网络名称";
    // The keypad modifier does not stop Ctrl+PageDown from switching pages.
    QTest::newRow("keypad ctrl+pagedown") << 3 << "编辑框_电话号码" << int(Qt::Key_PageDown)
                                          << int(ctrl | Qt::KeypadModifier) << 4 << "编辑框_网络名称";
    QTest::newRow("ctrl+tab wraps") << 4 << "编辑框_密码" << int(Qt::Key_Tab) << ctrl << 0 << "编辑框_文本";
    QTest::newRow("from the SMS body") << 3 << "编辑框_短信内容" << int(Qt::Key_Tab) << ctrl << 4
                                       << "编辑框_网络名称";
    // From a control in the save group the focus still goes to the first stop of the new page.
    QTest::newRow("from a radio box") << 0 << "单选框2" << int(Qt::Key_Tab) << ctrl << 1 << "编辑框_姓名";
    QTest::newRow("from the width box") << 1 << "编辑框1" << int(Qt::Key_PageUp) << ctrl << 0 << "编辑框_文本";
    QTest::newRow("from a save button") << 2 << "按钮7" << int(Qt::Key_PageDown) << ctrl << 3
                                        << "编辑框_短信内容";
    // clang-format on
}

void TestMainWindow::pageKeys() {
    QFETCH(int, startPage);
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, page);
    QFETCH(QString, focus);
    auto* tabs = Find<app::TabControl>(*window_, "选择夹1");
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    tabs->setCurrentIndex(startPage);
    QWidget* start = Find(*window_, from.toUtf8().constData());
    start->setFocus(Qt::TabFocusReason);
    // Snapshot of the starting control's text, so the test can tell whether the key also typed
    // into it.
    const QString before = app::EditBoxText(start).c_str();

    // Created after the starting focus is set, so it records only focus changes caused by the key:
    // one FocusIn on the target, or none if the focus stays.
    const FocusRecorder focusTaken;
    QTest::keyClick(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(tabs->currentIndex(), page);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(focusTaken.seen, from == focus ? QStringList() : QStringList{focus});
    // The key only switches pages: no tab character lands in a box.
    QCOMPARE(QString(app::EditBoxText(start).c_str()), before);
    // No radio box got checked by the key, so no save format is chosen.
    QCOMPARE(window_->SaveFormat(), std::string());
}

// A click on a page header with the focus on the page being hidden hands the
// focus to the page shown, so typing goes where the user looks.
void TestMainWindow::headerClickMovesFocus_data() {
    // clang-format off
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("header");
    QTest::addColumn<QString>("focus");
    QTest::newRow("text box to card") << 0 << "编辑框_文本" << 1 << "编辑框_姓名";
    QTest::newRow("generate button to wifi") << 0 << "按钮1" << 4 << "编辑框_网络名称";
    QTest::newRow("wifi to text") << 4 << "编辑框_密码" << 0 << "编辑框_文本";
    QTest::newRow("SMS to URL") << 3 << "按钮4" << 2 << "编辑框_网址_";
    QTest::newRow("card back to text") << 1 << "编辑框_QQ" << 0 << "编辑框_文本";
    // A control in the save group is not on the page being hidden, so it keeps the focus.
    QTest::newRow("save group keeps the focus") << 0 << "编辑框1" << 2 << "编辑框1";
    // clang-format on
}

void TestMainWindow::headerClickMovesFocus() {
    QFETCH(int, startPage);
    QFETCH(QString, from);
    QFETCH(int, header);
    QFETCH(QString, focus);
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    Find<app::TabControl>(*window_, "选择夹1")->setCurrentIndex(startPage);
    // Mouse focus reason, as if the user had clicked the control.
    Find(*window_, from.toUtf8().constData())->setFocus(Qt::MouseFocusReason);
    QTabBar* bar = Find<app::TabControl>(*window_, "选择夹1")->tabBar();
    const FocusRecorder focusTaken;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(header).center());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(focusTaken.seen, from == focus ? QStringList() : QStringList{focus});

    // Typing goes wherever the focus is: only when it stayed on the width box does the text land
    // there and reach the height box, giving "300Zhang San"; otherwise the height box keeps "300".
    TypeText(QApplication::focusWidget(), QStringLiteral("Zhang San"));
    QCOMPARE(Find<QLineEdit>(*window_, "编辑框2")->text(), focus == QStringLiteral("编辑框1") ? "300Zhang San" : "300");
}

void TestMainWindow::accessibleEditNames_data() {
    // clang-format off
    QTest::addColumn<QString>("name");
    // Each pair maps a control name, used as the row tag, to the name a screen reader announces
    // for it.
    const std::pair<const char*, const char*> boxes[] = {
        {"编辑框_文本", "文本内容"}, {"编辑框_姓名", "姓名"}, {"编辑框_手机", "手机"},
        {"编辑框_QQ", "QQ"}, {"编辑框_微信", "微信"}, {"编辑框_邮箱", "邮箱"},
        {"编辑框_职位", "职位"}, {"编辑框_单位", "单位"}, {"编辑框_联系地址", "联系地址"},
        {"编辑框_网址", "网址"}, {"编辑框_网址_", "请输入网址"}, {"编辑框_短信内容", "短信内容"},
        {"编辑框_电话号码", "电话号码 +86"}, {"编辑框_网络名称", "网络名称"}, {"编辑框_密码", "密码"},
        {"编辑框1", "图片宽"}, {"编辑框2", "图片高"}, {"编辑框3", "保存目录"},
        {"单选框1", "jpg"}, {"单选框2", "png"}, {"单选框3", "bmp"},
    };
    for (const auto& [box, name] : boxes)
        QTest::newRow(box) << QString::fromUtf8(name);
    // clang-format on
}

// What a screen reader says when the focus reaches the control.
void TestMainWindow::accessibleEditNames() {
    QFETCH(QString, name);
    QWidget* control = Find(*window_, QTest::currentDataTag());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // Radio boxes report the radio-button role; every other listed control, read-only ones
    // included, is editable text.
    const auto role = qobject_cast<QRadioButton*>(control) ? QAccessible::RadioButton : QAccessible::EditableText;
    QCOMPARE(accessible->role(), role);
}

void TestMainWindow::accessiblePictureAndCounter() {
    // The picture box is a graphic named like its group, with a description that says whether a
    // picture is shown.
    auto* picture = Find<app::PictureBox>(*window_, "图片框1");
    QAccessibleInterface* image = QAccessible::queryAccessibleInterface(picture);
    QVERIFY(image);
    QCOMPARE(image->role(), QAccessible::Graphic);
    QCOMPARE(image->text(QAccessible::Name), QStringLiteral("生成的二维码"));
    QCOMPARE(image->text(QAccessible::Description), QStringLiteral("没有图片"));

    // A real 21 x 21 PNG encoded into memory through a QBuffer.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(21, 21, QImage::Format_RGB888).save(&buffer, "PNG");
    picture->setPicture({png.cbegin(), png.cend()});
    QCOMPARE(image->text(QAccessible::Description), QStringLiteral("显示二维码图片"));
    // Bytes that are no picture put the description back to the no-picture text.
    picture->setPicture({'<', 'h', 't', 'm', 'l', '>'});
    QCOMPARE(image->text(QAccessible::Description), QStringLiteral("没有图片"));

    // The counter is read with the text box, and follows its content.
    auto* text = Find<QPlainTextEdit>(*window_, "编辑框_文本");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(text);
    // The text box's description is the counter's text, which reads 52 at start.
    QCOMPARE(box->text(QAccessible::Description), QStringLiteral("文本长度：52/600"));
    text->moveCursor(QTextCursor::End);
    // One Chinese character adds 2, taking the count from 52 to 54.
    TypeText(text, QStringLiteral("码"));
    QCOMPARE(box->text(QAccessible::Description), QStringLiteral("文本长度：54/600"));
}

// The window is a frame named by its caption, each page a pane named by its
// header, so a screen reader announces where the focus went.
void TestMainWindow::accessibleWindowAndPages() {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("二维码生成器ByVelkrand"));
    auto* tabs = Find<app::TabControl>(*window_, "选择夹1");
    // Each page is a pane whose name is its header text.
    for (int i = 0; i < tabs->count(); ++i) {
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(tabs->page(i));
        QCOMPARE(page->role(), QAccessible::Pane);
        QCOMPARE(page->text(QAccessible::Name), tabs->tabBar()->tabText(i));
    }
}

// Maximize and fullscreen requests, whoever sends them, leave the fixed
// window as it was; minimizing stays possible.
void TestMainWindow::fixedSizeRefusesStates_data() {
    // clang-format off
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("kept");
    // Maximize and fullscreen requests fall back to no state.
    QTest::newRow("maximized") << int(Qt::WindowMaximized) << int(Qt::WindowNoState);
    QTest::newRow("fullscreen") << int(Qt::WindowFullScreen) << int(Qt::WindowNoState);
    // From a combined request only the minimized bit survives.
    QTest::newRow("minimized and maximized") << int(Qt::WindowMinimized | Qt::WindowMaximized)
                                             << int(Qt::WindowMinimized);
    QTest::newRow("minimized") << int(Qt::WindowMinimized) << int(Qt::WindowMinimized);
    // clang-format on
}

void TestMainWindow::fixedSizeRefusesStates() {
    QFETCH(int, requested);
    QFETCH(int, kept);
    window_->setWindowState(Qt::WindowStates(requested));
    // QTRY_COMPARE because the window system may apply the state change later.
    QTRY_COMPARE(int(window_->windowState()), kept);
    QCOMPARE(window_->size(), QSize(600, 324));
}

void TestMainWindow::centredFramePosition_data() {
    // clang-format off
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("position");
    // (1024 - 607) / 2 = 208 and (768 - 355) / 2 = 206, the half pixel from 413 dropped.
    QTest::newRow("classic frame") << QRect(0, 0, 1024, 768) << QSize(607, 355) << QPoint(208, 206);
    // (1366 - 610) / 2 = 378 and (768 - 358) / 2 = 205.
    QTest::newRow("odd remainders dropped") << QRect(0, 0, 1366, 768) << QSize(610, 358) << QPoint(378, 205);
    QTest::newRow("openbox frame") << QRect(0, 0, 1280, 800) << QSize(602, 345) << QPoint(339, 227);
    // The screen's own origin is added: 1920 + (1920 - 607) / 2 = 1920 + 656 = 2576, and (1080 -
    // 355) / 2 = 362.
    QTest::newRow("primary screen right of another") << QRect(1920, 0, 1920, 1080) << QSize(607, 355)
                                                     << QPoint(2576, 362);
    // A frame larger than the screen gives negative offsets; the expected values match truncation
    // toward zero: -7 / 2 gives -3 and -55 / 2 gives -27.
    QTest::newRow("screen smaller than the frame") << QRect(0, 0, 600, 300) << QSize(607, 355) << QPoint(-3, -27);
    // clang-format on
}

void TestMainWindow::centredFramePosition() {
    QFETCH(QRect, screen);
    QFETCH(QSize, frame);
    QFETCH(QPoint, position);
    QCOMPARE(app::CentredFramePosition(screen, frame), position);
}

void TestMainWindow::radioBoxes() {
    auto* jpg = Find<QRadioButton>(*window_, "单选框1");
    auto* png = Find<QRadioButton>(*window_, "单选框2");
    auto* bmp = Find<QRadioButton>(*window_, "单选框3");
    // No format is chosen at start, so SaveFormat is empty.
    QVERIFY(!jpg->isChecked() && !png->isChecked() && !bmp->isChecked());
    QCOMPARE(window_->SaveFormat(), std::string());

    // (8, 12) lies inside the box near its left end, where a click lands on the box.
    QTest::mouseClick(png, Qt::LeftButton, {}, QPoint(8, 12));
    QCOMPARE(window_->SaveFormat(), std::string("png"));
    QTest::mouseClick(jpg, Qt::LeftButton, {}, QPoint(8, 12));
    QVERIFY(jpg->isChecked() && !png->isChecked() && !bmp->isChecked());
    QCOMPARE(window_->SaveFormat(), std::string("jpg"));
    // A second click keeps the box checked and the format.
    QTest::mouseClick(jpg, Qt::LeftButton, {}, QPoint(8, 12));
    QVERIFY(jpg->isChecked());
    QCOMPARE(window_->SaveFormat(), std::string("jpg"));
    // Space on the focused box clicks it.
    bmp->setFocus();
    QTest::keyClick(bmp, Qt::Key_Space);
    QVERIFY(bmp->isChecked());
    QCOMPARE(window_->SaveFormat(), std::string("bmp"));
}

void TestMainWindow::radioOverlapGoesToTopBox() {
    auto* group = Find(*window_, "分组框2");
    // x 140 lies in 单选框2 (88..167) and in 单选框3 (136..215), which is on top;
    // x 100 lies in 单选框1 (40..119) and in 单选框2, which is on top.
    const QList<std::pair<QPoint, std::string>> clicks{{{140, 52}, "bmp"}, {{100, 52}, "png"}, {{60, 52}, "jpg"}};
    for (const auto& [point, format] : clicks) {
        // childAt returns the topmost widget at the point, so the overlaps resolve to the later
        // box.
        QWidget* hit = group->childAt(point);
        QVERIFY(hit);
        // The click is sent in the hit widget's own coordinates.
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(group, point));
        QCOMPARE(window_->SaveFormat(), format);
    }
}

void TestMainWindow::radioArrowKeysWrap_data() {
    // clang-format off
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("format");
    // Each arrow moves the focus and checks the box it reaches, wrapping at both ends of the
    // three.
    QTest::newRow("right") << "单选框1" << int(Qt::Key_Right) << "单选框2" << "png";
    QTest::newRow("down") << "单选框2" << int(Qt::Key_Down) << "单选框3" << "bmp";
    QTest::newRow("right wraps") << "单选框3" << int(Qt::Key_Right) << "单选框1" << "jpg";
    QTest::newRow("left wraps") << "单选框1" << int(Qt::Key_Left) << "单选框3" << "bmp";
    QTest::newRow("up") << "单选框3" << int(Qt::Key_Up) << "单选框2" << "png";
    // clang-format on
}

void TestMainWindow::radioArrowKeysWrap() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    QFETCH(QString, format);
    auto* start = Find<QRadioButton>(*window_, from.toUtf8().constData());
    start->setFocus();
    QTest::keyClick(start, Qt::Key(key));
    auto* reached = Find<QRadioButton>(*window_, to.toUtf8().constData());
    // The focus is only required when the window is active; the check must move either way.
    QVERIFY(reached->hasFocus() || !window_->isActiveWindow());
    QVERIFY(reached->isChecked());
    QVERIFY(!start->isChecked());
    QCOMPARE(window_->SaveFormat(), format.toStdString());
}

void TestMainWindow::folderPicker_data() {
    // clang-format off
    QTest::addColumn<QString>("picked");
    QTest::newRow("folder") << "/home/用户/二维码";
    QTest::newRow("root") << "/";
    // An empty pick is a cancelled picker; the expected result is an empty box, not the earlier
    // text.
    QTest::newRow("cancelled") << "";
    // clang-format on
}

void TestMainWindow::folderPicker() {
    QFETCH(QString, picked);
    auto* folder = Find<QLineEdit>(*window_, "编辑框3");
    // Prior text, so the test shows that the picked value replaces it.
    folder->setText(QStringLiteral("/earlier"));
    platform_.folderToPick = picked.toStdString();
    QTest::mouseClick(Find(*window_, "按钮6"), Qt::LeftButton);
    // The picker is opened once, with its title.
    QCOMPARE(platform_.pickerTitles, std::vector<std::string>{"选择文件夹："});
    QCOMPARE(folder->text(), picked);
}

// The height box copies the width box verbatim: letters and a fullwidth digit are mirrored too,
// and deleting everything empties it.
void TestMainWindow::widthMirroredToHeight() {
    auto* width = Find<QLineEdit>(*window_, "编辑框1");
    auto* height = Find<QLineEdit>(*window_, "编辑框2");
    width->selectAll();
    TypeText(width, QStringLiteral("12a"));
    QCOMPARE(height->text(), QStringLiteral("12a"));
    TypeText(width, QStringLiteral("６"));
    QCOMPARE(height->text(), QStringLiteral("12a６"));
    width->selectAll();
    QTest::keyClick(width, Qt::Key_Delete);
    QCOMPARE(height->text(), QString());
}

void TestMainWindow::counterAtStart() {
    auto* counter = Find<QLabel>(*window_, "标签1");
    // The default text counts 52, in black.
    QCOMPARE(counter->text(), QStringLiteral("文本长度：52/600"));
    QCOMPARE(counter->palette().color(QPalette::WindowText), QColor(Qt::black));
}

// Each step replaces the content (a paste) or types/deletes at its end.
void TestMainWindow::counterSequence_data() {
    // clang-format off
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QStringList>("colours");

    // 599 ASCII characters, each counting 1.
    const QString ascii599 = QString(599, u'a');
    // 300 Chinese characters, each counting 2, so 600 in all.
    const QString chinese300 = QString(300, u'码');
    // "=" alone replaces the content with nothing: a count of 0.
    QTest::newRow("cleared") << QStringList{"=" } << QList<int>{0} << QStringList{"black"};
    // The count goes 599, 600, 601 and back; the colour expected at 600 follows the step before
    // it: black when reached from below, red when coming down from 601.
    QTest::newRow("past 600 and back") << QStringList{"=" + ascii599, "+b", "+c", "-", "-"}
                                       << QList<int>{599, 600, 601, 600, 599}
                                       << QStringList{"black", "black", "red", "red", "black"};
    QTest::newRow("300 Chinese characters") << QStringList{"=" + chinese300, "+码", "-"}
                                            << QList<int>{600, 602, 600}
                                            << QStringList{"black", "red", "red"};
    // Three letters and two line breaks counted as 2 each: 3 + 2 x 2 = 7.
    QTest::newRow("line breaks count 2") << QStringList{"=a\nb\nc"} << QList<int>{7} << QStringList{"black"};
    // A single paste straight past the limit turns the counter red at once.
    QTest::newRow("paste over the limit") << QStringList{"=" + QString(700, u'x')} << QList<int>{700}
                                          << QStringList{"red"};
    // clang-format on
}

void TestMainWindow::counterSequence() {
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, colours);

    auto* text = Find<QPlainTextEdit>(*window_, "编辑框_文本");
    auto* counter = Find<QLabel>(*window_, "标签1");
    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        // "=" replaces the content, "+" types at the end, and any other step deletes one character
        // at the end.
        if (step.startsWith(u'=')) {
            text->setPlainText(step.mid(1));
        } else {
            text->moveCursor(QTextCursor::End);
            if (step.startsWith(u'+'))
                TypeText(text, step.mid(1));
            else
                QTest::keyClick(text, Qt::Key_Backspace);
        }
        // The counter text and colour are checked after every step, not only at the end.
        QCOMPARE(counter->text(), QStringLiteral("文本长度：%1/600").arg(counts[i]));
        const QColor expected = colours[i] == QStringLiteral("red") ? QColor(255, 0, 0) : QColor(0, 0, 0);
        QCOMPARE(counter->palette().color(QPalette::WindowText), expected);
    }
}

void TestMainWindow::escapeDoesNotClose() {
    // Escape, sent both to a box and to the window, must leave the window open.
    QTest::keyClick(Find(*window_, "编辑框_文本"), Qt::Key_Escape);
    QTest::keyClick(window_, Qt::Key_Escape);
    QVERIFY(window_->isVisible());
    // Enter in an edit box clicks nothing: no default button.
    auto* button = Find<QPushButton>(*window_, "按钮1");
    // Neither default nor auto-default, so Enter in an edit box cannot reach this button.
    QVERIFY(!button->isDefault() && !button->autoDefault());
    QTest::keyClick(Find(*window_, "编辑框1"), Qt::Key_Return);
    QTest::keyClick(Find(*window_, "编辑框1"), Qt::Key_Enter, Qt::KeypadModifier);
    // No message and no picker: the Enter keys ran no handler.
    QVERIFY(platform_.messages.empty() && platform_.pickerTitles.empty());
}

void TestMainWindow::keysPressFocusedButton_data() {
    // clang-format off
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // The 选择 rows open the folder picker; the others show a message box.
    QTest::newRow("选择, Enter") << 0 << "按钮6" << Qt::Key_Return << Qt::KeyboardModifiers();
    QTest::newRow("选择, keypad Enter") << 0 << "按钮6" << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("保存, Enter") << 0 << "按钮7" << Qt::Key_Return << Qt::KeyboardModifiers();
    QTest::newRow("保存, Space") << 0 << "按钮7" << Qt::Key_Space << Qt::KeyboardModifiers();
    QTest::newRow("名片's 生成二维码, Enter") << 1 << "按钮2" << Qt::Key_Return << Qt::KeyboardModifiers();
    QTest::newRow("名片's 生成二维码, keypad Enter") << 1 << "按钮2" << Qt::Key_Enter
                                                 << Qt::KeyboardModifiers(Qt::KeypadModifier);
    // clang-format on
}

// Enter presses the focused button as Space does, whatever the desktop's
// theme counts as press keys: exactly one click, on the release.
void TestMainWindow::keysPressFocusedButton() {
    QFETCH(int, page);
    QFETCH(QString, button);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Find<app::TabControl>(*window_, "选择夹1")->setCurrentIndex(page);
    auto* pushButton = Find<QPushButton>(*window_, button.toUtf8().constData());
    window_->activateWindow();
    pushButton->setFocus(Qt::TabFocusReason);
    // The focus arrives only once the window is active, hence the retrying compare.
    QTRY_COMPARE(QApplication::focusWidget(), pushButton);
    const QSignalSpy clicks(pushButton, &QAbstractButton::clicked);
    QTest::keyPress(pushButton, key, modifiers);
    // The press puts the button down but must not click yet.
    QVERIFY(pushButton->isDown());
    QCOMPARE(clicks.count(), 0);
    QTest::keyRelease(pushButton, key, modifiers);
    QCOMPARE(clicks.count(), 1);
    // The click ran its handler: a folder picked, or a box saying what is missing.
    QCOMPARE(platform_.messages.size() + platform_.pickerTitles.size(), 1u);
}

// Without a Simplified-Chinese font every caption renders as boxes.
void TestMainWindow::chineseFontInstalled() {
    // Fails with a hint naming a font to install.
    QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
             "install a CJK font such as fonts-wqy-microhei");
}

// QTEST_MAIN creates a full application, which the widget tests need.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
