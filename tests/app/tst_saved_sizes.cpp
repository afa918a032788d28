// Every side a picture can be saved at up to 320, through the window: the
// proven matrix in pure black and white, the note below three pixels a
// module, and a file that scans from the side the note names.
#include "picture/image.h"
#include "picture_pipeline_fixture.h"
#include "support/picture_fixtures.h"

#include <QtTest>

#include <algorithm>

using testsupport::Chinese672;

class TestSavedSizes : public PicturePipelineFixture {
    Q_OBJECT

private slots:
    void everySavedSizeScans_data();
    void everySavedSizeScans();
};

void TestSavedSizes::everySavedSizeScans_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<picture::Image>("answer");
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
// pure black and white (laid out as tst_module_layout checks); from two
// pixels a module on it reads in both decoders, and so does every side from
// the one named up, where modules may be a pixel uneven.
void TestSavedSizes::everySavedSizeScans() {
    QFETCH(QByteArray, payload);
    QFETCH(picture::Image, answer);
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

QTEST_MAIN(TestSavedSizes)
#include "tst_saved_sizes.moc"
