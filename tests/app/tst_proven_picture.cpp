// What the user sees and takes away of an answer made to pass as one text
// and be seen or taken away as another, through the window: the verdict, and
// what the picture box, the copy and the saved file hold, read in zxing-cpp
// (every kind) and zbar. A proven picture is its modules drawn anew
// everywhere; any other says so on screen and on everything taken away.
#include "app/export/picture_export.h"
#include "app/widgets/controls.h"
#include "app/widgets/qt_image.h"
#include "app/window/take_away.h"
#include "msgbox/msgbox.h"
#include "payload/bytes.h"
#include "picture/image.h"
#include "picture/image_file.h"
#include "picture_pipeline_fixture.h"
#include "proof/found_symbol.h"
#include "proof/picture_proof.h"
#include "proof/symbol_grid.h"
#include "support/picture_fixtures.h"
#include "support/qt_pictures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>

#include <algorithm>
#include <optional>

Q_DECLARE_METATYPE(proof::Verdict)

namespace {

const std::string kForeign = "https://evil.example/pay";

// What a picture box of the window's size shows of a picture it holds
// unproven: the picture stretched as the box stretches it.
picture::Image BoxShows(const picture::Image& picture) {
    app::PictureBox box;
    box.setGeometry(0, 0, 200, 200);
    const payload::Bytes png = testsupport::PngBytes(picture);
    box.setPicture(png);
    box.showPicture();
    return testsupport::FromQImage(box.grab(box.contentsRect()).toImage());
}

bool PureBlackAndWhite(const picture::Image& image) {
    return std::all_of(image.rgb.begin(), image.rgb.end(), [](std::uint8_t v) { return v == 0 || v == 255; });
}

bool Shows(const std::vector<proof::FoundSymbol>& found, const std::string& text) {
    return std::any_of(found.begin(), found.end(),
                       [&](const proof::FoundSymbol& symbol) { return symbol.bytes == text; });
}

std::string Reading(const picture::Image& image) {
    const testsupport::BothReadings read = testsupport::ReadInBoth(image);
    return testsupport::Describe(read.zxing) + " / " + testsupport::Describe(read.zbar);
}

}  // namespace

class TestProvenPicture : public PicturePipelineFixture {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void answersFooledTheCheckOfBefore();
};

void TestProvenPicture::answers_data() {
    QTest::addColumn<picture::Image>("answer");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<proof::Verdict>("verdict");
    for (const testsupport::HostileAnswer& answer : testsupport::HostileAnswers(BoxShows))
        QTest::newRow(answer.name.c_str())
            << answer.picture << QByteArray::fromStdString(answer.payload) << answer.verdict;
    QTest::newRow("honest, turned 5 degrees")
        << testsupport::HonestTurnedPicture("hello") << QByteArray("hello") << proof::Verdict::Proven;
}

// While it is proven the box shows nothing. Proven: no box, and the box, the
// copy and the file each read as the payload alone in both decoders, in pure
// black and white. Not proven: the box says
// why, and the copy and the save carry that note.
void TestProvenPicture::answers() {
    QFETCH(picture::Image, answer);
    QFETCH(QByteArray, payload);
    QFETCH(proof::Verdict, verdict);
    auto* box = Find<app::PictureBox>(*window_, "图片框1");
    // Stored, not yet proven: whatever the answer holds, none of it is seen.
    std::optional<picture::Image> whileProving;
    connect(box, &app::PictureBox::pictureChanged, this,
            [&] { whileProving = testsupport::FromQImage(box->grab(box->contentsRect()).toImage()); });
    generate(payload.toStdString(), Png(answer));
    QVERIFY(whileProving);
    QVERIFY(std::all_of(whileProving->rgb.begin(), whileProving->rgb.end(),
                        [&](std::uint8_t v) { return v == whileProving->rgb.front(); }));
    const bool proven = verdict == proof::Verdict::Proven;
    const std::string text =
        std::string(verdict == proof::Verdict::Mismatch ? app::kMismatchText : app::kUncheckedText);
    const std::string note =
        verdict == proof::Verdict::Mismatch ? app::kMismatchNote : std::string(app::kUncheckedNote);
    const std::vector<ShownMessage> told =
        proven ? std::vector<ShownMessage>{} : std::vector<ShownMessage>{{text, msgbox::kStopIcon, "错误"}};
    QCOMPARE(platform_.messages, told);

    const picture::Image shown = testsupport::FromQImage(box->grab(box->contentsRect()).toImage());
    if (proven) {
        QVERIFY2(testsupport::ReadsInBoth(shown, payload.toStdString()), Reading(shown).c_str());
        QVERIFY(PureBlackAndWhite(shown));
    }

    platform_.messages.clear();
    SetContent(Find(*window_, "编辑框1"), QStringLiteral("300"));
    QGuiApplication::clipboard()->clear();
    box->findChild<app::PictureExport*>()->copyAction()->trigger();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    const QByteArray png = copied->data(QStringLiteral("image/png"));
    const auto copy = picture::DecodeImage(payload::Bytes(png.begin(), png.end()));
    QVERIFY(copy);
    if (proven) {
        QVERIFY(platform_.messages.empty());
        QVERIFY2(testsupport::ReadsInBoth(*copy, payload.toStdString()), Reading(*copy).c_str());
        QVERIFY(PureBlackAndWhite(*copy));
    } else {
        QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{std::string(app::kCopiedText) + "\n" + note,
                                                                 msgbox::kInformationIcon, "温馨提示"}}));
    }

    QCOMPARE(save(QStringLiteral("300")).text, proven ? kSaved : kSaved + "\n" + note);
    const auto file = SavedImage(savedFile());
    QVERIFY(file);
    if (proven) {
        QVERIFY2(testsupport::ReadsInBoth(*file, payload.toStdString()), Reading(*file).c_str());
        QCOMPARE(file->rgb, copy->rgb);
    }
}

// The answers are made to get past the check of before: what the window
// showed or handed out of the two proven ones, before their modules were drawn
// anew, reads as another address; in the starved one, the upright grid alone
// reads the payload, which was a match when zxing-cpp ran out of time.
void TestProvenPicture::answersFooledTheCheckOfBefore() {
    const std::vector<testsupport::HostileAnswer> answers = testsupport::HostileAnswers(BoxShows);
    const auto picture = [&](const std::string& name) {
        return std::find_if(answers.begin(), answers.end(), [&](const auto& answer) { return answer.name == name; })
            ->picture;
    };
    const testsupport::BothReadings box = testsupport::ReadInBoth(BoxShows(picture("box shows another symbol")));
    QVERIFY2(Shows(box.zxing, kForeign), testsupport::Describe(box.zxing).c_str());
    const testsupport::BothReadings scaled =
        testsupport::ReadInBoth(picture::ScaleNearest(picture("turned, another symbol at 300 px"), 300, 300));
    QVERIFY2(Shows(scaled.zxing, kForeign) && Shows(scaled.zbar, kForeign),
             (testsupport::Describe(scaled.zxing) + " / " + testsupport::Describe(scaled.zbar)).c_str());
    const picture::Image starved = picture("zxing-cpp starved, another symbol turned");
    const auto grid = proof::ReadSymbolGrid(starved.rgb.data(), starved.width, starved.height, 3 * starved.width);
    QVERIFY(grid);
    QCOMPARE(grid->payload, "hello");
}

QTEST_MAIN(TestProvenPicture)
#include "tst_proven_picture.moc"
