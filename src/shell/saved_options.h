// The options kept in "配置.ini" beside the program: their sections, keys and
// stored words, and how a stored value reads back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "download/picture_naming.h"
#include "util/date_time.h"
#include "weibo/album_list.h"

namespace wa {

inline constexpr std::string_view kConfigFileName = "配置.ini";
inline constexpr std::string_view kGlobalSection = "全局设置";
inline constexpr std::string_view kSoundSection = "mp3路径";
inline constexpr std::string_view kRecordStoreKey = "下载记录";
inline constexpr std::string_view kTimeWindowKey = "时间段";
inline constexpr std::string_view kStartDateKey = "开始日期";
inline constexpr std::string_view kEndDateKey = "结束日期";
inline constexpr std::string_view kSaveFolderKey = "保存位置";
inline constexpr std::string_view kNameFormatKey = "图片名称格式";
inline constexpr std::string_view kSequenceKey = "下载序号";
inline constexpr std::string_view kSoundKey = "保存位置";  // in the "mp3路径" section
inline constexpr std::string_view kRequestSpacingKey = "请求间隔";  // milliseconds between photo-service requests
inline constexpr int kDefaultRequestSpacingMs = 1000;
inline constexpr std::string_view kAlbumDoorKey = "相册来源";  // 自动, 相册服务 or 相册页
inline constexpr std::string_view kLiveVideoKey = "实况视频";  // 已启用 by default
inline constexpr std::string_view kNewOnlyKey = "只下载新照片";  // 未启用 by default
inline constexpr std::string_view kFileTimeKey = "文件时间";    // 上传时间 (default) or 下载时间
inline constexpr std::string_view kUploadTime = "上传时间";
inline constexpr std::string_view kDownloadTime = "下载时间";
inline constexpr std::string_view kProxyKey = "代理";  // empty: the environment's; "direct": none
inline constexpr std::string_view kParallelKey = "同时下载数";  // pictures in flight at once
inline constexpr int kDefaultParallel = 4;
inline constexpr int kMaxParallel = 16;

inline constexpr std::string_view kSwitchOn = "已启用";
inline constexpr std::string_view kSwitchOff = "未启用";
inline constexpr std::string_view kSequenceCycle = "循环";
inline constexpr std::string_view kSequenceDefault = "默认";

// The design dates of the two date boxes and the end box's range.
inline constexpr DateTime kDefaultStartDate{2006, 3, 30};
inline constexpr DateTime kDefaultEndDate{2025, 12, 30};
inline constexpr DateTime kEndDateMinimum{2006, 12, 30};
inline constexpr DateTime kEndDateMaximum{2037, 12, 30, 23, 59, 59};

std::string ConfigPathIn(const std::string& program_folder);

// "自动", "相册服务", "相册页"; any other word is 自动.
AlbumDoor AlbumDoorFromText(std::string_view text);
std::string_view AlbumDoorText(AlbumDoor door);

// "序号加内容" and the other four stored words; empty text is the default
// format, any other word none (no naming button checked).
std::optional<NameFormat> NameFormatFromText(std::string_view text);
std::string_view NameFormatText(NameFormat format);

struct SavedOptions {
    bool record_store = false;
    bool time_window = false;
    DateTime start_date = kDefaultStartDate;
    DateTime end_date = kDefaultEndDate;
    std::string save_folder;                 // the program's folder when none is stored
    std::optional<NameFormat> name_format;   // nullopt: no naming button checked
    SequenceScheme sequence = SequenceScheme::kRunning;
    std::string sound_path;
    int request_spacing_ms = kDefaultRequestSpacingMs;  // 0 turns the spacing off
    int parallel = kDefaultParallel;                     // 1 to kMaxParallel
    AlbumDoor album_door = AlbumDoor::kAuto;
    bool live_video = true;
    bool new_only = false;
    bool upload_time_as_file_time = true;
    std::string proxy;
};

// A stored or typed number of pictures in flight: 1 to 16, else nullopt.
std::optional<int> ParallelFromText(std::string_view text);

// Every option as the settings file holds it, with the defaults of a missing
// file, section or key. The proxy is not taken from a file that others may
// write.
SavedOptions ReadSavedOptions(const std::string& config_path, const std::string& program_folder);

// What the user is told about a settings file others may write, whose 代理
// and 证书 are not used; empty for a file only the user may write.
std::string SettingsFileOpenToOthersWarning(const std::string& config_path);

// True for a proxy address that carries a password ("http://user:pass@host"):
// a settings file holding it is kept to its owner.
bool ProxyHasPassword(std::string_view proxy);

}  // namespace wa
