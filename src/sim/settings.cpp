#include "sim/settings.h"

#include <charconv>

namespace zek::sim {

namespace {

template <typename Enum>
struct Choice {
  std::string_view name;
  Enum value;
};

constexpr std::array<Choice<HostModel>, 3> host_choices = {{
    {.name = "dosv", .value = HostModel::dosv},
    {.name = "pc98", .value = HostModel::pc98},
    {.name = "unknown", .value = HostModel::unknown},
}};
constexpr std::array<Choice<Plug>, 5> port_choices = {{
    {.name = "lpt1", .value = Plug::lpt1},
    {.name = "lpt2", .value = Plug::lpt2},
    {.name = "lpt3", .value = Plug::lpt3},
    {.name = "pc98", .value = Plug::pc98},
    {.name = "card", .value = Plug::card},
}};
constexpr std::array<Choice<BoardSetting>, 6> board_choices = {{
    {.name = "ok", .value = BoardSetting::ok},
    {.name = "absent", .value = BoardSetting::absent},
    {.name = "stuck-set", .value = BoardSetting::stuck_set},
    {.name = "stuck-clear", .value = BoardSetting::stuck_clear},
    {.name = "no-off", .value = BoardSetting::no_off},
    {.name = "no-timer", .value = BoardSetting::no_timer},
}};
constexpr std::array<Choice<bool>, 2> time_choices = {{
    {.name = "virtual", .value = false},
    {.name = "real", .value = true},
}};

template <typename Enum, size_t N>
bool choose(const std::array<Choice<Enum>, N>& choices, std::string_view value, Enum& out, std::string& expected) {
  for (const auto& c : choices) {
    if (c.name == value) {
      out = c.value;
      return true;
    }
  }
  expected.clear();
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) expected += i + 1 == N ? " or " : ", ";
    expected += choices[i].name;
  }
  return false;
}

bool number(std::string_view text, int base, uint32_t limit, uint32_t& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc{} && end == text.data() + text.size() && out <= limit;
}

// Each setting reads its value; false with what it expected otherwise.
using Apply = bool (*)(SimSettings&, std::string_view value, std::string& expected);

struct SettingRow {
  std::string_view key;
  Apply apply;
};

constexpr std::array<SettingRow, 7> setting_rows = {{
    {.key = "host",
     .apply = [](SimSettings& s, std::string_view v, std::string& e) { return choose(host_choices, v, s.host, e); }},
    {.key = "lpt",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           // Up to three hexadecimal base words, LPT1 first; 0 or a missing one is no port.
           std::array<uint16_t, 3> words{};
           size_t n = 0;
           while (!v.empty()) {
             size_t comma = v.find(',');
             std::string_view item = v.substr(0, comma);
             uint32_t word = 0;
             if (n == 3 || !number(item, 16, 0xFFFF, word)) {
               e = "up to three hexadecimal port addresses, as in lpt=378,278";
               return false;
             }
             words[n++] = static_cast<uint16_t>(word);
             v = comma == std::string_view::npos ? std::string_view{} : v.substr(comma + 1);
           }
           s.lpt = words;
           return true;
         }},
    {.key = "com1",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           uint32_t word = 0;
           if (!number(v, 16, 0xFFFF, word)) {
             e = "a hexadecimal port address, as in com1=3F8";
             return false;
           }
           s.com1 = static_cast<uint16_t>(word);
           return true;
         }},
    {.key = "port",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           Plug plug{};
           if (!choose(port_choices, v, plug, e)) return false;
           s.port = plug;
           return true;
         }},
    {.key = "board",
     .apply = [](SimSettings& s, std::string_view v, std::string& e) { return choose(board_choices, v, s.board, e); }},
    {.key = "lag",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           // One count for every strobe edge, or counts separated by "/" taken in turn.
           std::vector<uint16_t> lags;
           while (true) {
             size_t slash = v.find('/');
             uint32_t lag = 0;
             if (!number(v.substr(0, slash), 10, 0xFFFF, lag)) {
               e = "a decimal count of status reads (0 to 65535), or counts such as 3/5";
               return false;
             }
             lags.push_back(static_cast<uint16_t>(lag));
             if (slash == std::string_view::npos) break;
             v = v.substr(slash + 1);
           }
           s.lags = std::move(lags);
           return true;
         }},
    {.key = "time",
     .apply = [](SimSettings& s, std::string_view v, std::string& e) { return choose(time_choices, v, s.real_time, e); }},
}};

std::string known_keys() {
  std::string keys;
  for (const auto& row : setting_rows) {
    if (!keys.empty()) keys += ", ";
    keys += row.key;
  }
  return keys;
}

}  // namespace

std::array<uint16_t, 3> SimSettings::lpt_words() const {
  if (lpt) return *lpt;
  // A PC-9801 has no PC/AT BIOS data area, so no LPT words of its own.
  if (host == HostModel::pc98) return {0, 0, 0};
  return {0x378, 0, 0};
}

uint16_t SimSettings::com1_word() const {
  if (com1) return *com1;
  return host == HostModel::dosv ? 0x3F8 : 0;
}

Plug SimSettings::plug() const {
  if (port) return *port;
  switch (host) {
    case HostModel::dosv:
      return Plug::lpt1;
    case HostModel::pc98:
      return Plug::pc98;
    case HostModel::unknown:
      return Plug::card;
  }
  return Plug::lpt1;
}

std::optional<SimSettings> parse_sim_settings(std::string_view text, std::string& error) {
  // Items are separated by commas; an item without "=" continues the value
  // of the setting before it (lpt=378,278).
  struct Item {
    std::string_view key;
    std::string_view value;
  };
  std::vector<Item> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    size_t end = comma == std::string_view::npos ? text.size() : comma;
    std::string_view item = text.substr(start, end - start);
    size_t eq = item.find('=');
    if (item.empty()) {
      // nothing between two commas, or a trailing comma
    } else if (eq != std::string_view::npos) {
      items.push_back({item.substr(0, eq), item.substr(eq + 1)});
    } else if (!items.empty()) {
      Item& last = items.back();
      last.value = std::string_view(last.value.data(), static_cast<size_t>(item.data() + item.size() - last.value.data()));
    } else {
      error = "ZEK_SIM: '" + std::string(item) + "' is not a key=value setting (keys: " + known_keys() + ")";
      return std::nullopt;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }

  SimSettings settings;
  for (const Item& item : items) {
    const SettingRow* row = nullptr;
    for (const auto& r : setting_rows)
      if (r.key == item.key) row = &r;
    if (!row) {
      error = "ZEK_SIM: unknown setting '" + std::string(item.key) + "' (keys: " + known_keys() + ")";
      return std::nullopt;
    }
    std::string expected;
    if (!row->apply(settings, item.value, expected)) {
      error = "ZEK_SIM: " + std::string(item.key) + "=" + std::string(item.value) + " not understood: expected " +
              expected;
      return std::nullopt;
    }
  }
  return settings;
}

}  // namespace zek::sim
