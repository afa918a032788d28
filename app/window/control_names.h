// The objectName of every control, one constant each, for the control table,
// the window's lookups and the tests: a misspelt name fails to compile.
// Grouped as the window shows them; labels are named after the box they
// stand in front of.
#pragma once

namespace app::control {

// The picture and its group; the group box that holds nothing.
inline constexpr char kPictureGroup[] = "分组框1";
inline constexpr char kPicture[] = "图片框1";
inline constexpr char kSpareGroup[] = "分组框3";

// The tab control and its pages.
inline constexpr char kPages[] = "选择夹1";
inline constexpr char kTextPage[] = "选择夹1_文本";
inline constexpr char kCardPage[] = "选择夹1_名片";
inline constexpr char kUrlPage[] = "选择夹1_网址";
inline constexpr char kSmsPage[] = "选择夹1_短信";
inline constexpr char kWifiPage[] = "选择夹1_wifi";

// The text page.
inline constexpr char kText[] = "编辑框_文本";
inline constexpr char kTextCounter[] = "标签1";  // the length counter
inline constexpr char kGenerateText[] = "按钮1";

// The card page, in the order of its boxes.
inline constexpr char kCardNameLabel[] = "标签2";
inline constexpr char kCardName[] = "编辑框_姓名";
inline constexpr char kCardMobileLabel[] = "标签3";
inline constexpr char kCardMobile[] = "编辑框_手机";
inline constexpr char kCardQqLabel[] = "标签4";
inline constexpr char kCardQq[] = "编辑框_QQ";
inline constexpr char kCardWechatLabel[] = "标签5";
inline constexpr char kCardWechat[] = "编辑框_微信";
inline constexpr char kCardEmailLabel[] = "标签6";
inline constexpr char kCardEmail[] = "编辑框_邮箱";
inline constexpr char kCardJobTitleLabel[] = "标签7";
inline constexpr char kCardJobTitle[] = "编辑框_职位";
inline constexpr char kCardEmployerLabel[] = "标签8";
inline constexpr char kCardEmployer[] = "编辑框_单位";
inline constexpr char kCardAddressLabel[] = "标签9";
inline constexpr char kCardAddress[] = "编辑框_联系地址";
inline constexpr char kCardWebsiteLabel[] = "标签10";
inline constexpr char kCardWebsite[] = "编辑框_网址";
inline constexpr char kCardHint[] = "标签11";  // the red "如果没有的话请填“无”"
inline constexpr char kGenerateCard[] = "按钮2";

// The web-address page.
inline constexpr char kUrlLabel[] = "标签12";
inline constexpr char kUrl[] = "编辑框_网址_";
inline constexpr char kGenerateUrl[] = "按钮3";

// The text-message page.
inline constexpr char kSmsContentLabel[] = "标签13";
inline constexpr char kSmsContent[] = "编辑框_短信内容";
inline constexpr char kSmsNumberLabel[] = "标签14";
inline constexpr char kSmsNumber[] = "编辑框_电话号码";
inline constexpr char kGenerateSms[] = "按钮4";

// The Wi-Fi page.
inline constexpr char kWifiNameLabel[] = "标签15";
inline constexpr char kWifiName[] = "编辑框_网络名称";
inline constexpr char kWifiPasswordLabel[] = "标签16";
inline constexpr char kWifiPassword[] = "编辑框_密码";
inline constexpr char kGenerateWifi[] = "按钮5";

// The save group.
inline constexpr char kSaveGroup[] = "分组框2";
inline constexpr char kWidthLabel[] = "标签17";
inline constexpr char kWidth[] = "编辑框1";
inline constexpr char kHeightLabel[] = "标签18";
inline constexpr char kHeight[] = "编辑框2";
inline constexpr char kFormatLabel[] = "标签19";
inline constexpr char kJpg[] = "单选框1";
inline constexpr char kPng[] = "单选框2";
inline constexpr char kBmp[] = "单选框3";
inline constexpr char kFolderLabel[] = "标签20";
inline constexpr char kFolder[] = "编辑框3";
inline constexpr char kChooseFolder[] = "按钮6";
inline constexpr char kSave[] = "按钮7";

}  // namespace app::control
