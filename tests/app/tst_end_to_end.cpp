// The whole product: the window generating through the bundled QR image
// service on loopback, and saving what it shows; every picture is read back
// with a QR decoder, and the codes of the button menus with ZXing's result
// parser, as phones read them.
#include "app/widgets/controls.h"
#include "app/window/main_window.h"
#include "client/private_service.h"
#include "msgbox/msgbox.h"
#include "payload/bytes.h"
#include "picture/image_file.h"
#include "save/naming.h"
#include "save/picture_size.h"
#include "support/fake_platform.h"
#include "support/gbk_folder.h"
#include "support/qr_decode.h"
#include "support/service_process.h"
#include "window_driver.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// ZXing's command-line reader from Debian's packages: its result parser is
// what Android's scanners decide with.
const QStringList kZxingJars{"/usr/share/java/javase.jar", "/usr/share/java/core.jar",
                             "/usr/share/java/jcommander.jar"};

// What ZXing's result parser makes of a picture file: the type it classifies
// the code as (WIFI, ADDRESSBOOK, TEXT, ...) and the parsed fields it prints,
// one a line; nothing when it finds no code or does not end in time.
struct PhoneReading {
    // The word after "type:" in the runner's output, such as WIFI or ADDRESSBOOK.
    QString type;
    // The lines between "Parsed result:" and the result-points line, one field each, in the
    // parser's order.
    QStringList fields;
};

// Runs ZXing's command-line runner on the file and picks its type and parsed lines out of standard
// output.
std::optional<PhoneReading> ReadAsPhonesDo(const QString& file) {
    QProcess java;
    // Java writes in the locale's encoding unless told: Chinese would be "?".
    java.start(QStringLiteral("java"), {"-Dstdout.encoding=UTF-8", "-Dsun.stdout.encoding=UTF-8", "-cp",
                                        kZxingJars.join(u':'), "com.google.zxing.client.j2se.CommandLineRunner", file});
    // A runner still going after 60 seconds is killed and waited for again, so no process outlives
    // the test; the reading then counts as absent.
    if (!java.waitForFinished(60'000)) {
        java.kill();
        java.waitForFinished();
        return std::nullopt;
    }
    // Decoding as UTF-8 is right only because of the encoding properties passed to java above.
    const QString out = QString::fromUtf8(java.readAllStandardOutput());
    // DotMatchesEverythingOption lets ".*" cross line breaks, so whatever the runner prints
    // between the format header and "Parsed result:" is skipped, and the capture runs to the line
    // before "Found N result points".
    const QRegularExpressionMatch match =
        QRegularExpression(
            QStringLiteral("\\(format: QR_CODE, type: (\\w+)\\):\\n.*\\nParsed result:\\n(.*)\\nFound \\d+ "
                           "result points"),
            QRegularExpression::DotMatchesEverythingOption)
            .match(out);
    // Output without a QR_CODE header or parsed block, as when no code is found, gives nullopt.
    if (!match.hasMatch()) return std::nullopt;
    // Splitting on newlines gives one field per printed line; a parser that prints three fields
    // gives a three-item list.
    return PhoneReading{match.captured(1), match.captured(2).split(u'\n')};
}

}  // namespace

// One bundled service process serves the whole run, started once in initTestCase. Each test
// function gets a fresh fake platform and a new window pointed at that service; replacing window_
// in init destroys the previous window.
class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pagesRoundTrip_data();
    void pagesRoundTrip();
    void phoneCodes_data();
    void phoneCodesRoundTrip_data() { phoneCodes_data(); }
    void phoneCodesRoundTrip();
    void phoneCodesParsedAsPhonesDo_data() { phoneCodes_data(); }
    void phoneCodesParsedAsPhonesDo();
    void savedFilesRoundTrip_data();
    void savedFilesRoundTrip();
    void savesIntoFolderNamedInGbk();

private:
    std::unique_ptr<testsupport::ServiceProcess> service_;
    FakePlatform platform_;
    std::unique_ptr<app::MainWindow> window_;
};

void TestEndToEnd::initTestCase() {
    service_ = std::make_unique<testsupport::ServiceProcess>();
}

void TestEndToEnd::init() {
    // Clears the messages, folder and clock left by the previous function.
    platform_ = FakePlatform();
    window_ =
        std::make_unique<app::MainWindow>(platform_, client::ServiceRoute{.baseAddress = service_->baseAddress()});
    window_->show();
    // The rows click and type into the window, so it must be shown and exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// The window goes before the service it sends requests to.
void TestEndToEnd::cleanupTestCase() {
    window_.reset();
    service_.reset();
}

void TestEndToEnd::pagesRoundTrip_data() {
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("payload");

    // Each row gives the button clicked, the fields typed as name=value, and the exact text the
    // code must hold.
    QTest::newRow("text a b码") << "按钮1" << QStringList{"编辑框_文本=a b码"} << "a b码";
    // 200 Chinese characters: 600 UTF-8 bytes.
    const QString chinese200 = QString(200, u'码');
    QTest::newRow("text 600 bytes") << "按钮1" << QStringList{"编辑框_文本=" + chinese200} << chinese200;
    // Typed line breaks come back as CR LF: "第一行\n第二行\n" must decode as "第一行\r\n第二行\r\n".
    QTest::newRow("text CR LF") << "按钮1" << QStringList{"编辑框_文本=第一行\n第二行\n"} << "第一行\r\n第二行\r\n";
    QTest::newRow("card") << "按钮2"
                          << QStringList{"编辑框_姓名=张三", "编辑框_手机=13800138000", "编辑框_QQ=10001",
                                         "编辑框_微信=zhang_san", "编辑框_邮箱=zs@example.com", "编辑框_职位=工程师",
                                         "编辑框_单位=无", "编辑框_联系地址=北京市", "编辑框_网址=无"}
                          << "这是来自张三的名片！\r\n手机：13800138000\r\nQQ：10001\r\n微信：zhang_san\r\n"
                             "邮箱：zs@example.com\r\n职位：工程师\r\n单位：无\r\n联系地址：北京市\r\n网址：无";
    // The row types nothing, so the code holds what the page starts with.
    QTest::newRow("url default") << "按钮3" << QStringList{} << "https://www.example.com/";
    // The number and the message follow "smsto:" separated by a colon, and the message's line
    // break again becomes CR LF.
    QTest::newRow("sms") << "按钮4" << QStringList{"编辑框_电话号码=10086", "编辑框_短信内容=你好\n再见"}
                         << "smsto:10086:你好\r\n再见";
    // Clicking 按钮5 itself gives a plain text line, unlike the WIFI: string that its menu entry
    // makes in phoneCodes_data.
    QTest::newRow("wifi") << "按钮5" << QStringList{"编辑框_网络名称=家里的网", "编辑框_密码=12345678"}
                          << "网络名称：家里的网，密码：12345678";
    // clang-format on
}

void TestEndToEnd::pagesRoundTrip() {
    QFETCH(QString, button);
    QFETCH(QStringList, fields);
    QFETCH(QString, payload);

    // The returned picture must decode to the payload's UTF-8 bytes.
    const auto picture = Generate(*window_, fields, button);
    // Any message box here means the window reported a problem instead of generating.
    QVERIFY(platform_.messages.empty());
    // The shown picture is 300 by 300 for every row, the 600-byte text included.
    QCOMPARE(Find<app::PictureBox>(*window_, "图片框1")->shownImage().size(), QSize(300, 300));
    QCOMPARE(testsupport::DecodeQrImage(picture), std::optional<std::string>(payload.toStdString()));
}

void TestEndToEnd::phoneCodes_data() {
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("parsed");  // SSID, security, password, hidden; or name, title, ...

    // The entries are chosen under 按钮5 and 按钮2 by their visible text.
    const QString join = QStringLiteral("生成连网二维码");
    const QString contact = QStringLiteral("生成通讯录二维码");
    QTest::newRow("wifi WPA") << "按钮5" << join << QStringList{"编辑框_网络名称=HomeNet", "编辑框_密码=secret123"}
                              << QByteArray("WIFI:T:WPA;S:HomeNet;P:secret123;;")
                              << "WIFI" << QStringList{"HomeNet", "WPA", "secret123", "false"};
    // In WIFI strings the backslash, semicolon, comma, double quote and colon each get a
    // backslash, so a\b;c,d"e:f becomes a\\b\;c\,d\"e\:f; the parser must give back the typed
    // text.
    QTest::newRow("wifi escapes") << "按钮5" << join
                                  << QStringList{"编辑框_网络名称=家里的网;5G", "编辑框_密码=a\\b;c,d\"e:f"}
                                  << QByteArray("WIFI:T:WPA;S:家里的网\\;5G;P:a\\\\b\\;c\\,d\\\"e\\:f;;")
                                  << "WIFI" << QStringList{"家里的网;5G", "WPA", "a\\b;c,d\"e:f", "false"};
    // A password of 无 makes T:nopass with no P: field, so the parser yields three fields and no
    // password.
    QTest::newRow("wifi open network") << "按钮5" << join
                                       << QStringList{"编辑框_网络名称=咖啡馆 Guest", "编辑框_密码=无"}
                                       << QByteArray("WIFI:T:nopass;S:咖啡馆 Guest;;")
                                       << "WIFI" << QStringList{"咖啡馆 Guest", "nopass", "false"};
    // Fields typed as 无 are left out, so there is no QQ and no URL line. 微信 goes into NOTE, and
    // the semicolon in 单位 is escaped in ORG.
    QTest::newRow("contact with 无 fields") << "按钮2" << contact
        << QStringList{"编辑框_姓名=张三", "编辑框_手机=13800138000", "编辑框_QQ=无", "编辑框_微信=zhang_san",
                       "编辑框_邮箱=zs@example.com", "编辑框_职位=工程师", "编辑框_单位=某公司;研发部",
                       "编辑框_联系地址=北京市海淀区", "编辑框_网址=无"}
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:张三;;;;\r\nFN:张三\r\nTEL;TYPE=CELL:13800138000\r\n"
                      "EMAIL:zs@example.com\r\nTITLE:工程师\r\nORG:某公司\\;研发部\r\n"
                      "ADR;TYPE=WORK:;;北京市海淀区;;;;\r\nNOTE:微信：zhang_san\r\nEND:VCARD\r\n")
        << "ADDRESSBOOK"
        << QStringList{"张三", "工程师", "某公司;研发部", "北京市海淀区", "13800138000", "zs@example.com",
                       "微信：zhang_san"};
    // With every field set a URL line appears, and NOTE holds QQ and 微信 joined by an escaped \n,
    // which the parser gives back as two lines; the comma in ORG is escaped.
    QTest::newRow("contact of every field") << "按钮2" << contact
        << QStringList{"编辑框_姓名=李四", "编辑框_手机=+86 139 0000 0000", "编辑框_QQ=10001", "编辑框_微信=li_si",
                       "编辑框_邮箱=ls@example.com", "编辑框_职位=经理", "编辑框_单位=甲,乙公司",
                       "编辑框_联系地址=上海市浦东新区", "编辑框_网址=http://example.com/li"}
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:李四;;;;\r\nFN:李四\r\nTEL;TYPE=CELL:+86 139 0000 0000\r\n"
                      "EMAIL:ls@example.com\r\nTITLE:经理\r\nORG:甲\\,乙公司\r\nADR;TYPE=WORK:;;上海市浦东新区;;;;\r\n"
                      "URL:http://example.com/li\r\nNOTE:QQ：10001\\n微信：li_si\r\nEND:VCARD\r\n")
        << "ADDRESSBOOK"
        << QStringList{"李四", "经理", "甲,乙公司", "上海市浦东新区", "+86 139 0000 0000", "ls@example.com",
                       "http://example.com/li", "QQ：10001", "微信：li_si"};
    // clang-format on
}

// The entry's picture holds its code byte for byte, and reads back in the
// window without a message.
void TestEndToEnd::phoneCodesRoundTrip() {
    QFETCH(QString, button);
    QFETCH(QString, entry);
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, payload);

    Fill(*window_, fields);
    // The menu entry must be found and chosen before the picture is read.
    QVERIFY(ChooseMenuEntry(*window_, button.toUtf8().constData(), entry));
    QVERIFY(platform_.messages.empty());
    // picture() is compared byte for byte with the payload, not through what is displayed.
    const auto picture = Find<app::PictureBox>(*window_, "图片框1")->picture();
    QCOMPARE(testsupport::DecodeQrImage(picture), std::optional<std::string>(payload.toStdString()));
}

// A phone joins the network, or offers to save the contact, with the fields
// as typed.
void TestEndToEnd::phoneCodesParsedAsPhonesDo() {
    QFETCH(QString, button);
    QFETCH(QString, entry);
    QFETCH(QStringList, fields);
    QFETCH(QString, type);
    QFETCH(QStringList, parsed);
    // The test is skipped, not failed, when java or any of the three jars is absent.
    if (QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty() ||
        !std::all_of(kZxingJars.begin(), kZxingJars.end(), [](const QString& jar) { return QFile::exists(jar); }))
        QSKIP(
            "ZXing's Java result parser is missing: java and /usr/share/java/{javase,core,jcommander}.jar "
            "(default-jre-headless, libzxing-javase-java, libzxing-core-java; scripts/setup.sh installs them)");

    Fill(*window_, fields);
    QVERIFY(ChooseMenuEntry(*window_, button.toUtf8().constData(), entry));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("picture.png"));
    const auto picture = Find<app::PictureBox>(*window_, "图片框1")->picture();
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The picture box's bytes are written unchanged, so ZXing reads exactly what the window holds.
    out.write(reinterpret_cast<const char*>(picture.data()), qint64(picture.size()));
    out.close();

    // A timeout and a picture without a code both give nullopt and fail here.
    const std::optional<PhoneReading> reading = ReadAsPhonesDo(file);
    QVERIFY(reading);
    QCOMPARE(reading->type, type);
    QCOMPARE(reading->fields, parsed);
}

// The columns are the radio clicked, the width typed, the expected extension and pixel size,
// whether the code is too small to read, and the note appended.
void TestEndToEnd::savedFilesRoundTrip_data() {
    // clang-format off
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("extra");  // after the completion text, when readable

    // A width of 300 equals the fetched size, so no note follows.
    QTest::newRow("jpg") << "单选框1" << "300" << "jpg" << 300 << false << "";
    QTest::newRow("png 500") << "单选框2" << "500" << "png" << 500 << false << "";
    QTest::newRow("png 1200") << "单选框2" << "1200" << "png" << 1200 << false << "";
    // The row expects "12a" to give a 12-pixel picture, too small to decode.
    QTest::newRow("bmp 12a") << "单选框3" << "12a" << "bmp" << 12 << true << "";
    // A width that is not a number keeps the fetched 300 and appends the note with the allowed
    // range.
    QTest::newRow("png abc keeps the fetched size") << "单选框2" << "abc" << "png" << 300 << false
                                                    << "\n注意：图片大小应在 1 到 4096 之间，已使用原图大小 300×300。";
    // clang-format on
}

void TestEndToEnd::savedFilesRoundTrip() {
    QFETCH(QString, radio);
    QFETCH(QString, width);
    QFETCH(QString, extension);
    QFETCH(int, size);
    QFETCH(bool, unreadable);
    QFETCH(QString, extra);

    const QString payload = QStringLiteral("保存测试 save 码");
    Fill(*window_, {"编辑框_文本=" + payload});
    QTest::mouseClick(Find(*window_, "按钮1"), Qt::LeftButton);

    QTemporaryDir folder;
    platform_.folderToPick = folder.path().toStdString();
    // tm_year counts from 1900 and tm_mon from zero, so 116 and 11 give the year and month in the
    // file name checked below.
    platform_.clock = std::tm{.tm_sec = 2, .tm_min = 5, .tm_hour = 21, .tm_mday = 30, .tm_mon = 11, .tm_year = 116};
    QTest::mouseClick(Find(*window_, "按钮6"), Qt::LeftButton);
    // Clicks the row's radio at a fixed point inside it; 单选框2 gives png in these rows.
    QTest::mouseClick(Find(*window_, radio.toUtf8().constData()), Qt::LeftButton, {}, QPoint(8, 12));
    SetContent(Find(*window_, "编辑框1"), width);
    QTest::mouseClick(Find(*window_, "按钮7"), Qt::LeftButton);

    QCOMPARE(platform_.messages.size(), size_t(1));
    const ShownMessage done = platform_.messages[0];
    QCOMPARE(done.flags, msgbox::kInformationIcon);
    QCOMPARE(done.title, "温馨提示");
    // For the unreadable row the text ends in a size not known in advance, so it is matched below
    // instead.
    if (!unreadable) QCOMPARE(QString::fromStdString(done.text), "保存完成！请查看" + extra);
    const QString saved = folder.filePath(QStringLiteral("2016年12月30日21时5分2秒二维码文件.") + extension);
    QFile file(saved);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(saved));
    const QByteArray bytes = file.readAll();
    // The file is decoded under the same pixel limit the save uses.
    const auto image = picture::DecodeImage(payload::Bytes(bytes.begin(), bytes.end()), nullptr, save::kMaxSavedPixels);
    QVERIFY(image);
    QCOMPARE(image->width, size);
    QCOMPARE(image->height, size);
    // Hidden entries are counted too: exactly the one picture is in the folder and nothing is left
    // beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
    if (!unreadable) {
        QCOMPARE(testsupport::DecodeQrFile(saved.toStdString()), std::optional<std::string>(payload.toStdString()));
        return;
    }
    // Too small to hold the modules, the 12-pixel picture cannot decode; the
    // box names the smallest size that does, and a save at it says no more.
    QCOMPARE(testsupport::DecodeQrFile(saved.toStdString()), std::nullopt);
    // The backreference \1 makes the match require the same number twice, a square size.
    const QRegularExpressionMatch note =
        QRegularExpression(QStringLiteral("^保存完成！请查看\\n注意：二维码图片在这个大小下可能无法扫描，"
                                          "能扫描的最小图片大小是 (\\d+)×\\1。$"))
            .match(QString::fromStdString(done.text));
    QVERIFY2(note.hasMatch(), done.text.c_str());
    // Cleared so the comparison below sees only the second save's box.
    platform_.messages.clear();
    SetContent(Find(*window_, "编辑框1"), note.captured(1));
    QTest::mouseClick(Find(*window_, "按钮7"), Qt::LeftButton);
    // At the named size the box carries no note.
    QCOMPARE(platform_.messages,
             (std::vector<ShownMessage>{{"保存完成！请查看", msgbox::kInformationIcon, "温馨提示"}}));
    // The same second: the same name, replaced.
    QCOMPARE(testsupport::DecodeQrFile(saved.toStdString()), std::optional<std::string>(payload.toStdString()));
}

// "二维" in GBK, as a disk written by another system names it: not UTF-8, so
// Qt shows it with replacement characters, and only the picker's bytes lead
// to it.
void TestEndToEnd::savesIntoFolderNamedInGbk() {
    Fill(*window_, {QStringLiteral("编辑框_文本=GBK")});
    QTest::mouseClick(Find(*window_, "按钮1"), Qt::LeftButton);
    QTemporaryDir parent;
    // Makes the folder under parent with a name in GBK bytes; made() reports whether the file
    // system accepted it.
    const testsupport::GbkFolder gbk(parent.path());
    QVERIFY(gbk.made());
    const std::string& folder = gbk.path();

    platform_.folderToPick = folder;
    QTest::mouseClick(Find(*window_, "按钮6"), Qt::LeftButton);
    // The edit box shows QFile::decodeName of those bytes, the lossy form of the name.
    QCOMPARE(Find<QLineEdit>(*window_, "编辑框3")->text(), QFile::decodeName(QByteArray::fromStdString(folder)));
    QTest::mouseClick(Find(*window_, "单选框2"), Qt::LeftButton, {}, QPoint(8, 12));
    QTest::mouseClick(Find(*window_, "按钮7"), Qt::LeftButton);

    // No clock is set in this function, so the file name below comes from FakePlatform's default
    // clock.
    QCOMPARE(platform_.messages,
             (std::vector<ShownMessage>{{"保存完成！请查看", msgbox::kInformationIcon, "温馨提示"}}));
    // The path is built by std::string concatenation, so the folder's GBK bytes reach the file
    // system unchanged.
    const std::filesystem::path saved = folder + "/2016年12月30日21时5分2秒二维码文件.png";
    QVERIFY2(std::filesystem::is_regular_file(saved), saved.c_str());
    QCOMPARE(testsupport::DecodeQrFile(saved.string()), std::optional<std::string>("GBK"));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
