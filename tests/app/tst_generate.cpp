// The generate buttons against a real HTTP server on 127.0.0.1: what each
// page checks, what it requests and what the picture box then holds.
#include "save/fixtures.h"
#include "support/fake_platform.h"
#include "support/fixture_server.h"
#include "support/page_cases.h"
#include "support/service_answer.h"
#include "window_driver.h"

#include <QtTest>

#include <memory>

using testsupport::Answer;
Q_DECLARE_METATYPE(testsupport::Answer)
using testsupport::FixtureServer;
using testsupport::HttpAnswer;

namespace {

const std::string kFailed = "生成二维码失败！建议减少字数试试！";
const std::string kNoPicture = kFailed + "\n二维码图片服务返回的不是图片。";
const std::string kMismatch = "二维码图片与输入的内容不一致，请不要使用这张图片！";
const QString kCardMessage = QStringLiteral("请把个人资料填写完整，如果没有请填“无”。");
// A page's button and its boxes, in the order of the page's fields in
// testsupport::PageCase.
struct PageControls {
    QString button;
    QStringList boxes;
};

PageControls PageControlsOf(testsupport::Page page) {
    using testsupport::Page;
    switch (page) {
    case Page::Text: return {"按钮1", {"编辑框_文本"}};
    case Page::Card:
        return {"按钮2",
                {"编辑框_姓名", "编辑框_手机", "编辑框_QQ", "编辑框_微信", "编辑框_邮箱", "编辑框_职位", "编辑框_单位",
                 "编辑框_联系地址", "编辑框_网址"}};
    case Page::Url: return {"按钮3", {"编辑框_网址_"}};
    case Page::Sms: return {"按钮4", {"编辑框_电话号码", "编辑框_短信内容"}};
    case Page::Wifi: return {"按钮5", {"编辑框_网络名称", "编辑框_密码"}};
    }
    return {};
}

// "box=value" for each of the page's boxes, as Fill takes them.
QStringList FilledBoxes(testsupport::Page page, const std::vector<std::string>& values) {
    const QStringList boxes = PageControlsOf(page).boxes;
    QStringList fields;
    for (std::size_t i = 0; i < values.size(); ++i)
        fields << boxes.at(qsizetype(i)) + u'=' + QString::fromStdString(values[i]);
    return fields;
}

std::string RequestTarget(const std::string& rawRequest) {
    const auto lineEnd = rawRequest.find("\r\n");
    return rawRequest.substr(0, lineEnd);
}

}  // namespace

class TestGenerate : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pages_data();
    void pages();
    void failedCheckKeepsPicture();
    void textPageShowsFetchedPng();
    void pictureOfOtherText_data();
    void pictureOfOtherText();
    void inputDuringFetchDropped();
    void failedFetches_data();
    void failedFetches();
    void unreachableHostEmptiesPicture();
    void stalledServiceNamed();
    void lengthLimit_data();
    void lengthLimit();

private:
    void showSamplePicture();

    FakePlatform platform_;
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<MainWindow> window_;
};

void TestGenerate::init() {
    platform_ = FakePlatform();
    server_ = std::make_unique<FixtureServer>();
    // Unless a test queues its own answer, the service's picture of the text.
    server_->answerUnqueued(testsupport::ServiceAnswer);
    window_ = std::make_unique<MainWindow>(platform_, qr::ServiceRoute{.baseAddress = server_->baseAddress()});
}

void TestGenerate::cleanup() {
    window_.reset();
    server_.reset();
}

void TestGenerate::showSamplePicture() {
    server_->enqueue(HttpAnswer(200, testsupport::SamplePng()));
    window_->ShowQrImage({qr::RequestKind::Plain, ""});
    QVERIFY(!Find<PictureBox>(*window_, "图片框1")->shownImage().isNull());
    platform_.messages.clear();
}

void TestGenerate::pages_data() {
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");  // empty: the request goes out
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("target");

    for (const testsupport::PageCase& click : testsupport::PageCases()) {
        const QString target = click.message.empty() ? QString::fromStdString(testsupport::PageTarget(click)) : "";
        QTest::newRow(click.name.c_str()) << PageControlsOf(click.page).button << FilledBoxes(click.page, click.fields)
                                          << QString::fromStdString(click.message)
                                          << QString::fromStdString(click.title) << target;
    }

    // What only the window adds: line breaks become CR LF, and the boxes
    // start with their own texts.
    const QString prefix = QStringLiteral("/api.php?el=l&m=10&w=300&text=");
    QTest::newRow("text CR LF") << "按钮1" << QStringList{"编辑框_文本=a\nb"} << "" << ""
                                << prefix + "%61%0D%0A%62";
    // QQ is checked first although it is the third line.
    QStringList onlyName{"编辑框_姓名=张三"};
    QTest::newRow("card with only a name") << "按钮2" << onlyName << kCardMessage << "错误" << "";
    QTest::newRow("url default") << "按钮3" << QStringList{} << "" << ""
                                 << prefix + "%68%74%74%70%73%3A%2F%2F%77%77%77%2E%65%78%61%6D%70%6C%65%2E%63%6F%6D%2F";
    QTest::newRow("sms two lines") << "按钮4" << QStringList{"编辑框_电话号码=1", "编辑框_短信内容=a\nb"} << ""
                                   << "" << prefix + "smsto%3A%31%3A%61%0D%0A%62";
    // Wi-Fi checks its own fields; the web-address page's box plays no part.
    QTest::newRow("wifi with hint password") << "按钮5" << QStringList{"编辑框_网络名称=a", "编辑框_网址_="} << ""
                                             << "" << prefix + "%E7%BD%91%E7%BB%9C%E5%90%8D%E7%A7%B0%EF%BC%9A%61%EF%BC%8C";
    // clang-format on
}

void TestGenerate::pages() {
    QFETCH(QString, button);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QString, target);

    Fill(*window_, fields);
    QTest::mouseClick(Find(*window_, button.toUtf8().constData()), Qt::LeftButton);

    if (!message.isEmpty()) {
        QCOMPARE(platform_.messages,
                 (std::vector<ShownMessage>{{message.toStdString(), msgbox::kStopIcon, title.toStdString()}}));
        QCOMPARE(server_->connectionCount(), 0);
        return;
    }
    QVERIFY(platform_.messages.empty());
    const auto requests = server_->requests();
    QCOMPARE(requests.size(), size_t(1));
    const std::string line = RequestTarget(requests[0]);
    QVERIFY2(line.starts_with("GET " + target.toStdString()), line.c_str());
    QVERIFY2(line.ends_with(" HTTP/1.0"), line.c_str());
}

void TestGenerate::failedCheckKeepsPicture() {
    showSamplePicture();
    const auto before = Find<PictureBox>(*window_, "图片框1")->picture();
    const int connections = server_->connectionCount();
    Fill(*window_, {"编辑框_文本="});
    QTest::mouseClick(Find(*window_, "按钮1"), Qt::LeftButton);
    QCOMPARE(platform_.messages.size(), size_t(1));
    QCOMPARE(server_->connectionCount(), connections);
    QCOMPARE(Find<PictureBox>(*window_, "图片框1")->picture(), before);
}

void TestGenerate::textPageShowsFetchedPng() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    server_->enqueue(HttpAnswer(200, testsupport::SamplePng()));
    QTest::mouseClick(Find(*window_, "按钮1"), Qt::LeftButton);

    auto* picture = Find<PictureBox>(*window_, "图片框1");
    const std::string png = testsupport::SamplePng();
    QCOMPARE(picture->picture(), std::vector<std::uint8_t>(png.begin(), png.end()));
    // Finder squares alone are no QR code of the text.
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{kMismatch, msgbox::kStopIcon, "错误"}}));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // Stretched over the whole 198 x 198 inside of the border.
    const QImage shown = picture->grab().toImage();
    const int inside = picture->width() - 2;
    for (int y = 0; y < testsupport::kSamplePngSize; ++y) {
        for (int x = 0; x < testsupport::kSamplePngSize; ++x) {
            const QPoint centre(1 + (2 * x + 1) * inside / (2 * testsupport::kSamplePngSize),
                                1 + (2 * y + 1) * inside / (2 * testsupport::kSamplePngSize));
            const bool black = qGray(shown.pixel(centre)) < 128;
            QCOMPARE(black, testsupport::SamplePngIsBlack(x, y));
        }
    }
}

void TestGenerate::pictureOfOtherText_data() {
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("otherText");

    QTest::newRow("text") << "按钮1" << QStringList{"编辑框_文本=a b码"} << QString("a b");
    QTest::newRow("card") << "按钮2" << FilledBoxes(testsupport::Page::Card, std::vector<std::string>(9, "无")) << QString("这是来自无的名片！");
    QTest::newRow("url") << "按钮3" << QStringList{"编辑框_网址_=a.cn"} << QString("b.cn");
    // The payload without the prefix the text-message page adds.
    QTest::newRow("sms without smsto") << "按钮4" << QStringList{"编辑框_电话号码=10086", "编辑框_短信内容=hi"}
                                       << QString(":10086:hi");
    QTest::newRow("wifi") << "按钮5" << QStringList{"编辑框_网络名称=a", "编辑框_密码=1"}
                          << QString("网络名称：a，密码：2");
    // clang-format on
}

// A picture that reads as another text is stored and shown, and the user is
// told not to use it.
void TestGenerate::pictureOfOtherText() {
    QFETCH(QString, button);
    QFETCH(QStringList, fields);
    QFETCH(QString, otherText);

    const std::string png = testsupport::ServiceQrPng(otherText.toStdString());
    server_->enqueue(HttpAnswer(200, png));
    Fill(*window_, fields);
    QTest::mouseClick(Find(*window_, button.toUtf8().constData()), Qt::LeftButton);

    auto* picture = Find<PictureBox>(*window_, "图片框1");
    QCOMPARE(picture->picture(), std::vector<std::uint8_t>(png.begin(), png.end()));
    QVERIFY(!picture->shownImage().isNull());
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{kMismatch, msgbox::kStopIcon, "错误"}}));
}

// Clicks and keys queued while the window was blocked are not replayed.
void TestGenerate::inputDuringFetchDropped() {
    auto* button = Find(*window_, "按钮1");
    auto* text = Find<QPlainTextEdit>(*window_, "编辑框_文本");
    const QString before = text->toPlainText();
    const QPointF centre = QRectF(button->rect()).center();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(button, new QMouseEvent(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(text, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));

    window_->GenerateTextQr();
    QCoreApplication::processEvents();
    QCOMPARE(server_->connectionCount(), 1);
    QCOMPARE(text->toPlainText(), before);
    QVERIFY(platform_.messages.empty());
}

void TestGenerate::failedFetches_data() {
    // clang-format off
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<std::string>("message");

    const std::string html = "<html><body>404 Not Found</body></html>";
    const auto stored = [](const save::Bytes& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    };
    const auto answer = [](const save::Bytes& bytes, std::string_view type) {
        return HttpAnswer(200, std::string(bytes.begin(), bytes.end()), type);
    };
    const std::string damaged = kFailed + "\n二维码图片服务返回的图片已损坏，无法显示。";
    const std::string tooLarge = kFailed + "\n二维码图片服务返回的图片太大，无法显示。";
    QTest::newRow("404 with HTML") << HttpAnswer(404, html, "text/html") << QByteArray::fromStdString(html)
                                   << kNoPicture;
    QTest::newRow("200 empty") << HttpAnswer(200, "") << QByteArray()
                               << kFailed + "\n二维码图片服务返回的内容是空的。";
    QTest::newRow("truncated PNG") << HttpAnswer(200, testsupport::SamplePng().substr(0, 40))
                                   << QByteArray::fromStdString(testsupport::SamplePng().substr(0, 40)) << damaged;
    const save::Bytes beyondPalette = fixtures::PngFile({fixtures::Ihdr(3, 1, 8, 3), {"PLTE", {0, 0, 0, 255, 255, 255}},
                                                         fixtures::Idat({0, 1, 2}, 3), fixtures::Iend()});
    QTest::newRow("PNG pixel beyond its palette") << answer(beyondPalette, "image/png") << stored(beyondPalette)
                                                  << damaged;
    // 1025 x 1024 one-bit pixels in a few hundred bytes: over the window's bound.
    const save::Bytes wide = fixtures::PngFile({fixtures::Ihdr(1025, 1024, 1, 0),
                                                fixtures::Idat(save::Bytes(129 * 1024, 0), 129), fixtures::Iend()});
    QTest::newRow("PNG of 1025 x 1024") << answer(wide, "image/png") << stored(wide) << tooLarge;
    // Two hundred bytes that would decode to 192 MiB: refused, not shown.
    const save::Bytes flat(3 * 16 * 16, 0x80);
    const save::Bytes bomb = fixtures::JpegClaiming(
        fixtures::JpegFile(16, 16, fixtures::JpegColour::Rgb, flat, fixtures::JpegCoding::Arithmetic), 8192, 8192);
    QTest::newRow("JPEG bomb 8192 x 8192") << answer(bomb, "image/jpeg") << stored(bomb) << tooLarge;
    QTest::newRow("connection reset") << Answer{"HTTP/1.0 200 OK\r\n", Answer::Ending::Reset} << QByteArray()
                                      << kFailed + "\n与二维码图片服务的连接中断了，请稍后再试。";
    // clang-format on
}

// Whatever came back is stored; when it is not a picture the user is told.
void TestGenerate::failedFetches() {
    QFETCH(Answer, answer);
    QFETCH(QByteArray, stored);
    QFETCH(std::string, message);
    showSamplePicture();
    server_->enqueue(answer);
    QTest::mouseClick(Find(*window_, "按钮1"), Qt::LeftButton);

    auto* picture = Find<PictureBox>(*window_, "图片框1");
    QCOMPARE(picture->picture(), std::vector<std::uint8_t>(stored.begin(), stored.end()));
    QVERIFY(picture->shownImage().isNull());
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{message, msgbox::kStopIcon, "错误"}}));
}

void TestGenerate::unreachableHostEmptiesPicture() {
    showSamplePicture();
    testsupport::RefusingPort nobody;
    MainWindow window(platform_, qr::ServiceRoute{.baseAddress = nobody.baseAddress()});
    Find<PictureBox>(window, "图片框1")->setPicture(Find<PictureBox>(*window_, "图片框1")->picture());
    QTest::mouseClick(Find(window, "按钮1"), Qt::LeftButton);
    QVERIFY(Find<PictureBox>(window, "图片框1")->picture().empty());
    const std::string message = kFailed + "\n无法连接二维码图片服务，请稍后再试。";
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{message, msgbox::kStopIcon, "错误"}}));
}

void TestGenerate::stalledServiceNamed() {
    qr::ServiceRoute service{.baseAddress = server_->baseAddress()};
    service.limits.totalTimeoutMs = 300;
    MainWindow window(platform_, service);
    server_->enqueue(Answer{"", Answer::Ending::Stall});
    QTest::mouseClick(Find(window, "按钮1"), Qt::LeftButton);
    QVERIFY(Find<PictureBox>(window, "图片框1")->picture().empty());
    const std::string message = kFailed + "\n二维码图片服务没有响应，请稍后再试。";
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{message, msgbox::kStopIcon, "错误"}}));
}

void TestGenerate::lengthLimit_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("sent");
    for (const testsupport::PageLimitCase& click : testsupport::PageLimitCases())
        QTest::newRow(click.name.c_str())
            << PageControlsOf(click.page).button << FilledBoxes(click.page, click.fields) << click.sent;
}

void TestGenerate::lengthLimit() {
    QFETCH(QString, button);
    QFETCH(QStringList, fields);
    QFETCH(bool, sent);
    Fill(*window_, fields);
    QTest::mouseClick(Find(*window_, button.toUtf8().constData()), Qt::LeftButton);
    QCOMPARE(server_->connectionCount(), sent ? 1 : 0);
    if (sent)
        QVERIFY(platform_.messages.empty());
    else
        QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{kFailed, msgbox::kStopIcon, "错误"}}));
}

QTEST_MAIN(TestGenerate)
#include "tst_generate.moc"
