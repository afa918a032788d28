// The message of a generate that shows no picture: its first line is fixed,
// and its second names the cause, one row a cause.
#include "app/window/generate_failure.h"
#include "client/fetch.h"
#include "client/private_service.h"
#include "client/service_folder.h"
#include "payload/bytes.h"
#include "support/image_files.h"

#include <QtTest>

// Declaring the three client enum types as metatypes lets QTest::addColumn and QFETCH carry them
// as columns of the data table.
Q_DECLARE_METATYPE(client::FetchFailure)
Q_DECLARE_METATYPE(client::ServiceFailure)
Q_DECLARE_METATYPE(client::FolderCheck)

namespace {

// Copies the payload bytes into a QByteArray so a picture can ride in the table's QByteArray
// column; causeLines turns it back into payload::Bytes with the same iterator-range copy.
QByteArray ToBytes(const payload::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A 1-bit grey PNG of width x height, all black: a few hundred bytes.
payload::Bytes BlackPng(std::uint32_t width, std::uint32_t height) {
    // At one bit per pixel a row packs eight pixels per byte, rounded up: width 21 gives (21 + 7)
    // / 8 = 3 bytes a row, width 1025 gives 129.
    const std::size_t rowBytes = (width + 7) / 8;
    // The pixel data is all zero bytes, which in a grey image is black throughout; the whole file
    // stays small even at 1025 x 1024.
    return testsupport::PngFile({testsupport::Ihdr(width, height, 1, 0),
                                 testsupport::Idat(payload::Bytes(rowBytes * height, 0), rowBytes),
                                 testsupport::Iend()});
}

}  // namespace

// One data-driven slot: each row of causeLines_data is a cause, and causeLines checks the whole
// message it produces.
class TestGenerateFailure : public QObject {
    Q_OBJECT

private slots:
    void causeLines_data();
    void causeLines();
};

// Each row gives a fetch result (failure plus received body), a service failure, the service path,
// a folder check and the full message expected from GenerateFailedMessage.
void TestGenerateFailure::causeLines_data() {
    QTest::addColumn<client::FetchFailure>("failure");
    QTest::addColumn<client::ServiceFailure>("unavailable");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("path");
    QTest::addColumn<client::FolderCheck>("check");
    QTest::addColumn<QString>("message");
    using Failure = client::FetchFailure;
    using Service = client::ServiceFailure;
    using Check = client::FolderCheck;
    // Every expected message starts with this line; rows that name a cause add a newline and the
    // second line.
    const QString first = "生成二维码失败！建议减少字数试试！";
    const QByteArray none;
    const QString html = "<html><body>404</body></html>";
    // A 21 x 21 picture that the truncation rows shorten by 20 bytes.
    const payload::Bytes sample = BlackPng(21, 21);
    // A palette image: the six PLTE bytes are two RGB entries, so a pixel index of 2 points past
    // the palette.
    const payload::Bytes twoColours = testsupport::PngFile({testsupport::Ihdr(3, 1, 8, 3),
                                                            {"PLTE", {0, 0, 0, 255, 255, 255}},
                                                            testsupport::Idat({0, 1, 2}, 3),
                                                            testsupport::Iend()});
    // The folder and program paths only have to reappear verbatim inside the expected second
    // lines.
    const QString folder = "/run/user/1000/qrgen";
    const QString program = "/usr/libexec/qrgen/qr-image-service";
    // Rows about the fetch alone: no service failure, empty path and a Private folder, so only the
    // fetch failure and the body pick the second line. An empty second string expects the first
    // line alone, with no newline after it.
    const auto row = [&](const char* name, Failure failure, const QByteArray& body, const QString& second) {
        QTest::newRow(name) << failure << Service::None << body << QString() << Check::Private
                            << (second.isEmpty() ? first : first + "\n" + second);
    };
    // Rows about the service: the fetch was never sent and nothing came back, so the service
    // failure, path and folder check alone decide the second line; the check defaults to Private
    // for rows not about the folder.
    const auto serviceRow = [&](const char* name, Service unavailable, const QString& second, const QString& path,
                                Check check = Check::Private) {
        QTest::newRow(name) << Failure::NotSent << unavailable << none << path << check << first + "\n" + second;
    };

    // clang-format off
    row("text too long to send", Failure::NotSent, none, "");
    row("no libcurl", Failure::NoHttpClient, none,
        "二维码生成器安装不完整：找不到可用的 libcurl 网络库（7.85 或更新的版本），请重新安装。");
    // The service answered with HTML rather than a picture; the Unusable row below expects the
    // same line, so both causes share one message.
    row("answer is no picture", Failure::None, html.toUtf8(), "二维码图片服务返回的不是图片。");
    row("answer is no HTTP", Failure::Unusable, none, "二维码图片服务返回的不是图片。");
    row("out of memory", Failure::OutOfMemory, none, "内存不足，请关闭一些程序后再试。");
    // An answer with no failure and no bytes gets its own empty-content line, not the
    // not-a-picture one.
    row("empty answer", Failure::None, none, "二维码图片服务返回的内容是空的。");
    // Only the width exceeds 1024, by one pixel, so width alone has to trip the size limit.
    row("picture over 1024 x 1024 pixels", Failure::None, ToBytes(BlackPng(1025, 1024)),
        "二维码图片服务返回的图片太大，无法显示。");
    // Cutting 20 bytes removes the 12-byte IEND chunk and the last 8 bytes before it, so the
    // picture is incomplete rather than oversized.
    row("picture truncated", Failure::None, ToBytes(payload::Bytes(sample.begin(), sample.end() - 20)),
        "二维码图片服务返回的图片已损坏，无法显示。");
    row("palette index beyond the palette", Failure::None, ToBytes(twoColours),
        "二维码图片服务返回的图片已损坏，无法显示。");
    row("cannot connect", Failure::CannotConnect, none, "无法连接二维码图片服务，请稍后再试。");
    // A peer that refuses counts as a failed connection and shares its line.
    row("not our service", Failure::PeerRefused, none, "无法连接二维码图片服务，请稍后再试。");
    row("timed out", Failure::TimedOut, none, "二维码图片服务没有响应，请稍后再试。");
    // A timeout wins over a partial picture: the truncated body still yields the timeout line, not
    // the damaged-picture one.
    row("timed out mid-picture", Failure::TimedOut, ToBytes(payload::Bytes(sample.begin(), sample.end() - 20)),
        "二维码图片服务没有响应，请稍后再试。");
    row("interrupted", Failure::Interrupted, none, "与二维码图片服务的连接中断了，请稍后再试。");
    // All five folder rows share FolderUnusable; only the folder check changes the reason in
    // brackets, and the folder path is quoted in the message.
    serviceRow("folder cannot be made", Service::FolderUnusable,
        "二维码图片服务的私有文件夹不能使用：" + folder + "（无法创建）。", folder, Check::Missing);
    serviceRow("folder is a file", Service::FolderUnusable,
        "二维码图片服务的私有文件夹不能使用：" + folder + "（不是文件夹）。", folder, Check::NotAFolder);
    serviceRow("folder is a link", Service::FolderUnusable,
        "二维码图片服务的私有文件夹不能使用：" + folder + "（是一个链接）。", folder, Check::Link);
    serviceRow("folder of another account", Service::FolderUnusable,
        "二维码图片服务的私有文件夹不能使用：" + folder + "（属于另一个账户）。", folder, Check::NotOwned);
    serviceRow("folder open to others", Service::FolderUnusable,
        "二维码图片服务的私有文件夹不能使用：" + folder + "（其他账户也可以访问）。", folder, Check::OpenToOthers);
    // The program path is quoted in the message for a missing or unrunnable service program.
    serviceRow("service program missing", Service::ProgramMissing,
        "二维码生成器安装不完整：找不到二维码图片服务程序 " + program + "，请重新安装。", program);
    serviceRow("service program cannot run", Service::ProgramUnrunnable,
        "二维码生成器安装不完整：二维码图片服务程序 " + program + " 无法运行，请重新安装。", program);
    // This message quotes no path, so the path passed in does not appear in the expected text.
    serviceRow("program updated since the window opened", Service::ProgramReplaced,
        "二维码生成器已经更新或卸载，请关闭窗口后重新打开。", "/usr/bin/qrgen");
    // clang-format on
}

// Rebuilds the reply from the row and compares the complete message, both lines included.
void TestGenerateFailure::causeLines() {
    QFETCH(client::FetchFailure, failure);
    QFETCH(client::ServiceFailure, unavailable);
    QFETCH(QByteArray, body);
    QFETCH(QString, path);
    QFETCH(client::FolderCheck, check);
    QFETCH(QString, message);
    // The inner braces pair the body with the fetch failure; the service failure, the path as
    // std::string and the folder check follow.
    const client::ServiceReply reply{
        {payload::Bytes(body.begin(), body.end()), failure}, unavailable, path.toStdString(), check};
    QCOMPARE(QString::fromStdString(app::GenerateFailedMessage(reply)), message);
}

// No QApplication is created: the test only calls a function that returns a string.
QTEST_APPLESS_MAIN(TestGenerateFailure)
#include "tst_generate_failure.moc"
