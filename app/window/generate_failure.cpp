/*
 * Builds the error text shown when a generate ends with no picture. It consists of a fixed first
 * line, then at most one cause line chosen from the reply. A service that could not be reached or
 * run is described first. Otherwise the cause comes from the fetch's failure, and for a fetch that
 * succeeded, from why its bytes are no picture. Cases that need no cause line come back empty and
 * add nothing.
 */
#include "app/window/generate_failure.h"

#include "client/fetch.h"
#include "client/service_folder.h"
#include "payload/bytes.h"
#include "picture/image_file.h"

namespace app {

namespace {

// Private has no reason of its own and falls through to the general 无法使用 wording, as would any
// value the switch does not list.
std::string_view FolderReason(client::FolderCheck check) {
    switch (check) {
    case client::FolderCheck::Missing: return "无法创建";
    case client::FolderCheck::NotAFolder: return "不是文件夹";
    case client::FolderCheck::Link: return "是一个链接";
    case client::FolderCheck::NotOwned: return "属于另一个账户";
    case client::FolderCheck::OpenToOthers: return "其他账户也可以访问";
    case client::FolderCheck::Private: break;
    }
    return "无法使用";
}

std::string AnswerCause(const payload::Bytes& body) {
    if (body.empty()) return "二维码图片服务返回的内容是空的。";
    // An empty result from WhyUndecodable is treated as NotAnImage, so it gets the not-a-picture
    // line.
    switch (picture::WhyUndecodable(body).value_or(picture::DecodeFailure::NotAnImage)) {
    case picture::DecodeFailure::TooLarge: return "二维码图片服务返回的图片太大，无法显示。";
    case picture::DecodeFailure::Damaged: return "二维码图片服务返回的图片已损坏，无法显示。";
    case picture::DecodeFailure::NotAnImage: break;
    }
    return "二维码图片服务返回的不是图片。";
}

std::string ServiceCause(const client::ServiceReply& reply) {
    const std::string& path = reply.failedPath;
    switch (reply.unavailable) {
    case client::ServiceFailure::None: break;
    case client::ServiceFailure::FolderUnusable:
        return "二维码图片服务的私有文件夹不能使用：" + path + "（" + std::string(FolderReason(reply.folderCheck)) +
               "）。";
    case client::ServiceFailure::ProgramMissing:
        return "二维码生成器安装不完整：找不到二维码图片服务程序 " + path + "，请重新安装。";
    case client::ServiceFailure::ProgramUnrunnable:
        return "二维码生成器安装不完整：二维码图片服务程序 " + path + " 无法运行，请重新安装。";
    case client::ServiceFailure::ProgramReplaced: return "二维码生成器已经更新或卸载，请关闭窗口后重新打开。";
    }
    // Reached only for None, which the caller never passes here; the empty text then adds no line.
    return {};
}

std::string FetchCause(const client::FetchResult& fetched) {
    switch (fetched.failure) {
    case client::FetchFailure::None: return AnswerCause(fetched.body);
    case client::FetchFailure::NotSent: return {};    // a text too long for the request: the first line says it
    case client::FetchFailure::Abandoned: return {};  // the program is ending: no box is shown
    case client::FetchFailure::NoHttpClient:
        return "二维码生成器安装不完整：找不到可用的 libcurl 网络库（7.85 或更新的版本），请重新安装。";
    case client::FetchFailure::Unusable: return "二维码图片服务返回的不是图片。";
    case client::FetchFailure::OutOfMemory: return std::string(kGenerateOutOfMemoryText);
    case client::FetchFailure::CannotConnect:
    case client::FetchFailure::PeerRefused: return "无法连接二维码图片服务，请稍后再试。";
    case client::FetchFailure::TimedOut: return "二维码图片服务没有响应，请稍后再试。";
    case client::FetchFailure::Interrupted: return "与二维码图片服务的连接中断了，请稍后再试。";
    }
    return {};
}

}  // namespace

// When the service itself was unavailable, the fetch result is not looked at.
std::string GenerateFailedMessage(const client::ServiceReply& reply) {
    std::string message(kGenerateFailedMessage);
    const std::string cause =
        reply.unavailable != client::ServiceFailure::None ? ServiceCause(reply) : FetchCause(reply.fetched);
    // An empty cause leaves the first line alone with no trailing newline. For example, NotSent
    // gives just 生成二维码失败！建议减少字数试试！.
    if (!cause.empty()) message.append("\n").append(cause);
    return message;
}

}  // namespace app
