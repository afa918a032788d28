// The picture the user takes away, through the window against a real HTTP
// server on 127.0.0.1: hostile answers keep the window responsive, real ones
// are not called wrong, every saved size from the one named up scans, and the
// completion box says exactly what is wrong with the file.
#include "app/widgets/qt_image.h"
#include "picture/module_layout.h"
#include "proof/symbol_grid.h"
#include "support/fake_platform.h"
#include "support/fixture_server.h"
#include "support/memory_limit.h"
#include "support/picture_fixtures.h"
#include "support/service_answer.h"
#include "window_driver.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(save::Image)

using testsupport::FixtureServer;
using testsupport::HttpAnswer;

namespace {

const std::string kSaved = "保存完成！请查看";
const std::string kMismatch = "二维码图片与输入的内容不一致，请不要使用这张图片！";
const std::string kMismatchLine = "注意：" + kMismatch;

using testsupport::Chinese672;

std::string Png(const save::Image& image) {
    const qr::Bytes png = testsupport::PngBytes(image);
    return std::string(png.begin(), png.end());
}

std::optional<save::Image> SavedImage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    return save::DecodeImage(qr::Bytes(bytes.begin(), bytes.end()), nullptr, save::kMaxSavedPixels);
}

// Whether zxing-cpp and zbar both read the file as `payload`.
bool ReadsInBoth(const QString& path, const std::string& payload) {
    const auto image = SavedImage(path);
    return image && testsupport::ReadsInBoth(*image, payload);
}

}  // namespace

class TestPicturePipeline : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hostileAnswers_data();
    void hostileAnswers();
    void windowLivesWhileChecking();
    void boxDrawsSharpModules_data();
    void boxDrawsSharpModules();
    void unevenModulesNotCalledWrong();
    void everySavedSizeScans_data();
    void everySavedSizeScans();
    void sizeNotUsed_data();
    void sizeNotUsed();
    void saveOutOfMemory();

private:
    // Generates the text page's `payload` with the server answering `answer`.
    void generate(const std::string& payload, const std::string& answer);
    // Saves as PNG at `width`; the one message box shown.
    ShownMessage save(const QString& width);
    QString savedFile() const;

    FakePlatform platform_;
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<MainWindow> window_;
    std::optional<QTemporaryDir> folder_;
};

void TestPicturePipeline::init() {
    platform_ = FakePlatform();
    server_ = std::make_unique<FixtureServer>();
    window_ = std::make_unique<MainWindow>(platform_, qr::ServiceRoute{.baseAddress = server_->baseAddress()});
    folder_.emplace();
    platform_.folderToPick = folder_->path().toStdString();
    QTest::mouseClick(Find(*window_, "按钮6"), Qt::LeftButton);
    QTest::mouseClick(Find(*window_, "单选框2"), Qt::LeftButton, {}, QPoint(8, 12));
}

void TestPicturePipeline::cleanup() {
    window_.reset();
    server_.reset();
    folder_.reset();
}

void TestPicturePipeline::generate(const std::string& payload, const std::string& answer) {
    server_->enqueue(HttpAnswer(200, answer));
    window_->ShowQrImage({qr::RequestKind::Plain, payload});
}

ShownMessage TestPicturePipeline::save(const QString& width) {
    platform_.messages.clear();
    SetContent(Find(*window_, "编辑框1"), width);
    QTest::mouseClick(Find(*window_, "按钮7"), Qt::LeftButton);
    return platform_.messages.size() == 1 ? platform_.messages[0] : ShownMessage{"not one box", 0, ""};
}

QString TestPicturePipeline::savedFile() const {
    return folder_->filePath(QStringLiteral("2016年12月30日21时5分2秒二维码文件.png"));
}

void TestPicturePipeline::hostileAnswers_data() {
    // clang-format off
    QTest::addColumn<save::Image>("answer");
    for (const auto& [name, picture] : testsupport::HostilePictures())
        QTest::newRow(name.c_str()) << picture;
    // clang-format on
}

// A box appears and the window goes on: the picture counts as not matching,
// stays shown, and a save says so beside its completion.
void TestPicturePipeline::hostileAnswers() {
    QFETCH(save::Image, answer);
    generate("a b码", Png(answer));
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{kMismatch, msgbox::kStopIcon, "错误"}}));
    QVERIFY(!Find<PictureBox>(*window_, "图片框1")->shownImage().isNull());
    const ShownMessage saved{kSaved + "\n" + kMismatchLine, msgbox::kInformationIcon, "温馨提示"};
    QCOMPARE(save(QStringLiteral("300")), saved);
    QVERIFY(QFileInfo::exists(savedFile()));
}

// A picture that keeps the decoders busy for their whole budget: the window's
// own events go on meanwhile (a timer stands for repaints and the window
// manager's pings).
void TestPicturePipeline::windowLivesWhileChecking() {
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    generate("a b码", Png(testsupport::FinderPatternGrid(512, 64)));
    QVERIFY(ticks > 0);
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{kMismatch, msgbox::kStopIcon, "错误"}}));
}

void TestPicturePipeline::boxDrawsSharpModules_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<double>("modulePixels");
    QTest::addColumn<bool>("wholePixels");
    // 300 px of 97 modules stretched to 198 would be 2 px here, 1 or 3 there.
    QTest::newRow("672 bytes: the matrix on whole pixels") << QByteArray::fromStdString(Chinese672()) << 2.0 << true;
    // Large enough modules: the picture stretched, as it came.
    QTest::newRow("21 modules: stretched") << QByteArray("a b码") << 13 * 198 / 300.0 << false;
}

// What the box shows reads module by module as the payload, every module of
// the size expected.
void TestPicturePipeline::boxDrawsSharpModules() {
    QFETCH(QByteArray, payload);
    QFETCH(double, modulePixels);
    QFETCH(bool, wholePixels);
    generate(payload.toStdString(), testsupport::ServiceQrPng(payload.toStdString()));
    QVERIFY(platform_.messages.empty());
    auto* box = Find<PictureBox>(*window_, "图片框1");
    const QImage shown = box->grab(box->contentsRect()).toImage().convertToFormat(QImage::Format_RGB888);
    const auto grid =
        qr::ReadSymbolGrid(shown.constBits(), shown.width(), shown.height(), static_cast<int>(shown.bytesPerLine()));
    QVERIFY(grid);
    QCOMPARE(grid->payload, payload.toStdString());
    QVERIFY2(std::abs(grid->modulePixels - modulePixels) < 0.05, qPrintable(QString::number(grid->modulePixels)));
    const save::Image drawn = save::DrawModuleMatrix(grid->matrix, shown.width(), shown.height());
    QCOMPARE(ToQImage(drawn) == shown, wholePixels);
}

// Modules of 3 and 4 pixels, which zbar reads and zxing-cpp 1.4 does not: the
// picture is right, and saved at its size it reads in both.
void TestPicturePipeline::unevenModulesNotCalledWrong() {
    generate(Chinese672(), Png(testsupport::NearestNeighbourPicture(Chinese672(), 300)));
    QVERIFY(platform_.messages.empty());
    const ShownMessage saved{kSaved, msgbox::kInformationIcon, "温馨提示"};
    QCOMPARE(save(QStringLiteral("300")), saved);
    QVERIFY(ReadsInBoth(savedFile(), Chinese672()));
}

void TestPicturePipeline::everySavedSizeScans_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<save::Image>("answer");
    QTest::addColumn<int>("modules");
    QTest::newRow("672 bytes") << QByteArray::fromStdString(Chinese672())
                               << testsupport::ServicePicture(Chinese672()) << 89;
    const std::string chinese255 = QString(85, u'码').toUtf8().toStdString();
    QTest::newRow("255 bytes") << QByteArray::fromStdString(chinese255) << testsupport::ServicePicture(chinese255) << 57;
    QTest::newRow("a b码") << QByteArray("a b码") << testsupport::ServicePicture("a b码") << 21;
    QTest::newRow("nearest neighbour 672 bytes") << QByteArray::fromStdString(Chinese672())
                                                 << testsupport::NearestNeighbourPicture(Chinese672(), 300) << 89;
    // clang-format on
}

// Saved at every side up to 320: the note appears exactly below three pixels
// a module and names 3 x (modules + 4); every file is the proven matrix in
// pure black and white with the largest whole-pixel modules that leave a
// quiet zone of two; from two pixels a module on it reads in both decoders,
// and so does every side from the one named up.
void TestPicturePipeline::everySavedSizeScans() {
    QFETCH(QByteArray, payload);
    QFETCH(save::Image, answer);
    QFETCH(int, modules);
    generate(payload.toStdString(), Png(answer));
    QVERIFY(platform_.messages.empty());
    const int smallest = 3 * (modules + 4);
    const std::string note = kSaved + "\n注意：二维码图片在这个大小下可能无法扫描，能扫描的最小图片大小是 " +
                             std::to_string(smallest) + "×" + std::to_string(smallest) + "。";
    for (int side = 10; side <= 320; ++side) {
        const ShownMessage done = save(QString::number(side));
        QCOMPARE(done.text, side < smallest ? note : kSaved);
        const auto file = SavedImage(savedFile());
        QVERIFY(file);
        QVERIFY2(std::all_of(file->rgb.begin(), file->rgb.end(), [](std::uint8_t v) { return v == 0 || v == 255; }),
                 qPrintable(QString::number(side)));
        if (side >= 2 * (modules + 4))
            QVERIFY2(ReadsInBoth(savedFile(), payload.toStdString()), qPrintable(QString::number(side)));
    }
    for (int side : {smallest, 1300}) {
        QCOMPARE(save(QString::number(side)).text, kSaved);
        QVERIFY2(ReadsInBoth(savedFile(), payload.toStdString()), qPrintable(QString::number(side)));
    }
}

void TestPicturePipeline::sizeNotUsed_data() {
    // clang-format off
    QTest::addColumn<QString>("width");
    QTest::newRow("5000") << "5000";
    QTest::newRow("-50") << "-50";
    QTest::newRow("0") << "0";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("no number") << "abc";
    // clang-format on
}

// The picture keeps its own size, and the box says which.
void TestPicturePipeline::sizeNotUsed() {
    QFETCH(QString, width);
    generate("a b码", testsupport::ServiceQrPng("a b码"));
    QCOMPARE(save(width).text, kSaved + "\n注意：图片大小应在 1 到 4096 之间，已使用原图大小 300×300。");
    QVERIFY(ReadsInBoth(savedFile(), "a b码"));
}

// With no memory for a 4096 x 4096 picture the save fails into a box; the
// program and what was typed stay.
void TestPicturePipeline::saveOutOfMemory() {
    if (!testsupport::kAddressSpaceLimitWorks) QSKIP("AddressSanitizer reserves the address space");
    generate("a b码", testsupport::ServiceQrPng("a b码"));
    SetContent(Find(*window_, "编辑框1"), QStringLiteral("4096"));
    platform_.messages.clear();
    {
        const testsupport::AddressSpaceLimit limit(24 << 20);
        QVERIFY(limit.active());
        window_->SaveQrImage();
    }
    QCOMPARE(
        platform_.messages,
        (std::vector<ShownMessage>{{"保存失败！内存不足，请把图片大小改小一些再试。", msgbox::kStopIcon, "错误"}}));
    QCOMPARE(QDir(folder_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_MAIN(TestPicturePipeline)
#include "tst_picture_pipeline.moc"
