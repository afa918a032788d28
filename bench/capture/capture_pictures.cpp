// The pictures this program hands out, for the capture benchmark
// (run_capture.sh): for each of four payloads (a short web address, a contact
// card, 300 and 672 bytes of text) the service's 300 x 300 answer to the
// window's own request, checked as the window checks it and laid out at each
// side as a copy, a drag or a save takes it away.
//
//   capture_pictures FOLDER SIDE...
//
// Writes FOLDER/<payload>.bin (the exact bytes the code must read back as)
// and FOLDER/ours-<payload>-<side>.png for every side (1-4096); prints one
// line "<payload> <side> <note>" for every note the user would be given.
// Exit status 1, with a line on stderr, when a picture cannot be made.
#include "app/export/picture_export.h"
#include "app/widgets/qt_image.h"
#include "app/window/shown_proof.h"
#include "app/window/take_away.h"
#include "payload/bytes.h"
#include "payload/pages.h"
#include "payload/request.h"
#include "picture/image.h"
#include "picture/image_file.h"
#include "proof/picture_proof.h"
#include "service/core/qr_service.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

// Any base does: the request target after it is what the service reads.
constexpr std::string_view kServiceBase = "http://127.0.0.1:8731";

struct Payload {
    std::string name;
    payload::PagePlan plan;
};

payload::PagePlan PlanOrThrow(const payload::PageOutcome& outcome) {
    if (const auto* refusal = std::get_if<payload::FieldRefusal>(&outcome)) throw std::runtime_error(refusal->message);
    return std::get<payload::PagePlan>(outcome);
}

std::vector<Payload> Payloads() {
    // 300 UTF-8 bytes, Chinese and ASCII mixed as a notice would be.
    const std::string notice =
        "会议通知：5月20日（周一）15:00在5号楼1203室召开季度总结会，请各部门负责人准时参加，带上笔记本电脑。"
        "Agenda: Q1 review, budget 2024, hiring plan. 联系人：张三 13800138000，邮箱 zhangsan@example.com。"
        "会后聚餐。请提前10分钟到场，谢谢!!!";
    // The longest text the tests use: 224 three-byte characters.
    std::string chinese672;
    for (int i = 0; i < 224; ++i)
        chinese672 += "码";
    const payload::CardFields card{"张伟",
                                   "13912345678",
                                   "123456789",
                                   "zhangwei_88",
                                   "zhangwei@example.com",
                                   "销售经理",
                                   "北京星辰科技有限公司",
                                   "北京市海淀区中关村大街1号",
                                   "http://www.example.com"};
    return {{"url", PlanOrThrow(payload::PlanUrlQr("http://example.com/a"))},
            {"card", PlanOrThrow(payload::PlanContactQr(card))},
            {"text300", PlanOrThrow(payload::PlanTextQr(notice))},
            {"text672", PlanOrThrow(payload::PlanTextQr(chinese672))}};
}

// The service's answer to the window's request for `plan`: the PNG's bytes.
payload::Bytes ServiceAnswer(const payload::PagePlan& plan) {
    const std::string target = payload::RequestUrl(plan, kServiceBase).substr(kServiceBase.size());
    // The window's request carries a Host field and little more.
    const service::Answer answer = service::AnswerRequest("GET", target, 64);
    if (answer.status != 200) throw std::runtime_error("the service refuses " + target);
    return answer.body;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

void WritePictures(const std::string& folder, const Payload& payload, const std::vector<std::string>& sides) {
    const std::string text = payload::SymbolText(payload.plan);
    if (payload.name == "text300" && text.size() != 300) throw std::runtime_error("the notice is not 300 bytes");
    WriteFile(folder + "/" + payload.name + ".bin", text);
    const payload::Bytes shown = ServiceAnswer(payload.plan);
    const std::optional<picture::Image> decoded = picture::DecodeImage(shown);
    if (!decoded) throw std::runtime_error("the service's picture does not decode");
    const proof::PictureProof proof = app::ProveShownPicture(app::ToQImage(*decoded), text);
    if (!proof.matches()) throw std::runtime_error(payload.name + ": the service's picture does not read back");
    for (const std::string& side : sides) {
        const app::TakenImage taken = app::ImageToTakeAway(shown, side, side, proof);
        const auto* image = std::get_if<picture::Image>(&taken.image);
        if (!image) throw std::runtime_error(payload.name + " at " + side + ": no picture");
        const std::optional<payload::Bytes> png = picture::EncodeImage(*image, picture::ImageFormat::Png);
        if (!png) throw std::runtime_error(payload.name + " at " + side + ": no PNG");
        WriteFile(folder + "/ours-" + payload.name + "-" + side + ".png", std::string(png->begin(), png->end()));
        for (const std::string& note : taken.notes)
            std::printf("%s\t%s\t%s\n", payload.name.c_str(), side.c_str(), note.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: capture_pictures FOLDER SIDE...\n");
        return 1;
    }
    const std::vector<std::string> sides(argv + 2, argv + argc);
    try {
        for (const Payload& payload : Payloads())
            WritePictures(argv[1], payload, sides);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "capture_pictures: %s\n", failure.what());
        return 1;
    }
    return 0;
}
