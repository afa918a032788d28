#include "app/window/generate_failure.h"

#include "picture/image_file.h"

namespace {

std::string_view FolderReason(qr::FolderCheck check) {
    switch (check) {
    case qr::FolderCheck::Missing: return "无法创建";
    case qr::FolderCheck::NotAFolder: return "不是文件夹";
    case qr::FolderCheck::Link: return "是一个链接";
    case qr::FolderCheck::NotOwned: return "属于另一个账户";
    case qr::FolderCheck::OpenToOthers: return "其他账户也可以访问";
    case qr::FolderCheck::Private: break;
    }
    return "无法使用";
}

std::string AnswerCause(const qr::Bytes& body) {
    if (body.empty()) return "二维码图片服务返回的内容是空的。";
    switch (save::WhyUndecodable(body).value_or(save::DecodeFailure::NotAnImage)) {
    case save::DecodeFailure::TooLarge: return "二维码图片服务返回的图片太大，无法显示。";
    case save::DecodeFailure::Damaged: return "二维码图片服务返回的图片已损坏，无法显示。";
    case save::DecodeFailure::NotAnImage: break;
    }
    return "二维码图片服务返回的不是图片。";
}

std::string ServiceCause(const qr::ServiceReply& reply) {
    const std::string& path = reply.failedPath;
    switch (reply.unavailable) {
    case qr::ServiceFailure::None: break;
    case qr::ServiceFailure::FolderUnusable:
        return "二维码图片服务的私有文件夹不能使用：" + path + "（" + std::string(FolderReason(reply.folderCheck)) +
               "）。";
    case qr::ServiceFailure::ProgramMissing:
        return "二维码生成器安装不完整：找不到二维码图片服务程序 " + path + "，请重新安装。";
    case qr::ServiceFailure::ProgramUnrunnable:
        return "二维码生成器安装不完整：二维码图片服务程序 " + path + " 无法运行，请重新安装。";
    case qr::ServiceFailure::ProgramReplaced: return "二维码生成器已经更新或卸载，请关闭窗口后重新打开。";
    }
    return {};
}

std::string FetchCause(const qr::FetchResult& fetched) {
    switch (fetched.failure) {
    case qr::FetchFailure::None: return AnswerCause(fetched.body);
    case qr::FetchFailure::NotSent: return {};    // a text too long for the request: the first line says it
    case qr::FetchFailure::Abandoned: return {};  // the program is ending: no box is shown
    case qr::FetchFailure::NoHttpClient:
        return "二维码生成器安装不完整：找不到可用的 libcurl 网络库（7.85 或更新的版本），请重新安装。";
    case qr::FetchFailure::Unusable: return "二维码图片服务返回的不是图片。";
    case qr::FetchFailure::CannotConnect:
    case qr::FetchFailure::PeerRefused: return "无法连接二维码图片服务，请稍后再试。";
    case qr::FetchFailure::TimedOut: return "二维码图片服务没有响应，请稍后再试。";
    case qr::FetchFailure::Interrupted: return "与二维码图片服务的连接中断了，请稍后再试。";
    }
    return {};
}

}  // namespace

std::string GenerateFailedMessage(const qr::ServiceReply& reply) {
    std::string message(kGenerateFailedMessage);
    const std::string cause =
        reply.unavailable != qr::ServiceFailure::None ? ServiceCause(reply) : FetchCause(reply.fetched);
    if (!cause.empty()) message.append("\n").append(cause);
    return message;
}
