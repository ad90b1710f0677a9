#include "platform/setting_list.h"

namespace zek {

namespace {

// The view from the start of first to the end of last, both inside one text.
std::string_view joined(std::string_view first, std::string_view last) {
  return {first.data(), static_cast<size_t>(last.data() + last.size() - first.data())};
}

}  // namespace

std::vector<SettingItem> split_setting_list(std::string_view text, bool continuation) {
  std::vector<SettingItem> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    size_t end = comma == std::string_view::npos ? text.size() : comma;
    std::string_view item = text.substr(start, end - start);
    size_t eq = item.find('=');
    if (item.empty()) {
      // nothing between two commas, or a trailing comma
    } else if (eq == std::string_view::npos && continuation && !items.empty() && items.back().has_value) {
      SettingItem& last = items.back();
      last.value = joined(last.value, item);
      last.text = joined(last.text, item);
    } else if (eq == std::string_view::npos) {
      items.push_back({.text = item, .key = item, .value = {}, .has_value = false});
    } else {
      items.push_back({.text = item, .key = item.substr(0, eq), .value = item.substr(eq + 1), .has_value = true});
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace zek
