// The picture the user takes away, through the window against a real HTTP
// server on 127.0.0.1: hostile answers keep the window responsive, real ones
// are not called wrong, and the completion box says exactly what is wrong
// with the file. Every saved size: tst_saved_sizes.
#include "app/widgets/controls.h"
#include "app/widgets/qt_image.h"
#include "app/window/take_away.h"
#include "msgbox/msgbox.h"
#include "picture/image.h"
#include "picture/module_layout.h"
#include "picture_pipeline_fixture.h"
#include "proof/symbol_grid.h"
#include "support/memory_limit.h"
#include "support/picture_fixtures.h"
#include "support/service_answer.h"

#include <QtTest>

using testsupport::Chinese672;

class TestPicturePipeline : public PicturePipelineFixture {
    Q_OBJECT

private slots:
    void hostileAnswers_data();
    void hostileAnswers();
    void windowLivesWhileChecking();
    void boxDrawsProvenModules_data();
    void boxDrawsProvenModules();
    void unevenModulesNotCalledWrong();
    void sizeNotUsed_data();
    void sizeNotUsed();
    void saveOutOfMemory();
};

void TestPicturePipeline::hostileAnswers_data() {
    // clang-format off
    QTest::addColumn<picture::Image>("answer");
    QTest::addColumn<bool>("checked");  // whether zxing-cpp gets through it within its budget
    const std::vector<testsupport::NamedPicture> hostile = testsupport::HostilePictures();
    for (std::size_t i = 0; i < hostile.size(); ++i)
        QTest::newRow(hostile[i].name.c_str()) << hostile[i].picture << (hostile[i].name.find("finder") == std::string::npos);
    // clang-format on
}

// A box appears and the window goes on: the picture counts as not matching,
// or as not checked when a decoder ran out of its budget; it stays shown, and
// a save says so beside its completion.
void TestPicturePipeline::hostileAnswers() {
    QFETCH(picture::Image, answer);
    QFETCH(bool, checked);
    generate("a b码", Png(answer));
    const std::string text = std::string(checked ? app::kMismatchText : app::kUncheckedText);
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{text, msgbox::kStopIcon, "错误"}}));
    QVERIFY(!Find<app::PictureBox>(*window_, "图片框1")->shownImage().isNull());
    const std::string note = checked ? app::kMismatchNote : std::string(app::kUncheckedNote);
    const ShownMessage saved{kSaved + "\n" + note, msgbox::kInformationIcon, "温馨提示"};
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
    QCOMPARE(platform_.messages,
             (std::vector<ShownMessage>{{std::string(app::kUncheckedText), msgbox::kStopIcon, "错误"}}));
}

void TestPicturePipeline::boxDrawsProvenModules_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("answer");
    const std::string chinese = Chinese672();
    QTest::newRow("21 modules") << QByteArray("a b码") << QByteArray::fromStdString(testsupport::ServiceQrPng("a b码"));
    QTest::newRow("672 bytes") << QByteArray::fromStdString(chinese)
                               << QByteArray::fromStdString(testsupport::ServiceQrPng(chinese));
    QTest::newRow("672 bytes, uneven modules")
        << QByteArray::fromStdString(chinese)
        << QByteArray::fromStdString(Png(testsupport::NearestNeighbourPicture(chinese, 300)));
}

// What the box shows of a proven picture is its modules drawn anew at the
// box's size, pixel for pixel, whatever the service's pixels were.
void TestPicturePipeline::boxDrawsProvenModules() {
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, answer);
    generate(payload.toStdString(), answer.toStdString());
    QVERIFY(platform_.messages.empty());
    auto* box = Find<app::PictureBox>(*window_, "图片框1");
    const QImage shown = box->grab(box->contentsRect()).toImage().convertToFormat(QImage::Format_RGB888);
    const auto grid =
        proof::ReadSymbolGrid(shown.constBits(), shown.width(), shown.height(), static_cast<int>(shown.bytesPerLine()));
    QVERIFY(grid);
    QCOMPARE(grid->payload, payload.toStdString());
    QCOMPARE(app::ToQImage(picture::DrawModuleMatrix(grid->matrix, shown.width(), shown.height())), shown);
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
