// The options kept in "配置.ini": every key with its section, its stored
// words and its default, written once, read from one read of the file and
// written the moment it changes. The window and the command line both take
// their options from here.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "download/download_options.h"
#include "util/date_time.h"
#include "util/ini_file.h"
#include "weibo/weibo_service.h"

namespace wa {

inline constexpr std::string_view kConfigFileName = "配置.ini";
inline constexpr std::string_view kGlobalSection = "全局设置";
inline constexpr std::string_view kSwitchOn = "已启用";
inline constexpr std::string_view kSwitchOff = "未启用";

std::string ConfigPathIn(const std::string& folder);

// An on/off option: 已启用 or 未启用.
struct SwitchKey {
    std::string_view section;
    std::string_view name;
    bool fallback;
};
// An option of a few stored words, each standing for a value.
template <typename Value>
struct ChoiceKey {
    std::string_view section;
    std::string_view name;
    std::vector<std::pair<std::string_view, Value>> words;  // the first is the default
};
// A number, within its bounds.
struct NumberKey {
    std::string_view section;
    std::string_view name;
    int fallback;
    int least;
    int most;
};
// A date, as 2014年5月6日 (with its time when it has one), within its bounds.
struct DateKey {
    std::string_view section;
    std::string_view name;
    DateTime fallback;
    DateTime least;
    DateTime most;
    bool today_by_default = false;  // nothing stored means today, not `fallback`
};

// Today's date at midnight, as the computer's clock has it.
DateTime Today();
// A text, kept as it is typed.
struct TextKey {
    std::string_view section;
    std::string_view name;
};

inline const SwitchKey kRecordStoreKey{kGlobalSection, "下载记录", kDefaultOptions.record_store};
inline const SwitchKey kDateWindowKey{kGlobalSection, "时间段", kDefaultOptions.window.on};
inline const SwitchKey kLiveVideoKey{kGlobalSection, "实况视频", kDefaultOptions.live_video};
inline const SwitchKey kNewOnlyKey{kGlobalSection, "只下载新照片", kDefaultOptions.new_only};
inline const SwitchKey kWriteMetadataKey{kGlobalSection, "写入照片信息", kDefaultOptions.write_metadata};
inline const SwitchKey kAlbumIndexKey{kGlobalSection, "保存相册索引", kDefaultOptions.album_index};
// A desktop notification when a download ends while the window is not in front.
inline const SwitchKey kFinishNoticeKey{kGlobalSection, "下载完成通知", true};
inline const DateKey kWindowStartKey{kGlobalSection, "开始日期", kDefaultOptions.window.start, {100, 1, 1},
                                     {9999, 12, 31, 23, 59, 59}};
// Nothing stored: today, so turning the window on never leaves out every newer photo.
inline const DateKey kWindowEndKey{kGlobalSection, "结束日期", kDefaultOptions.window.end, {2006, 12, 30},
                                   {2037, 12, 30, 23, 59, 59}, true};
inline const TextKey kSaveFolderKey{kGlobalSection, "保存位置"};
// Where the service lives, for tests and the demo: each key that is present
// replaces the built-in address, a door's own host under its word (相册服务=…);
// 证书 only from a file no other user may write.
inline constexpr std::string_view kServiceSection = "服务地址";
inline const TextKey kHomePageKey{kServiceSection, "微博首页"};  // a bare "host[:port]" means http://
inline const TextKey kMakerKey{kServiceSection, "官网"};
inline const TextKey kAuthoritiesKey{kServiceSection, "证书"};
inline const TextKey kSoundKey{"mp3路径", "保存位置"};
inline const TextKey kProxyKey{kGlobalSection, "代理"};  // empty: the environment's; "direct": none
inline const TextKey kDoorKey{kGlobalSection, "相册来源"};  // a door's word, or 自动
inline const NumberKey kParallelKey{kGlobalSection, "同时下载数", kDefaultOptions.parallel, 1, 16};
inline const NumberKey kRequestSpacingKey{kGlobalSection, "请求间隔", kDefaultOptions.request_spacing_ms, 0,
                                          9'999'999};  // milliseconds
// Empty text is the default format; any other word names none (no naming button checked).
inline const ChoiceKey<std::optional<NameFormat>> kNameFormatKey{
    kGlobalSection,
    "图片名称格式",
    {{"", kDefaultOptions.name_format},
     {"序号加内容", NameFormat::kNumberThenContent},
     {"内容加序号", NameFormat::kContentThenNumber},
     {"内容", NameFormat::kContent},
     {"内容加日期", NameFormat::kContentThenDate},
     {"日期加内容", NameFormat::kDateThenContent}}};
inline const ChoiceKey<SequenceScheme> kSequenceKey{
    kGlobalSection, "下载序号", {{"默认", SequenceScheme::kRunning}, {"循环", SequenceScheme::kPageCycle}}};
// The first word is the default: DownloadOptions starts with kRunning.
inline const ChoiceKey<bool> kFileTimeKey{kGlobalSection, "文件时间", {{"上传时间", true}, {"下载时间", false}}};
// The first word is the default: DownloadOptions keeps the upload time.

// The window's size and place.
inline constexpr std::string_view kWindowSection = "窗口";
inline const NumberKey kWindowLeftKey{kWindowSection, "左", 0, -99'999, 999'999};
inline const NumberKey kWindowTopKey{kWindowSection, "上", 0, -99'999, 999'999};
inline const NumberKey kWindowWidthKey{kWindowSection, "宽", 0, 0, 999'999};
inline const NumberKey kWindowHeightKey{kWindowSection, "高", 0, 0, 999'999};
struct WindowPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class Settings {
public:
    // Reads `path` once. `on_write_failure` is told when a write fails, once
    // until a write works again.
    explicit Settings(std::string path, std::function<void()> on_write_failure = {});

    const std::string& path() const { return path_; }
    // Why the file cannot be used, or why others could have written it: in
    // words for the user; empty when neither.
    std::string Problem() const;
    std::string OpenToOthersWarning() const;

    bool Get(const SwitchKey& key) const;
    bool Set(const SwitchKey& key, bool on);
    int Get(const NumberKey& key) const;
    // Whether a number within the key's bounds is stored.
    bool Holds(const NumberKey& key) const;
    bool Set(const NumberKey& key, int value);
    // A stored text that is no date, or one out of bounds, gives the default.
    DateTime Get(const DateKey& key) const;
    // Whether a date was stored at all (a usable one).
    bool Holds(const DateKey& key) const;
    bool Set(const DateKey& key, const DateTime& value);
    std::string Get(const TextKey& key) const;
    bool Set(const TextKey& key, std::string_view value);
    template <typename Value>
    Value Get(const ChoiceKey<Value>& key) const;
    template <typename Value>
    bool Set(const ChoiceKey<Value>& key, const Value& value);

    // The door of 相册来源: a door's key, empty for 自动.
    std::string Door() const;
    bool SetDoor(std::string_view key);
    // The proxy of 代理; none from a file others could have written. A file
    // holding a proxy password is kept to its owner.
    std::string Proxy() const;
    bool SetProxy(std::string_view proxy);
    std::optional<WindowPlace> Place() const;
    bool SetPlace(const WindowPlace& place);
    // The addresses of section 服务地址; 证书 not from a file others could have written.
    ServiceAddresses Addresses() const;

    // Every option of a download, as last set (also when the file could not
    // be written); the save folder is `default_save_folder` when none is
    // stored.
    DownloadOptions Options(const std::string& default_save_folder) const;

private:
    std::string Read(std::string_view section, std::string_view name, std::string_view fallback = {}) const;
    bool Write(std::string_view section, std::string_view name, std::string_view value);

    std::string path_;
    std::function<void()> on_write_failure_;
    bool write_failing_ = false;
    IniSnapshot snapshot_;
    std::map<std::pair<std::string, std::string>, std::string> unsaved_;  // section, name: value
};

// A stored or typed number of pictures in flight: 1 to 16, else nullopt.
std::optional<int> ParallelFromText(std::string_view text);
// True for a proxy address that carries a password ("http://user:pass@host").
bool ProxyHasPassword(std::string_view proxy);

template <typename Value>
Value Settings::Get(const ChoiceKey<Value>& key) const {
    const std::string word = Read(key.section, key.name);
    for (const auto& [stored, value] : key.words) {
        if (stored == word) return value;
    }
    // A word no choice has: none for the naming, the default for the rest.
    if constexpr (std::is_same_v<Value, std::optional<NameFormat>>) return std::nullopt;
    return key.words.front().second;
}

template <typename Value>
bool Settings::Set(const ChoiceKey<Value>& key, const Value& value) {
    for (const auto& [stored, choice] : key.words) {
        if (choice == value && !stored.empty()) return Write(key.section, key.name, stored);
    }
    return false;
}

}  // namespace wa
