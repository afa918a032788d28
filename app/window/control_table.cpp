/*
 * Declares the main window's controls as one constant table. Each row gives a control's name,
 * kind, container, pixel rectangle inside that container, and initial text, and ControlTable hands
 * the table out as a span. Each container's row precedes the rows it holds, and the pages follow
 * their tab control. Each edit box's label sits directly before it, which is what lets
 * screen-reader naming take a box's name from the previous row.
 */
#include "app/window/control_table.h"

#include "app/window/control_names.h"
#include "payload/pages.h"

namespace app {

namespace {

using K = ControlKind;
using namespace control;

// The outer pieces tile a 600-pixel-wide client area. The picture group spans 0 to 216 and the tab
// control spans 216 to 216+384=600. Below them, the save group spans 0 to 304 and the spare group
// spans 304 to 304+296=600, both starting at y 224, the picture group's height. The 200×200
// picture sits at (8,16) in its 216×224 group, leaving 8 pixels right and below. Labels are often
// wider than the gap before their box: 姓名： runs from 16 to 96 while its box starts at 48, and the
// box, built later, lies on top.
constexpr ControlRow kControls[] = {
    // The picture, left of the pages.
    {kPictureGroup, K::GroupBox, kClientArea, 0, 0, 216, 224, "生成的二维码"},
    {kPicture, K::PictureBox, kPictureGroup, 8, 16, 200, 200, ""},

    // The tab control and its five pages.
    {kPages, K::TabControl, kClientArea, 216, 7, 384, 216, ""},

    {kTextPage, K::TabPage, kPages, 0, 0, 0, 0, "文本"},
    {kText, K::MultiLineEdit, kTextPage, 8, 9, 368, 144, "文本长度限制600，建议在300以内，这样低配机也能扫描！"},
    {kTextCounter, K::Label, kTextPage, 9, 153, 344, 24, "文本长度：0/600"},
    {kGenerateText, K::PushButton, kTextPage, 304, 157, 72, 32, "生成二维码"},

    {kCardPage, K::TabPage, kPages, 0, 0, 0, 0, "名片"},
    {kCardNameLabel, K::Label, kCardPage, 16, 9, 80, 24, "姓名："},
    {kCardName, K::LineEdit, kCardPage, 48, 9, 128, 24, ""},
    {kCardMobileLabel, K::Label, kCardPage, 16, 33, 80, 24, "手机："},
    {kCardMobile, K::LineEdit, kCardPage, 48, 33, 128, 24, ""},
    {kCardQqLabel, K::CondensedLabel, kCardPage, 28, 57, 80, 24, "QQ："},
    {kCardQq, K::LineEdit, kCardPage, 48, 57, 128, 24, ""},
    {kCardWechatLabel, K::Label, kCardPage, 16, 81, 80, 24, "微信："},
    {kCardWechat, K::LineEdit, kCardPage, 48, 80, 128, 24, ""},
    {kCardEmailLabel, K::Label, kCardPage, 16, 105, 80, 24, "邮箱："},
    {kCardEmail, K::LineEdit, kCardPage, 48, 105, 128, 24, ""},
    {kCardJobTitleLabel, K::Label, kCardPage, 16, 129, 80, 24, "职位："},
    {kCardJobTitle, K::LineEdit, kCardPage, 48, 128, 128, 24, ""},
    {kCardEmployerLabel, K::Label, kCardPage, 16, 153, 80, 24, "单位："},
    {kCardEmployer, K::LineEdit, kCardPage, 48, 153, 128, 24, ""},
    {kCardAddressLabel, K::Label, kCardPage, 176, 9, 80, 24, "联系地址："},
    {kCardAddress, K::LineEdit, kCardPage, 232, 9, 144, 24, ""},
    {kCardWebsiteLabel, K::Label, kCardPage, 200, 33, 80, 24, "网址："},
    {kCardWebsite, K::LineEdit, kCardPage, 232, 32, 144, 24, ""},
    {kCardHint, K::RedLabel, kCardPage, 176, 153, 200, 24, "如果没有的话请填“无”"},
    {kGenerateCard, K::MenuButton, kCardPage, 312, 153, 64, 32, "生成二维码"},

    {kUrlPage, K::TabPage, kPages, 0, 0, 0, 0, "网址"},
    {kUrlLabel, K::Label, kUrlPage, 8, 9, 80, 24, "请输入网址："},
    {kUrl, K::LineEdit, kUrlPage, 80, 9, 296, 24, "https://www.example.com/"},
    {kGenerateUrl, K::PushButton, kUrlPage, 296, 157, 80, 32, "生成二维码"},

    {kSmsPage, K::TabPage, kPages, 0, 0, 0, 0, "短信"},
    {kSmsContentLabel, K::Label, kSmsPage, 8, 1, 88, 24, "请输入短信内容："},
    {kSmsContent, K::MultiLineEdit, kSmsPage, 8, 25, 368, 128, ""},
    {kSmsNumberLabel, K::Label, kSmsPage, 8, 153, 96, 24, "电话号码： +86"},
    {kSmsNumber, K::LineEdit, kSmsPage, 96, 153, 144, 24, ""},
    {kGenerateSms, K::PushButton, kSmsPage, 296, 153, 80, 32, "生成二维码"},

    {kWifiPage, K::TabPage, kPages, 0, 0, 0, 0, "wifi"},
    {kWifiNameLabel, K::Label, kWifiPage, 8, 9, 80, 24, "网络名称："},
    {kWifiName, K::LineEdit, kWifiPage, 64, 9, 312, 24, ""},
    {kWifiPasswordLabel, K::Label, kWifiPage, 32, 33, 80, 24, "密码："},
    {kWifiPassword, K::LineEdit, kWifiPage, 64, 33, 312, 24, payload::kWifiPasswordHint},
    {kGenerateWifi, K::MenuButton, kWifiPage, 304, 157, 72, 32, "生成二维码"},

    // The save settings, under the picture.
    {kSaveGroup, K::GroupBox, kClientArea, 0, 224, 304, 100, "保存设置"},
    {kWidthLabel, K::Label, kSaveGroup, 8, 16, 80, 24, "图片宽："},
    {kWidth, K::LineEdit, kSaveGroup, 56, 16, 96, 24, "300"},
    {kHeightLabel, K::Label, kSaveGroup, 152, 16, 80, 24, "图片高："},
    {kHeight, K::ReadOnlyLineEdit, kSaveGroup, 200, 16, 96, 24, "300"},
    {kFormatLabel, K::Label, kSaveGroup, 8, 40, 80, 24, "格式："},
    {kJpg, K::RadioBox, kSaveGroup, 40, 40, 80, 24, "jpg"},
    {kPng, K::RadioBox, kSaveGroup, 88, 40, 80, 24, "png"},
    {kBmp, K::RadioBox, kSaveGroup, 136, 40, 80, 24, "bmp"},
    {kFolderLabel, K::Label, kSaveGroup, 8, 64, 80, 24, "保存目录："},
    {kFolder, K::ReadOnlyLineEdit, kSaveGroup, 64, 64, 120, 24, ""},
    {kChooseFolder, K::PushButton, kSaveGroup, 184, 64, 48, 24, "选择"},
    {kSave, K::PushButton, kSaveGroup, 240, 64, 48, 24, "保存"},

    // Right of the save settings, empty.
    {kSpareGroup, K::GroupBox, kClientArea, 304, 224, 296, 100, "这里随便加点什么"},
};

}  // namespace

// A span over a namespace-scope constant array, so it stays valid for the whole program and
// copying it is cheap.
std::span<const ControlRow> ControlTable() {
    return kControls;
}

}  // namespace app
