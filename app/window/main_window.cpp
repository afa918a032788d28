#include "app/window/main_window.h"

#include "app/desktop/classic_look.h"
#include "app/desktop/fixed_window_state.h"
#include "app/desktop/layout_font.h"
#include "app/export/picture_export.h"
#include "app/widgets/controls.h"
#include "app/widgets/edit_box_text.h"
#include "app/widgets/focus_order.h"
#include "app/widgets/qt_image.h"
#include "app/window/accessibility.h"
#include "app/window/busy_while_fetching.h"
#include "app/window/control_factory.h"
#include "app/window/control_table.h"
#include "app/window/generate_failure.h"
#include "app/window/length_counter.h"
#include "app/window/program_end.h"
#include "app/window/shown_proof.h"
#include "app/window/take_away.h"
#include "msgbox/msgbox.h"
#include "picture/module_layout.h"
#include "save/save_procedure.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <new>
#include <variant>

namespace app {

namespace {

const QKeySequence kCopyPictureKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_C);

}  // namespace

MainWindow::MainWindow(Platform& platform, client::ServiceRoute service)
    : platform_(platform), service_(std::move(service)) {
    InstallAccessibleInterfaces();
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(QStringLiteral("二维码生成器ByVelkrand"));
    QWidget& clientArea = MakeFixedFrame(*this);
    // The colours and pixel positions were drawn for a light desktop and a
    // 12-pixel font: a dark theme's colours or a larger desktop font would
    // leave black captions on dark faces and cut captions.
    setPalette(ClassicPalette());
    setFont(LayoutFont(QApplication::font()));
    FillWith(*this, kWindowBackground);

    BuildControls(ControlTable(), clientArea);
    NameBoxesForScreenReaders(ControlTable(), clientArea);
    controls_ = ResolveWindowControls(*this);
    controls_.pages->setCurrentIndex(0);
    wireEvents();
    // Last: wiring makes menus, which take the style only from here.
    PaintWithPalette(*this);
    // The window's created event: the caption only, the colour stays black.
    UpdateLengthCounter();
}

void MainWindow::wireEvents() {
    connect(controls_.text, &QPlainTextEdit::textChanged, this, &MainWindow::onTextEdited);
    connect(controls_.generateText, &QPushButton::clicked, this, &MainWindow::GenerateTextQr);
    connect(controls_.generateCard, &QPushButton::clicked, this, &MainWindow::GenerateCardQr);
    connect(controls_.generateUrl, &QPushButton::clicked, this, &MainWindow::GenerateUrlQr);
    connect(controls_.generateSms, &QPushButton::clicked, this, &MainWindow::GenerateSmsQr);
    connect(controls_.generateWifi, &QPushButton::clicked, this, &MainWindow::GenerateWifiQr);
    // The specified sentences stay the click's; the codes a phone acts on
    // are a second action in the button's menu.
    connect(controls_.generateCard->addMenuEntry(QStringLiteral("生成通讯录二维码")), &QAction::triggered, this,
            &MainWindow::GenerateContactQr);
    controls_.generateCard->setToolTip(
        QStringLiteral("右键单击（或按菜单键、Shift+F10）可生成手机扫描后能直接存为联系人的通讯录二维码。"));
    connect(controls_.generateWifi->addMenuEntry(QStringLiteral("生成连网二维码")), &QAction::triggered, this,
            &MainWindow::GenerateWifiJoinQr);
    controls_.generateWifi->setToolTip(
        QStringLiteral("右键单击（或按菜单键、Shift+F10）可生成手机扫描后能直接连上这个网络的二维码。"));
    for (const auto& choice : {std::pair{controls_.jpg, "jpg"}, {controls_.png, "png"}, {controls_.bmp, "bmp"}}) {
        RadioBox* radio = choice.first;
        connect(radio, &QAbstractButton::clicked, this,
                [this, radio, format = std::string(choice.second)] { SelectSaveFormat(*radio, format); });
    }
    connect(controls_.chooseFolder, &QPushButton::clicked, this, &MainWindow::ChooseSaveFolder);
    connect(controls_.width, &QLineEdit::textChanged, this, &MainWindow::MirrorPictureSize);
    connect(controls_.save, &QPushButton::clicked, this, &MainWindow::SaveQrImage);
    // Copy and drag out the picture as a save at the size boxes' size would write it.
    auto* exporter = new PictureExport(controls_.picture, platform_, [this] {
        return ImageToTakeAway(controls_.picture->picture(), EditBoxText(controls_.width),
                               EditBoxText(controls_.height), shownProof_);
    });
    // The picture box is no focus stop: its copy is reached from every
    // control by a key, and by screen readers as the box's own action.
    QAction* copy = exporter->copyAction();
    copy->setShortcut(kCopyPictureKeys);
    copy->setShortcutContext(Qt::WindowShortcut);
    controls_.picture->addAction(copy);
    // Page keys work from every control, also those that take Ctrl+Tab
    // themselves.
    new PageKeys(*this, *controls_.pages);
}

// Qt strips Tab focus from all but one radio box of a group; here every
// radio box is a focus stop of its own, like every edit box and button.
bool MainWindow::focusNextPrevChild(bool next) {
    return FocusNextStop(*this, next);
}

std::size_t MainWindow::UpdateLengthCounter() {
    const std::size_t bytes = CountGb18030Bytes(EditBoxText(controls_.text));
    controls_.textCounter->setText(QString::fromStdString(LengthCounterCaption(bytes)));
    // Screen readers announce the count with the box it counts.
    controls_.text->setAccessibleDescription(controls_.textCounter->text());
    return bytes;
}

void MainWindow::onTextEdited() {
    switch (CounterColourFor(UpdateLengthCounter())) {
    case CounterColour::Red: SetTextColour(*controls_.textCounter, kWarningRed); break;
    case CounterColour::Black: SetTextColour(*controls_.textCounter, Qt::black); break;
    case CounterColour::Unchanged: break;
    }
}

void MainWindow::generate(const std::function<payload::PageOutcome()>& page) {
    try {
        const payload::PageOutcome outcome = page();
        if (const auto* refusal = std::get_if<payload::FieldRefusal>(&outcome)) {
            platform_.messageBox(refusal->message, msgbox::kStopIcon, refusal->title);
            return;
        }
        ShowQrImage(std::get<payload::PagePlan>(outcome));
    } catch (const std::bad_alloc&) {
        // Whatever the box held may no longer match its proof.
        controls_.picture->setPicture({});
        shownProof_ = {};
        platform_.messageBox(GenerateFailedMessage({{{}, client::FetchFailure::OutOfMemory}}), msgbox::kStopIcon,
                             std::string(msgbox::kErrorTitle));
    }
}

void MainWindow::GenerateTextQr() {
    generate([&] { return payload::PlanTextQr(EditBoxText(controls_.text)); });
}

payload::CardFields MainWindow::cardFields() const {
    return {
        .name = EditBoxText(controls_.cardName),
        .mobile = EditBoxText(controls_.cardMobile),
        .qq = EditBoxText(controls_.cardQq),
        .wechat = EditBoxText(controls_.cardWechat),
        .email = EditBoxText(controls_.cardEmail),
        .jobTitle = EditBoxText(controls_.cardJobTitle),
        .employer = EditBoxText(controls_.cardEmployer),
        .address = EditBoxText(controls_.cardAddress),
        .website = EditBoxText(controls_.cardWebsite),
    };
}

void MainWindow::GenerateCardQr() {
    generate([&] { return payload::PlanCardQr(cardFields()); });
}

void MainWindow::GenerateUrlQr() {
    generate([&] { return payload::PlanUrlQr(EditBoxText(controls_.url)); });
}

void MainWindow::GenerateSmsQr() {
    generate([&] { return payload::PlanSmsQr(EditBoxText(controls_.smsNumber), EditBoxText(controls_.smsContent)); });
}

void MainWindow::GenerateWifiQr() {
    generate([&] { return payload::PlanWifiQr(EditBoxText(controls_.wifiName), EditBoxText(controls_.wifiPassword)); });
}

void MainWindow::GenerateContactQr() {
    generate([&] { return payload::PlanContactQr(cardFields()); });
}

void MainWindow::GenerateWifiJoinQr() {
    generate(
        [&] { return payload::PlanWifiJoinQr(EditBoxText(controls_.wifiName), EditBoxText(controls_.wifiPassword)); });
}

void MainWindow::ShowQrImage(const payload::PagePlan& plan) {
    client::ServiceReply reply;
    {
        // The fetch and the proof run on this thread: the window repaints
        // meanwhile, and takes no input.
        BusyWhileFetching busy;
        const auto keepWaiting = [&busy] { return busy.keepWaiting(); };
        reply = client::FetchFromService(service_, payload::RequestUrl(plan, service_.baseAddress), keepWaiting);
        // The program is ending: nothing more to show or say.
        if (reply.fetched.failure == client::FetchFailure::Abandoned) return;
        // A copy: the failure message names what is wrong with the bytes.
        // The box shows nothing of it while it is being proven.
        controls_.picture->setPicture(reply.fetched.body);
        shownProof_ = ProveShownPicture(controls_.picture->shownImage(), payload::SymbolText(plan), keepWaiting);
        if (EndRequested()) return;
        if (shownProof_.matches())
            showProvenModules();
        else
            controls_.picture->showPicture();
    }
    // An error page stays stored as the picture but shows nothing, so the
    // user hears of it just as of an empty answer.
    if (controls_.picture->shownImage().isNull())
        platform_.messageBox(GenerateFailedMessage(reply), msgbox::kStopIcon, std::string(msgbox::kErrorTitle));
    // The service is trusted no further than its picture is proven.
    else if (!shownProof_.matches())
        platform_.messageBox(std::string(UnprovenText(shownProof_)), msgbox::kStopIcon,
                             std::string(msgbox::kErrorTitle));
}

// On the screen's own pixels, so that every module is whole there too.
void MainWindow::showProvenModules() {
    if (!shownProof_.matrix) return;
    PictureBox& box = *controls_.picture;
    const qreal scale = box.devicePixelRatioF();
    const QSize pixels = box.contentsRect().size() * scale;
    // Without memory for it the drawing is null, and the box shows nothing
    // rather than the service's pixels.
    QImage drawing = ToQImage(picture::DrawModuleMatrix(*shownProof_.matrix, pixels.width(), pixels.height()));
    drawing.setDevicePixelRatio(scale);
    box.showDrawing(std::move(drawing));
}

void MainWindow::SelectSaveFormat(const QAbstractButton& clicked, const std::string& format) {
    if (clicked.isChecked()) saveFormat_ = format;
}

void MainWindow::ChooseSaveFolder() {
    saveFolder_ = platform_.pickFolder("选择文件夹：");
    controls_.folder->setText(QFile::decodeName(QByteArray::fromStdString(saveFolder_)));
}

void MainWindow::MirrorPictureSize() {
    controls_.height->setText(controls_.width->text());
}

void MainWindow::SaveQrImage() {
    save::SaveMessage message;
    try {
        message = SavePictureWithNotes(
            {
                .picture = controls_.picture->picture(),
                .widthText = EditBoxText(controls_.width),
                .heightText = EditBoxText(controls_.height),
                .folder = saveFolder_,
                .format = saveFormat_,
            },
            shownProof_, [this] { return platform_.now(); });
    } catch (const std::bad_alloc&) {
        // Only copying the picture into the request gets here: nothing was saved.
        message = {std::string(save::kOutOfMemoryText), msgbox::kStopIcon, std::string(msgbox::kErrorTitle)};
    }
    platform_.messageBox(message.text, message.flags, message.title);
}

}  // namespace app
