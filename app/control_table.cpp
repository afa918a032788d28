/*
 * A fixed table of every control in the main window's client area, one row each: object name,
 * kind, the name of its container (empty for the client area itself), x, y, width and height
 * within that container, and a caption, initial text or page title. NameBoxesForScreenReaders
 * walks these rows in order and looks each control up by its name. So a row's position matters: a
 * tab page row comes before its page's controls, and a label row sits directly before the edit it
 * names.
 */
#include "app/control_table.h"

#include "app/control_names.h"

namespace {

using K = ControlKind;

// An edit directly after a Label, RedLabel or CondensedLabel row takes that label's caption, minus
// colons, as its screen-reader name. For example, the "联系地址：" row gives kCardAddress the name
// "联系地址". A MultiLineEdit is named after its page's title plus "内容" instead, even when a label
// precedes it, as kSmsContent does. Tab page rows carry zero geometry, since
// TabControl::resizeEvent sizes its pages. The picture sits at 8,16 in its 216-wide group: 8 + 200
// + 8 = 216.
constexpr ControlRow kControls[] = {
    {control::kPictureGroup, K::GroupBox, "", 0, 0, 216, 224, "生成的二维码"},
    {control::kPicture, K::PictureBox, control::kPictureGroup, 8, 16, 200, 200, ""},

    {control::kPages, K::TabControl, "", 216, 7, 384, 216, ""},

    {control::kTextPage, K::TabPage, control::kPages, 0, 0, 0, 0, "文本"},
    {control::kText, K::MultiLineEdit, control::kTextPage, 8, 9, 368, 144,
     "文本长度限制600，建议在300以内，这样低配机也能扫描！"},
    {control::kTextCounter, K::Label, control::kTextPage, 9, 153, 344, 24, "文本长度：0/600"},
    {control::kGenerateText, K::PushButton, control::kTextPage, 304, 157, 72, 32, "生成二维码"},

    {control::kCardPage, K::TabPage, control::kPages, 0, 0, 0, 0, "名片"},
    {"标签2", K::Label, control::kCardPage, 16, 9, 80, 24, "姓名："},
    {control::kCardName, K::LineEdit, control::kCardPage, 48, 9, 128, 24, ""},
    {"标签3", K::Label, control::kCardPage, 16, 33, 80, 24, "手机："},
    {control::kCardMobile, K::LineEdit, control::kCardPage, 48, 33, 128, 24, ""},
    {"标签4", K::CondensedLabel, control::kCardPage, 28, 57, 80, 24, "QQ："},
    {control::kCardQq, K::LineEdit, control::kCardPage, 48, 57, 128, 24, ""},
    {"标签5", K::Label, control::kCardPage, 16, 81, 80, 24, "微信："},
    {control::kCardWechat, K::LineEdit, control::kCardPage, 48, 80, 128, 24, ""},
    {"标签6", K::Label, control::kCardPage, 16, 105, 80, 24, "邮箱："},
    {control::kCardEmail, K::LineEdit, control::kCardPage, 48, 105, 128, 24, ""},
    {"标签7", K::Label, control::kCardPage, 16, 129, 80, 24, "职位："},
    {control::kCardJobTitle, K::LineEdit, control::kCardPage, 48, 128, 128, 24, ""},
    {"标签8", K::Label, control::kCardPage, 16, 153, 80, 24, "单位："},
    {control::kCardEmployer, K::LineEdit, control::kCardPage, 48, 153, 128, 24, ""},
    {"标签9", K::Label, control::kCardPage, 176, 9, 80, 24, "联系地址："},
    {control::kCardAddress, K::LineEdit, control::kCardPage, 232, 9, 144, 24, ""},
    {"标签10", K::Label, control::kCardPage, 200, 33, 80, 24, "网址："},
    {control::kCardWebsite, K::LineEdit, control::kCardPage, 232, 32, 144, 24, ""},
    {"标签11", K::RedLabel, control::kCardPage, 176, 153, 200, 24, "如果没有的话请填“无”"},
    {control::kGenerateCard, K::PushButton, control::kCardPage, 312, 153, 64, 32, "生成二维码"},

    {control::kUrlPage, K::TabPage, control::kPages, 0, 0, 0, 0, "网址"},
    {"标签12", K::Label, control::kUrlPage, 8, 9, 80, 24, "请输入网址："},
    {control::kUrl, K::LineEdit, control::kUrlPage, 80, 9, 296, 24, "https://www.example.com/"},
    {control::kGenerateUrl, K::PushButton, control::kUrlPage, 296, 157, 80, 32, "生成二维码"},

    {control::kSmsPage, K::TabPage, control::kPages, 0, 0, 0, 0, "短信"},
    {"标签13", K::Label, control::kSmsPage, 8, 1, 88, 24, "请输入短信内容："},
    {control::kSmsContent, K::MultiLineEdit, control::kSmsPage, 8, 25, 368, 128, ""},
    {"标签14", K::Label, control::kSmsPage, 8, 153, 96, 24, "电话号码： +86"},
    {control::kSmsNumber, K::LineEdit, control::kSmsPage, 96, 153, 144, 24, ""},
    {control::kGenerateSms, K::PushButton, control::kSmsPage, 296, 153, 80, 32, "生成二维码"},

    {control::kWifiPage, K::TabPage, control::kPages, 0, 0, 0, 0, "wifi"},
    {"标签15", K::Label, control::kWifiPage, 8, 9, 80, 24, "网络名称："},
    {control::kWifiName, K::LineEdit, control::kWifiPage, 64, 9, 312, 24, ""},
    {"标签16", K::Label, control::kWifiPage, 32, 33, 80, 24, "密码："},
    {control::kWifiPassword, K::LineEdit, control::kWifiPage, 64, 33, 312, 24, "如果没有密码请输入“无”"},
    {control::kGenerateWifi, K::PushButton, control::kWifiPage, 304, 157, 72, 32, "生成二维码"},

    {control::kSaveGroup, K::GroupBox, "", 0, 224, 304, 100, "保存设置"},
    {"标签17", K::Label, control::kSaveGroup, 8, 16, 80, 24, "图片宽："},
    {control::kWidth, K::LineEdit, control::kSaveGroup, 56, 16, 96, 24, "300"},
    {"标签18", K::Label, control::kSaveGroup, 152, 16, 80, 24, "图片高："},
    {control::kHeight, K::ReadOnlyLineEdit, control::kSaveGroup, 200, 16, 96, 24, "300"},
    {"标签19", K::Label, control::kSaveGroup, 8, 40, 80, 24, "格式："},
    {control::kJpg, K::RadioBox, control::kSaveGroup, 40, 40, 80, 24, "jpg"},
    {control::kPng, K::RadioBox, control::kSaveGroup, 88, 40, 80, 24, "png"},
    {control::kBmp, K::RadioBox, control::kSaveGroup, 136, 40, 80, 24, "bmp"},
    {"标签20", K::Label, control::kSaveGroup, 8, 64, 80, 24, "保存目录："},
    {control::kFolder, K::ReadOnlyLineEdit, control::kSaveGroup, 64, 64, 120, 24, ""},
    {control::kChooseFolder, K::PushButton, control::kSaveGroup, 184, 64, 48, 24, "选择"},
    {control::kSave, K::PushButton, control::kSaveGroup, 240, 64, 48, 24, "保存"},

    {"分组框3", K::GroupBox, "", 304, 224, 296, 100, "这里随便加点什么"},
};

}  // namespace

// The rows live in a constexpr array with static storage, so the returned span stays valid for the
// whole program. Its length comes from the array, so added rows need no count kept elsewhere.
std::span<const ControlRow> ControlTable() {
    return kControls;
}
