// The generate buttons and the entries of their menus against a real HTTP
// server on 127.0.0.1: what each page checks, what it requests and what the
// picture box then holds; the menus by mouse, keyboard and screen reader.
#include "app/widgets/controls.h"
#include "app/window/generate_failure.h"
#include "app/window/main_window.h"
#include "app/window/take_away.h"
#include "client/private_service.h"
#include "msgbox/msgbox.h"
#include "payload/bytes.h"
#include "payload/pages.h"
#include "support/answer_child.h"
#include "support/desktop_request.h"
#include "support/fake_platform.h"
#include "support/fixture_server.h"
#include "support/image_files.h"
#include "support/memory_limit.h"
#include "support/page_cases.h"
#include "support/service_answer.h"
#include "window_driver.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QtTest>

#include <memory>

using testsupport::Answer;
// Registers Answer with Qt's metatype system so that failedFetches_data can put it in a QTest
// column and QFETCH can read it back out.
Q_DECLARE_METATYPE(testsupport::Answer)
using testsupport::FixtureServer;
using testsupport::HttpAnswer;

namespace {

// The first line of every failed generate's message. The longer messages in this file add a second
// line after "\n". kNoPicture is the full text shown when the service answers with something that
// is not an image, as the 404 HTML row expects.
const std::string kFailed(app::kGenerateFailedMessage);
const std::string kNoPicture = kFailed + "\n二维码图片服务返回的不是图片。";
// The card page's stop message when its fields are not all filled. The "card with only a name" row
// expects this message instead of a request.
const QString kCardMessage = QStringLiteral("请把个人资料填写完整，如果没有请填“无”。");
// Menu entry texts. PageControlsOf uses them to tell the Contact and WifiJoin cases, which run
// from a button's menu, from the same buttons' plain clicks.
const QString kContactEntry = QStringLiteral("生成通讯录二维码");
const QString kWifiJoinEntry = QStringLiteral("生成连网二维码");

// A page's button, the entry of its menu that runs the case (empty: the
// button's click) and its boxes, in the order of the page's fields in
// testsupport::PageCase.
struct PageControls {
    // Object name of the page's button, as Find looks it up.
    QString button;
    QString entry;
    // Object names of the page's boxes. They are in the same order as a case's field values, so
    // FilledBoxes can pair the two by position.
    QStringList boxes;
};

// Contact and WifiJoin reuse the card and Wi-Fi pages' buttons and boxes and differ only by their
// entry, so the same field values fill both. The trailing empty return is reached only for a value
// outside the enum.
PageControls PageControlsOf(testsupport::Page page) {
    using testsupport::Page;
    const QStringList cardBoxes{"编辑框_姓名", "编辑框_手机", "编辑框_QQ",       "编辑框_微信", "编辑框_邮箱",
                                "编辑框_职位", "编辑框_单位", "编辑框_联系地址", "编辑框_网址"};
    const QStringList wifiBoxes{"编辑框_网络名称", "编辑框_密码"};
    switch (page) {
    case Page::Text: return {"按钮1", "", {"编辑框_文本"}};
    case Page::Card: return {"按钮2", "", cardBoxes};
    case Page::Url: return {"按钮3", "", {"编辑框_网址_"}};
    case Page::Sms: return {"按钮4", "", {"编辑框_电话号码", "编辑框_短信内容"}};
    case Page::Wifi: return {"按钮5", "", wifiBoxes};
    case Page::Contact: return {"按钮2", kContactEntry, cardBoxes};
    case Page::WifiJoin: return {"按钮5", kWifiJoinEntry, wifiBoxes};
    }
    return {};
}

// Clicks the button named `button`, or, with an `entry`, chooses that entry
// of its menu with the mouse.
void Press(app::MainWindow& window, const QString& button, const QString& entry) {
    // An empty entry means a plain left click. Otherwise ChooseMenuEntry opens the button's menu
    // and picks the entry, and QVERIFY fails the running test if the entry cannot be chosen.
    if (entry.isEmpty())
        QTest::mouseClick(Find(window, button.toUtf8().constData()), Qt::LeftButton);
    else
        QVERIFY(ChooseMenuEntry(window, button.toUtf8().constData(), entry));
}

// "box=value" for each of the page's boxes, as Fill takes them.
QStringList FilledBoxes(testsupport::Page page, const std::vector<std::string>& values) {
    // Value i goes to box i. For example, Wi-Fi values {"a", "1"} give "编辑框_网络名称=a" and
    // "编辑框_密码=1". With fewer values than boxes, the remaining boxes are not named and keep their
    // own texts.
    const QStringList boxes = PageControlsOf(page).boxes;
    QStringList fields;
    for (std::size_t i = 0; i < values.size(); ++i)
        fields << boxes.at(qsizetype(i)) + u'=' + QString::fromStdString(values[i]);
    return fields;
}

// Cuts a raw request down to its request line, such as "GET /api.php?... HTTP/1.0", ending before
// the first CR LF. With no CR LF, find gives npos and substr returns the whole request.
std::string RequestTarget(const std::string& rawRequest) {
    const auto lineEnd = rawRequest.find("\r\n");
    return rawRequest.substr(0, lineEnd);
}

}  // namespace

// Every test gets a fresh fake platform, fixture server and main window from init, and cleanup
// drops them. The fake platform records each message box in platform_.messages instead of showing
// it. The server records each request and counts connections, so tests can check both what was
// shown and what was sent.
class TestGenerate : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pages_data();
    void pages();
    void menuByKeyboard_data();
    void menuByKeyboard();
    void menuByMouseAndScreenReader_data();
    void menuByMouseAndScreenReader();
    void failedCheckKeepsPicture();
    void textPageShowsFetchedPng();
    void pictureOfOtherText_data();
    void pictureOfOtherText();
    void inputDuringFetchDropped();
    void failedFetches_data();
    void failedFetches();
    void unreachableHostEmptiesPicture();
    void stalledServiceNamed();
    void outOfMemoryTold();
    void lengthLimit_data();
    void lengthLimit();

private:
    // Puts a known picture into the picture box so that a later press can be seen to keep, replace
    // or empty it.
    void showSamplePicture();

    FakePlatform platform_;
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<app::MainWindow> window_;
};

void TestGenerate::init() {
    // Assigning a fresh FakePlatform drops the messages recorded by the previous test.
    platform_ = FakePlatform();
    server_ = std::make_unique<FixtureServer>();
    // Unless a test queues its own answer, the service's picture of the text.
    server_->answerUnqueued(testsupport::ServiceAnswer);
    // The window is pointed at the fixture server's base address, so each generate it makes is
    // answered by that server.
    window_ = std::make_unique<app::MainWindow>(platform_, client::ServiceRoute{.baseAddress = server_->baseAddress()});
}

void TestGenerate::cleanup() {
    // The window goes first, then the server it was pointed at. platform_ is a plain member and
    // outlives both.
    window_.reset();
    server_.reset();
}

void TestGenerate::showSamplePicture() {
    // A queued answer serves the next request. ShowQrImage with an empty plain request fetches it,
    // and the QVERIFY checks that it decoded into a shown image. The sample is not a code of that
    // text, so the mismatch box may be recorded; clearing messages afterwards leaves only what the
    // test's own press shows.
    server_->enqueue(HttpAnswer(200, testsupport::SamplePng()));
    window_->ShowQrImage({payload::RequestKind::Plain, ""});
    QVERIFY(!Find<app::PictureBox>(*window_, "图片框1")->shownImage().isNull());
    platform_.messages.clear();
}

void TestGenerate::pages_data() {
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");  // empty: the request goes out
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("target");

    // One row per shared page case. A target is built only for cases with an empty message,
    // because only those pass the window's checks and send a request.
    for (const testsupport::PageCase& click : testsupport::PageCases()) {
        const QString target = click.message.empty() ? QString::fromStdString(testsupport::PageTarget(click)) : "";
        const PageControls controls = PageControlsOf(click.page);
        QTest::newRow(click.name.c_str()) << controls.button << controls.entry << FilledBoxes(click.page, click.fields)
                                          << QString::fromStdString(click.message)
                                          << QString::fromStdString(click.title) << target;
    }

    // What only the window adds: line breaks become CR LF, and the boxes
    // start with their own texts.
    const QString prefix = QStringLiteral("/api.php?el=l&m=10&w=300&text=");
    // The single LF typed between "a" and "b" leaves the window as a CR LF pair, encoded as %0D%0A
    // in the target.
    QTest::newRow("text CR LF") << "按钮1" << "" << QStringList{"编辑框_文本=a\nb"} << "" << ""
                                << prefix + "%61%0D%0A%62";
    // QQ is checked first although it is the third line.
    QStringList onlyName{"编辑框_姓名=张三"};
    // With only the name filled, the card page stops with kCardMessage and the "错误" title. Nothing
    // is sent, so the target stays empty.
    QTest::newRow("card with only a name") << "按钮2" << "" << onlyName << kCardMessage << "错误" << "";
    // No fields are filled here, so the web-address box's own starting text becomes the whole
    // payload.
    QTest::newRow("url default") << "按钮3" << "" << QStringList{} << "" << ""
                                 << prefix + "%68%74%74%70%73%3A%2F%2F%77%77%77%2E%65%78%61%6D%70%6C%65%2E%63%6F%6D%2F";
    // The text-message page puts smsto and colons before the number and the content. The content's
    // line break also goes out as CR LF.
    QTest::newRow("sms two lines") << "按钮4" << "" << QStringList{"编辑框_电话号码=1", "编辑框_短信内容=a\nb"} << ""
                                   << "" << prefix + "smsto%3A%31%3A%61%0D%0A%62";
    // Wi-Fi checks its own fields; the web-address page's box plays no part.
    QTest::newRow("wifi with hint password") << "按钮5" << "" << QStringList{"编辑框_网络名称=a", "编辑框_网址_="} << ""
                                             << "" << prefix + "%E7%BD%91%E7%BB%9C%E5%90%8D%E7%A7%B0%EF%BC%9A%61%EF%BC%8C";
    // The box's hint is no password to join with.
    QTest::newRow("wifi join with hint password") << "按钮5" << kWifiJoinEntry << QStringList{"编辑框_网络名称=a"}
                                                  << "请输入密码！如果没有密码请输入“无”" << "错误" << "";
    // clang-format on
}

// A request goes out with exactly the target, and the picture the service's
// renderer answers with reads back as what was asked for.
void TestGenerate::pages() {
    QFETCH(QString, button);
    QFETCH(QString, entry);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QString, target);

    // Fill sets each named box to its value before the press.
    Fill(*window_, fields);
    Press(*window_, button, entry);

    // A non-empty message means the window's check stopped the press. The result must be exactly
    // one stop box with that text and title, and no connection opened at all.
    if (!message.isEmpty()) {
        QCOMPARE(platform_.messages,
                 (std::vector<ShownMessage>{{message.toStdString(), msgbox::kStopIcon, title.toStdString()}}));
        QCOMPARE(server_->connectionCount(), 0);
        return;
    }
    QVERIFY(platform_.messages.empty());
    // Otherwise exactly one request went out. Its request line must begin with GET and the target
    // and end with HTTP/1.0.
    const auto requests = server_->requests();
    QCOMPARE(requests.size(), size_t(1));
    const std::string line = RequestTarget(requests[0]);
    QVERIFY2(line.starts_with("GET " + target.toStdString()), line.c_str());
    QVERIFY2(line.ends_with(" HTTP/1.0"), line.c_str());
}

void TestGenerate::menuByKeyboard_data() {
    // clang-format off
    QTest::addColumn<QString>("button");
    // page is the tab index that gets switched to: 1 for the card page and 4 for Wi-Fi, matching
    // the button in the same row.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("payload");

    // Name and mobile are given and the other seven boxes hold "无". The expected vCard has only N,
    // FN and TEL, so the boxes holding "无" are left out of the contact code.
    const QStringList card = FilledBoxes(testsupport::Page::Card, {"张三", "138", "无", "无", "无", "无", "无", "无", "无"});
    QTest::newRow("card, Shift+F10") << "按钮2" << 1 << int(Qt::Key_F10) << int(Qt::ShiftModifier) << card
                                     << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:张三;;;;\r\nFN:张三\r\n"
                                                   "TEL;TYPE=CELL:138\r\nEND:VCARD\r\n");
    // A semicolon in the network name and a colon in the password are each escaped with a
    // backslash in the expected joining payload.
    const QStringList wifi{"编辑框_网络名称=Home;Net", "编辑框_密码=se:cret"};
    QTest::newRow("wifi, Menu key") << "按钮5" << 4 << int(Qt::Key_Menu) << int(Qt::NoModifier) << wifi
                                    << QByteArray("WIFI:T:WPA;S:Home\\;Net;P:se\\:cret;;");
    QTest::newRow("wifi, Shift+F10") << "按钮5" << 4 << int(Qt::Key_F10) << int(Qt::ShiftModifier) << wifi
                                     << QByteArray("WIFI:T:WPA;S:Home\\;Net;P:se\\:cret;;");
    // clang-format on
}

// The key opens the menu under the focused button with its entry selected,
// and Enter chooses it. Screen readers hear the menu, named by the button,
// as what holds the focus.
void TestGenerate::menuByKeyboard() {
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, payload);

    // The window must be active before focus is set, so that the focused button receives the key
    // click.
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    Fill(*window_, fields);
    window_->findChild<app::TabControl*>()->setCurrentIndex(page);
    auto* menuButton = Find<app::MenuButton>(*window_, button.toUtf8().constData());
    // Focus is set and then checked, because the menu key acts on the focused button.
    menuButton->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), menuButton);
    QTest::keyClick(menuButton, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QMenu* menu = menuButton->contextMenu();
    QVERIFY(menu->isVisible());
    // The menu opens with its top-left corner at the button's bottom-left corner, in global
    // coordinates.
    QCOMPARE(menu->geometry().topLeft(), menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    // An entry is already selected when the menu opens, so Return alone chooses it.
    QVERIFY(menu->activeAction());
    QAccessibleInterface* accessibleButton = QAccessible::queryAccessibleInterface(menuButton);
    QAccessibleInterface* accessibleMenu = QAccessible::queryAccessibleInterface(menu);
    // Screen readers hear the open menu by the button's name, and the focused state moves from the
    // button to the menu.
    QCOMPARE(accessibleMenu->text(QAccessible::Name), QStringLiteral("生成二维码"));
    QVERIFY(accessibleMenu->state().focused);
    QVERIFY(!accessibleButton->state().focused);
    QTest::keyClick(menu, Qt::Key_Return);
    QVERIFY(!menu->isVisible());

    QVERIFY(platform_.messages.empty());
    const auto requests = server_->requests();
    QCOMPARE(requests.size(), size_t(1));
    // The request line must equal GET, the desktop target built from the expected payload, and
    // HTTP/1.0, in full.
    QCOMPARE(RequestTarget(requests[0]), "GET " + testsupport::DesktopTarget(payload.toStdString()) + " HTTP/1.0");
}

void TestGenerate::menuByMouseAndScreenReader_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QStringList>("fields");
    // All nine card boxes hold "无", which the card page accepts, so choosing the entry sends a
    // request.
    QTest::newRow("card") << "按钮2" << 1 << kContactEntry
                          << QStringLiteral(
                                 "右键单击（或按菜单键、Shift+F10）可生成手机扫描后能直接存为联系人的通讯录二维码。")
                          << FilledBoxes(testsupport::Page::Card, std::vector<std::string>(9, "无"));
    QTest::newRow("wifi") << "按钮5" << 4 << kWifiJoinEntry
                          << QStringLiteral(
                                 "右键单击（或按菜单键、Shift+F10）可生成手机扫描后能直接连上这个网络的二维码。")
                          << QStringList{"编辑框_网络名称=a", "编辑框_密码=无"};
}

// A right-click through the window opens the menu and clicks nothing; the
// tooltip says what it offers; screen readers hear the button as one, find
// the open menu as its child and may choose the entry as its action.
void TestGenerate::menuByMouseAndScreenReader() {
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(QString, entry);
    QFETCH(QString, tip);
    QFETCH(QStringList, fields);

    // The boxes are filled before the window shows, so no typing happens while the menu is open.
    Fill(*window_, fields);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->findChild<app::TabControl*>()->setCurrentIndex(page);
    auto* menuButton = Find<app::MenuButton>(*window_, button.toUtf8().constData());
    QCOMPARE(menuButton->toolTip(), tip);
    // While the menu is closed, the button appears as a plain button with no accessible children.
    // Its tooltip doubles as the description.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menuButton);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("生成二维码"));
    QCOMPARE(accessible->text(QAccessible::Description), tip);
    QCOMPARE(accessible->childCount(), 0);

    // The spy proves that the right click does not also count as a click of the button.
    QSignalSpy clicks(menuButton, &QPushButton::clicked);
    const QPoint inWindow = menuButton->mapTo(window_.get(), menuButton->rect().center());
    // The click goes through the window handle at the button's centre, mapped into window
    // coordinates. That way it travels the window's own event routing to reach the button.
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {}, inWindow);
    QMenu* menu = menuButton->contextMenu();
    QVERIFY(menu->isVisible());
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(server_->connectionCount(), 0);

    // While the menu is open, the accessible tree shows it as the button's only child, with one
    // entry named like the menu entry. Closing the menu removes the child again.
    QCOMPARE(accessible->childCount(), 1);
    QAccessibleInterface* menuInTree = accessible->child(0);
    QCOMPARE(menuInTree->role(), QAccessible::PopupMenu);
    QCOMPARE(accessible->indexOfChild(menuInTree), 0);
    QCOMPARE(menuInTree->childCount(), 1);
    QCOMPARE(menuInTree->child(0)->text(QAccessible::Name), entry);
    menu->close();
    QCOMPARE(accessible->childCount(), 0);

    // The entry as the button's action, without the menu; the press is the click.
    QCOMPARE(
        accessible->actionInterface()->actionNames(),
        (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction(), entry}));
    // Doing the entry's action sends one request without emitting clicked. Only the press action
    // counts as a click.
    accessible->actionInterface()->doAction(entry);
    QCOMPARE(server_->connectionCount(), 1);
    QVERIFY(platform_.messages.empty());
    QCOMPARE(clicks.count(), 0);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.count(), 1);
}

void TestGenerate::failedCheckKeepsPicture() {
    // The window starts with a valid picture, so that a refused press can be seen to leave the
    // stored bytes as they were.
    showSamplePicture();
    const auto before = Find<app::PictureBox>(*window_, "图片框1")->picture();
    const int connections = server_->connectionCount();
    // An empty text fails the text page's check. The result is one message, no new connection and
    // the same picture bytes.
    Fill(*window_, {"编辑框_文本="});
    QTest::mouseClick(Find(*window_, "按钮1"), Qt::LeftButton);
    QCOMPARE(platform_.messages.size(), size_t(1));
    QCOMPARE(server_->connectionCount(), connections);
    QCOMPARE(Find<app::PictureBox>(*window_, "图片框1")->picture(), before);
}

void TestGenerate::textPageShowsFetchedPng() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // This queued answer is served instead of the default rendering of the text.
    server_->enqueue(HttpAnswer(200, testsupport::SamplePng()));
    QTest::mouseClick(Find(*window_, "按钮1"), Qt::LeftButton);

    auto* picture = Find<app::PictureBox>(*window_, "图片框1");
    const std::string png = testsupport::SamplePng();
    // The stored bytes are exactly the bytes the server sent.
    QCOMPARE(picture->picture(), std::vector<std::uint8_t>(png.begin(), png.end()));
    // Finder squares alone are no QR code of the text.
    QCOMPARE(platform_.messages,
             (std::vector<ShownMessage>{{std::string(app::kMismatchText), msgbox::kStopIcon, "错误"}}));
    // No override cursor is left once the fetch and its message are done.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // Stretched over the whole 198 x 198 inside of the border.
    const QImage shown = picture->grab().toImage();
    // The box has a one-pixel border on each side, so the inside is its width minus 2. The sample
    // point for module x is 1 + (2x + 1) * inside / (2n) in integer division, the middle of that
    // module. With inside 198, x = 0 lands at 1 + 99 / n.
    const int inside = picture->width() - 2;
    for (int y = 0; y < testsupport::kSamplePngSize; ++y) {
        for (int x = 0; x < testsupport::kSamplePngSize; ++x) {
            const QPoint centre(1 + (2 * x + 1) * inside / (2 * testsupport::kSamplePngSize),
                                1 + (2 * y + 1) * inside / (2 * testsupport::kSamplePngSize));
            // A pixel counts as dark when its gray value is below 128.
            const bool black = qGray(shown.pixel(centre)) < 128;
            QCOMPARE(black, testsupport::SamplePngIsBlack(x, y));
        }
    }
}

void TestGenerate::pictureOfOtherText_data() {
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("otherText");

    // Each picture reads back as otherText, which differs from what the fields give. Examples: "a
    // b" instead of "a b码", b.cn instead of a.cn, and a Wi-Fi sentence with password 2 instead of
    // 1.
    QTest::newRow("text") << "按钮1" << "" << QStringList{"编辑框_文本=a b码"} << QString("a b");
    QTest::newRow("card") << "按钮2" << "" << FilledBoxes(testsupport::Page::Card, std::vector<std::string>(9, "无")) << QString("这是来自无的名片！");
    QTest::newRow("url") << "按钮3" << "" << QStringList{"编辑框_网址_=a.cn"} << QString("b.cn");
    // The payload without the prefix the text-message page adds.
    QTest::newRow("sms without smsto") << "按钮4" << "" << QStringList{"编辑框_电话号码=10086", "编辑框_短信内容=hi"}
                                       << QString(":10086:hi");
    QTest::newRow("wifi") << "按钮5" << "" << QStringList{"编辑框_网络名称=a", "编辑框_密码=1"}
                          << QString("网络名称：a，密码：2");
    // The entries are checked against their own codes, not the sentences.
    QTest::newRow("contact as the card's sentence") << "按钮2" << kContactEntry
                                                    << FilledBoxes(testsupport::Page::Card, std::vector<std::string>(9, "无"))
                                                    << QString::fromStdString(payload::BuildCardPayload({"无", "无", "无", "无", "无", "无", "无", "无", "无"}));
    // Likewise, the join entry rejects the Wi-Fi button's sentence even with matching name and
    // password.
    QTest::newRow("wifi join as the sentence") << "按钮5" << kWifiJoinEntry
                                               << QStringList{"编辑框_网络名称=a", "编辑框_密码=1"}
                                               << QString("网络名称：a，密码：1");
    // clang-format on
}

// A picture that reads as another text is stored and shown, and the user is
// told not to use it.
void TestGenerate::pictureOfOtherText() {
    QFETCH(QString, button);
    QFETCH(QString, entry);
    QFETCH(QStringList, fields);
    QFETCH(QString, otherText);

    // ServiceQrPng renders otherText the way the service would, so only the decoded text differs.
    const std::string png = testsupport::ServiceQrPng(otherText.toStdString());
    server_->enqueue(HttpAnswer(200, png));
    Fill(*window_, fields);
    Press(*window_, button, entry);

    auto* picture = Find<app::PictureBox>(*window_, "图片框1");
    // The mismatched picture is still stored and shown, with exactly one stop box carrying
    // kMismatchText.
    QCOMPARE(picture->picture(), std::vector<std::uint8_t>(png.begin(), png.end()));
    QVERIFY(!picture->shownImage().isNull());
    QCOMPARE(platform_.messages,
             (std::vector<ShownMessage>{{std::string(app::kMismatchText), msgbox::kStopIcon, "错误"}}));
}

// Clicks and keys queued while the window was blocked are not replayed.
void TestGenerate::inputDuringFetchDropped() {
    // All of this input is posted, not sent, so it waits in the queue while GenerateTextQr runs.
    auto* button = Find(*window_, "按钮1");
    auto* text = Find<QPlainTextEdit>(*window_, "编辑框_文本");
    const QString before = text->toPlainText();
    const QPointF centre = QRectF(button->rect()).center();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(button, new QMouseEvent(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(text, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    // A key that is a shortcut reaches its action as a shortcut event, past
    // the key press.
    auto* picture = Find<app::PictureBox>(*window_, "图片框1");
    // The picture box's one action is its copy. Posting its shortcut event directly reaches the
    // action the way a real shortcut key would.
    QCOMPARE(picture->actions().size(), 1);
    QAction* copy = picture->actions().front();
    // The clipboard is cleared so that a replayed copy would show up there as an image.
    QGuiApplication::clipboard()->clear();
    QCoreApplication::postEvent(copy, new QShortcutEvent(copy->shortcut(), 0));

    // GenerateTextQr is called with the events still queued, and processEvents then delivers
    // whatever is left. One connection means the queued click made no second request. The
    // unchanged text means the key was dropped, and the empty clipboard means the copy never ran.
    window_->GenerateTextQr();
    QCoreApplication::processEvents();
    QCOMPARE(server_->connectionCount(), 1);
    QCOMPARE(text->toPlainText(), before);
    QVERIFY(QGuiApplication::clipboard()->image().isNull());
    QVERIFY(platform_.messages.empty());
}

void TestGenerate::failedFetches_data() {
    // clang-format off
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<std::string>("message");

    const std::string html = "<html><body>404 Not Found</body></html>";
    // stored turns Bytes into the expected stored bytes. answer wraps Bytes as a 200 reply with
    // the given content type.
    const auto stored = [](const payload::Bytes& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    };
    const auto answer = [](const payload::Bytes& bytes, std::string_view type) {
        return HttpAnswer(200, std::string(bytes.begin(), bytes.end()), type);
    };
    const std::string damaged = kFailed + "\n二维码图片服务返回的图片已损坏，无法显示。";
    const std::string tooLarge = kFailed + "\n二维码图片服务返回的图片太大，无法显示。";
    // The 404's HTML body is still stored as it came, and the user is told it is not a picture.
    QTest::newRow("404 with HTML") << HttpAnswer(404, html, "text/html") << QByteArray::fromStdString(html)
                                   << kNoPicture;
    // An empty 200 body stores nothing and gets its own message.
    QTest::newRow("200 empty") << HttpAnswer(200, "") << QByteArray()
                               << kFailed + "\n二维码图片服务返回的内容是空的。";
    // The first 40 bytes of the sample PNG are stored as sent and reported as damaged.
    QTest::newRow("truncated PNG") << HttpAnswer(200, testsupport::SamplePng().substr(0, 40))
                                   << QByteArray::fromStdString(testsupport::SamplePng().substr(0, 40)) << damaged;
    // A 3 x 1 picture with 8-bit palette indices and a two-entry palette (six RGB bytes). Its
    // pixel indices are 0, 1 and 2, so the last one points past the palette.
    const payload::Bytes beyondPalette = testsupport::PngFile({testsupport::Ihdr(3, 1, 8, 3), {"PLTE", {0, 0, 0, 255, 255, 255}},
                                                         testsupport::Idat({0, 1, 2}, 3), testsupport::Iend()});
    QTest::newRow("PNG pixel beyond its palette") << answer(beyondPalette, "image/png") << stored(beyondPalette)
                                                  << damaged;
    // 1025 x 1024 one-bit pixels in a few hundred bytes: over the window's bound.
    const payload::Bytes wide = testsupport::PngFile({testsupport::Ihdr(1025, 1024, 1, 0),
                                                testsupport::Idat(payload::Bytes(129 * 1024, 0), 129), testsupport::Iend()});
    QTest::newRow("PNG of 1025 x 1024") << answer(wide, "image/png") << stored(wide) << tooLarge;
    // Larger than any picture is decoded: too large as well, not damaged.
    const payload::Bytes beyondSide = testsupport::PngFile({testsupport::Ihdr(60000, 60000, 1, 0),
                                                      testsupport::Idat(payload::Bytes(7500, 0), 7500), testsupport::Iend()});
    QTest::newRow("PNG claiming 60000 x 60000") << answer(beyondSide, "image/png") << stored(beyondSide) << tooLarge;
    // Two hundred bytes that would decode to 192 MiB: refused, not shown.
    const payload::Bytes flat(3 * 16 * 16, 0x80);
    const payload::Bytes bomb = testsupport::JpegClaiming(
        testsupport::JpegFile(16, 16, testsupport::JpegColour::Rgb, flat, testsupport::JpegCoding::Arithmetic), 8192, 8192);
    QTest::newRow("JPEG bomb 8192 x 8192") << answer(bomb, "image/jpeg") << stored(bomb) << tooLarge;
    // Only the status line is sent before the connection is reset, so nothing is stored.
    QTest::newRow("connection reset") << Answer{"HTTP/1.0 200 OK\r\n", Answer::Ending::Reset} << QByteArray()
                                      << kFailed + "\n与二维码图片服务的连接中断了，请稍后再试。";
    // clang-format on
}

// Whatever came back is stored; when it is not a picture the user is told.
void TestGenerate::failedFetches() {
    QFETCH(Answer, answer);
    QFETCH(QByteArray, stored);
    QFETCH(std::string, message);
    // The sample picture comes first, so each failure can be seen to replace it. The stored bytes
    // become whatever came back, and no image is shown.
    showSamplePicture();
    server_->enqueue(answer);
    QTest::mouseClick(Find(*window_, "按钮1"), Qt::LeftButton);

    auto* picture = Find<app::PictureBox>(*window_, "图片框1");
    QCOMPARE(picture->picture(), std::vector<std::uint8_t>(stored.begin(), stored.end()));
    QVERIFY(picture->shownImage().isNull());
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{message, msgbox::kStopIcon, "错误"}}));
}

void TestGenerate::unreachableHostEmptiesPicture() {
    showSamplePicture();
    // A second window points at a port that refuses connections. It is given the first window's
    // picture bytes, so the failed press can be seen to empty them.
    testsupport::RefusingPort nobody;
    app::MainWindow window(platform_, client::ServiceRoute{.baseAddress = nobody.baseAddress()});
    Find<app::PictureBox>(window, "图片框1")->setPicture(Find<app::PictureBox>(*window_, "图片框1")->picture());
    QTest::mouseClick(Find(window, "按钮1"), Qt::LeftButton);
    QVERIFY(Find<app::PictureBox>(window, "图片框1")->picture().empty());
    const std::string message = kFailed + "\n无法连接二维码图片服务，请稍后再试。";
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{message, msgbox::kStopIcon, "错误"}}));
}

void TestGenerate::stalledServiceNamed() {
    client::ServiceRoute service{.baseAddress = server_->baseAddress()};
    // A 300 ms total timeout lets the stalled answer, which never sends anything, end the fetch
    // quickly.
    service.limits.totalTimeoutMs = 300;
    app::MainWindow window(platform_, service);
    server_->enqueue(Answer{"", Answer::Ending::Stall});
    QTest::mouseClick(Find(window, "按钮1"), Qt::LeftButton);
    QVERIFY(Find<app::PictureBox>(window, "图片框1")->picture().empty());
    const std::string message = kFailed + "\n二维码图片服务没有响应，请稍后再试。";
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{message, msgbox::kStopIcon, "错误"}}));
}

// Out of memory during a generate: one box says so, the box is emptied, and
// the window and what was typed stay.
void TestGenerate::outOfMemoryTold() {
    // The test is skipped where the address-space limit cannot be applied.
    if (!testsupport::kAddressSpaceLimitWorks) QSKIP("AddressSanitizer reserves the address space");
    showSamplePicture();
    // The answer's body is 12 << 20 bytes of 'x', larger than the limit set below.
    const testsupport::AnswerChild server(HttpAnswer(200, std::string(12 << 20, 'x')).bytes);
    QVERIFY(!server.baseAddress().empty());
    app::MainWindow window(platform_, client::ServiceRoute{.baseAddress = server.baseAddress()});
    Find<app::PictureBox>(window, "图片框1")->setPicture(Find<app::PictureBox>(*window_, "图片框1")->picture());
    SetContent(Find(window, "编辑框_文本"), QStringLiteral("kept"));
    {
        // The limit of 4 << 20 holds only inside this block. It is lifted before the checks run.
        const testsupport::AddressSpaceLimit limit(4 << 20);
        QVERIFY(limit.active());
        QTest::mouseClick(Find(window, "按钮1"), Qt::LeftButton);
    }
    QVERIFY(Find<app::PictureBox>(window, "图片框1")->picture().empty());
    const std::string message = kFailed + "\n" + std::string(app::kGenerateOutOfMemoryText);
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{message, msgbox::kStopIcon, "错误"}}));
    // The typed text survives the failure, and the picture bytes are emptied.
    QCOMPARE(Find<QPlainTextEdit>(window, "编辑框_文本")->toPlainText(), QStringLiteral("kept"));
}

void TestGenerate::lengthLimit_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("sent");
    // One row per shared limit case. sent says whether the press should reach the server.
    for (const testsupport::PageLimitCase& click : testsupport::PageLimitCases()) {
        const PageControls controls = PageControlsOf(click.page);
        QTest::newRow(click.name.c_str())
            << controls.button << controls.entry << FilledBoxes(click.page, click.fields) << click.sent;
    }
}

void TestGenerate::lengthLimit() {
    QFETCH(QString, button);
    QFETCH(QString, entry);
    QFETCH(QStringList, fields);
    QFETCH(bool, sent);
    Fill(*window_, fields);
    Press(*window_, button, entry);
    // A press over the limit opens no connection and shows only kFailed, with no second line.
    QCOMPARE(server_->connectionCount(), sent ? 1 : 0);
    if (sent)
        QVERIFY(platform_.messages.empty());
    else
        QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{kFailed, msgbox::kStopIcon, "错误"}}));
}

// QTEST_MAIN builds the application object and runs every private slot of TestGenerate.
QTEST_MAIN(TestGenerate)
#include "tst_generate.moc"
