// The settings texts of the environment: comma-separated key=value items.
#pragma once

#include <string_view>
#include <vector>

namespace zek {

struct SettingItem {
  std::string_view text;   // the whole item as written (with its continuations)
  std::string_view key;    // before the "=", or the whole item without one
  std::string_view value;  // after the "="
  bool has_value = false;  // the item holds a "="
};

// Splits a settings text at its commas, skipping empty items. With
// continuation, an item without "=" that follows another item carries on
// that item's value, so that a value may hold commas (lpt=378,278).
std::vector<SettingItem> split_setting_list(std::string_view text, bool continuation);

}  // namespace zek
