/*
 * Turns the ZEK_SIM text into a SimSettings and supplies the values that depend on the host.
 * parse_sim_settings splits the text, finds each key in setting_rows and calls that row's
 * function, which stores the value or hands back the wording of what it expected. Items are
 * applied in the order given, so a later one replaces an earlier one, except that weak, dead and
 * flaky cells add up and pin faults merge pin by pin. Only after the last item does
 * chip_settings_fit compare the cell addresses with the chip. lpt_words, com1_word and plug choose
 * their defaults when called, so the host may be given anywhere in the text.
 */
#include "sim/settings.h"

#include <charconv>
#include <cstdio>

#include "platform/setting_list.h"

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
// The drop setting is left out because it carries a count; the "board" row reads it before it
// consults this table.
constexpr std::array<Choice<BoardSetting>, 6> board_choices = {{
    {.name = "ok", .value = BoardSetting::ok},
    {.name = "absent", .value = BoardSetting::absent},
    {.name = "stuck-set", .value = BoardSetting::stuck_set},
    {.name = "stuck-clear", .value = BoardSetting::stuck_clear},
    {.name = "no-off", .value = BoardSetting::no_off},
    {.name = "no-timer", .value = BoardSetting::no_timer},
}};
constexpr std::array<Choice<PinFault>, 3> pin_fault_choices = {{
    {.name = "low", .value = PinFault::low},
    {.name = "high", .value = PinFault::high},
    {.name = "open", .value = PinFault::open},
}};
constexpr std::array<Choice<bool>, 2> time_choices = {{
    {.name = "virtual", .value = false},
    {.name = "real", .value = true},
}};

template <typename Enum, size_t N>
bool choose(const std::array<Choice<Enum>, N>& choices, std::string_view value, Enum& out, std::string& expected) {
  // Names must match exactly, case included. On a miss `out` keeps its value and `expected` lists
  // the choices.
  for (const auto& c : choices) {
    if (c.name == value) {
      out = c.value;
      return true;
    }
  }
  expected.clear();
  for (size_t i = 0; i < N; ++i) {
    // The last name is joined with "or", the others with commas: "low, high or open", but "virtual
    // or real" for two.
    if (i > 0) expected += i + 1 == N ? " or " : ", ";
    expected += choices[i].name;
  }
  return false;
}

// The whole text must be digits of the base. "0x378" in base 16 stops after the 0 and fails the
// end test, and a sign, a space or an overflow fails too. `out` may already be changed when this
// returns false, for instance when the value is over the limit, so callers must not use it then.
bool number(std::string_view text, int base, uint32_t limit, uint32_t& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc{} && end == text.data() + text.size() && out <= limit;
}

// Each setting reads its value; false with what it expected otherwise.
using Apply = bool (*)(SimSettings&, std::string_view value, std::string& expected);

// `apply` is a plain function pointer, so the functions in the table cannot capture anything and
// must work through their arguments alone.
struct SettingRow {
  std::string_view key;
  Apply apply;
};

// Items of a list separated by commas, the list's own continuation; each
// read by `item`, false at the first it does not take.
template <typename Read>
bool each_item(std::string_view v, Read item) {
  // An empty list is refused here. A trailing comma is not: it hands `item` an empty last text,
  // which the readers below refuse.
  if (v.empty()) return false;
  while (true) {
    size_t comma = v.find(',');
    if (!item(v.substr(0, comma))) return false;
    if (comma == std::string_view::npos) return true;
    v = v.substr(comma + 1);
  }
}

std::string chip_names() {
  std::string names;
  for (const ChipSpec& c : chip_specs) {
    names += c.name;
    names += ", ";
  }
  // Cuts the ", " after the last name, which relies on chip_specs holding at least one chip.
  names.resize(names.size() - 2);
  return names + " or none";
}

// This bounds only what can be read; whether the address lies in the chosen chip is tested in
// chip_settings_fit.
constexpr uint32_t cell_address_limit = 0xFFFFF;  // the board's counter: 1 MB
// At 1,000,000 ns a pulse, 1000 pulses make 1,000,000,000 ns, which still fits the 32-bit doses
// the Eprom keeps for each cell.
constexpr uint32_t weak_pulses_limit = 1000;

// The count must equal the number of rows: too small does not compile, and too large leaves a row
// with an empty key and a null `apply`.
constexpr std::array<SettingRow, 14> setting_rows = {{
    {.key = "host",
     .apply = [](SimSettings& s, std::string_view v, std::string& e) { return choose(host_choices, v, s.host, e); }},
    {.key = "lpt",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           // Up to three hexadecimal base words, LPT1 first; 0 or a missing one is no port.
           std::array<uint16_t, 3> words{};
           size_t n = 0;
           // "378,278" gives {0x378, 0x278, 0}. An empty value skips the loop and stores three
           // zeros, which means no LPT at all rather than the host's default. A trailing comma is
           // accepted, but an empty item between two commas is not.
           while (!v.empty()) {
             size_t comma = v.find(',');
             std::string_view item = v.substr(0, comma);
             uint32_t word = 0;
             // The test of `n` comes first, so a fourth item is refused before it could be written
             // past the end of `words`.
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
           // s.port is an optional and choose fills a plain Plug, so the value goes through a
           // local and is stored only once it is known.
           Plug plug{};
           if (!choose(port_choices, v, plug, e)) return false;
           s.port = plug;
           return true;
         }},
    {.key = "board",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           // drop:N, a decimal count of commands, or one of the named boards.
           constexpr std::string_view drop = "drop:";
           if (v.substr(0, drop.size()) == drop) {
             // A count of 0 is accepted. The number goes straight into s.drop_after, even from a
             // text then refused, which does no harm because the parser drops the settings on any
             // failure.
             if (!number(v.substr(drop.size()), 10, UINT32_MAX, s.drop_after)) {
               e = "drop: and a decimal count of commands (0 to 4294967295), as in board=drop:500";
               return false;
             }
             s.board = BoardSetting::drop;
             return true;
           }
           if (choose(board_choices, v, s.board, e)) return true;
           // The text from choose ends in "or no-timer", so it is built again with commas only,
           // leaving "or" for the drop form.
           e.clear();
           for (const auto& c : board_choices) e += std::string(c.name) + ", ";
           e.resize(e.size() - 2);
           e += " or drop:N (N commands carried out, then no answer)";
           return false;
         }},
    {.key = "lag",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           // One count for every strobe edge, or counts separated by "/" taken in turn.
           std::vector<uint16_t> lags;
           // "3/5" gives {3, 5}. Since an empty count is refused, the list has at least one entry
           // and "3/" fails. Unlike the cell lists, a second lag setting replaces the first.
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
    {.key = "chip",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           // "none" is not a chip name, so it is caught before the lookup and clears whatever chip
           // was set before.
           if (v == "none") {
             s.chip.reset();
             return true;
           }
           s.chip = chip_by_name(v);
           if (!s.chip) e = chip_names();
           return s.chip.has_value();
         }},
    {.key = "image",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           if (v.empty()) {
             e = "a file name, as in image=chip.bin";
             return false;
           }
           // The value is a view into the text being parsed, so the name is copied to outlive it.
           s.image = std::string(v);
           return true;
         }},
    {.key = "seed",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           if (!number(v, 10, UINT32_MAX, s.cells.seed)) {
             e = "a decimal number (0 to 4294967295)";
             return false;
           }
           return true;
         }},
    {.key = "weak",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           // Each a hexadecimal address and a decimal count of pulses.
           std::vector<WeakCell> weak;
           // Cells are gathered in a local list and added only when every item was read.
           // "10:3,2000:12" gives cell 0x10 three pulses and cell 0x2000 twelve.
           bool ok = each_item(v, [&](std::string_view item) {
             size_t colon = item.find(':');
             uint32_t address = 0;
             uint32_t pulses = 0;
             // The colon test must come first: with no colon, colon + 1 wraps to 0 and the whole
             // item would be read as the count. Zero pulses are refused because a cell needs at
             // least one.
             if (colon == std::string_view::npos || !number(item.substr(0, colon), 16, cell_address_limit, address) ||
                 !number(item.substr(colon + 1), 10, weak_pulses_limit, pulses) || pulses == 0)
               return false;
             weak.push_back({.address = address, .pulses = static_cast<uint16_t>(pulses)});
             return true;
           });
           if (!ok) {
             e = "hexadecimal addresses, each with the count of 1000 us pulses it needs (1 to 1000), as in "
                 "weak=1F0:4 or weak=10:3,2000:12";
             return false;
           }
           s.cells.weak.insert(s.cells.weak.end(), weak.begin(), weak.end());
           return true;
         }},
    {.key = "dead",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           std::vector<uint32_t> dead;
           bool ok = each_item(v, [&](std::string_view item) {
             uint32_t address = 0;
             // Items are bare addresses; a colon, as the weak list uses, is left over after the
             // digits and makes the item fail.
             if (!number(item, 16, cell_address_limit, address)) return false;
             dead.push_back(address);
             return true;
           });
           if (!ok) {
             e = "hexadecimal addresses, as in dead=1F0 or dead=5,9";
             return false;
           }
           s.cells.dead.insert(s.cells.dead.end(), dead.begin(), dead.end());
           return true;
         }},
    {.key = "flaky",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           // Each a hexadecimal address, the hexadecimal mask of its unreliable
           // bits, and the decimal chance in percent that a read inverts one.
           std::vector<FlakyCell> flaky;
           bool ok = each_item(v, [&](std::string_view item) {
             const size_t colon = item.find(':');
             if (colon == std::string_view::npos) return false;
             // For "10:81:20" `rest` is "81:20", giving mask 0x81 and rate 20. For "1F0:08" there
             // is no second colon, so all of `rest` is the mask and the rate stays at 50.
             std::string_view rest = item.substr(colon + 1);
             const size_t second = rest.find(':');
             uint32_t address = 0;
             uint32_t bits = 0;
             uint32_t rate = 50;
             if (!number(item.substr(0, colon), 16, cell_address_limit, address) ||
                 !number(rest.substr(0, second), 16, 0xFF, bits) || bits == 0)
               return false;
             // A rate that is written out must be 1 to 100. A third colon would stay in this text
             // and make it fail.
             if (second != std::string_view::npos && (!number(rest.substr(second + 1), 10, 100, rate) || rate == 0))
               return false;
             flaky.push_back(
                 {.address = address, .bits = static_cast<uint8_t>(bits), .rate = static_cast<uint8_t>(rate)});
             return true;
           });
           if (!ok) {
             e = "hexadecimal addresses, each with the hexadecimal mask of its unreliable bits (1 to FF) and "
                 "optionally the chance in percent that a read inverts one (1 to 100, 50 unless given), as in "
                 "flaky=1F0:08 or flaky=10:81:20";
             return false;
           }
           s.cells.flaky.insert(s.cells.flaky.end(), flaky.begin(), flaky.end());
           return true;
         }},
    {.key = "pin",
     .apply =
         [](SimSettings& s, std::string_view v, std::string& e) {
           // Each a decimal socket pin and its fault; a later fault of a pin replaces an earlier one.
           SocketFaults pins = s.pins;
           bool ok = each_item(v, [&](std::string_view item) {
             size_t colon = item.find(':');
             uint32_t pin = 0;
             std::string expected;
             PinFault fault{};
             // `pins.pins` is indexed by the socket pin number itself, counted from 1, so 0 is
             // refused. The text in `expected` is dropped in favour of the row's own message.
             if (colon == std::string_view::npos || !number(item.substr(0, colon), 10, socket_pin_count, pin) ||
                 pin == 0 || !choose(pin_fault_choices, item.substr(colon + 1), fault, expected))
               return false;
             pins.pins[pin] = fault;
             return true;
           });
           if (!ok) {
             e = "socket pins 1 to 32, each with low, high or open, as in pin=17:low or pin=12:open,22:high";
             return false;
           }
           s.pins = pins;
           return true;
         }},
}};

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

// What the settings ask of the chip, checked once all are read: the cells
// named exist in it, and there is a chip to keep an image of.
bool chip_settings_fit(const SimSettings& s, std::string& error) {
  // Without a chip, an image or a list of cells is an error, and the first one found in this order
  // is named. Pin faults and the seed are let through, as neither needs a chip to be stored.
  if (!s.chip) {
    const char* key = !s.image.empty()        ? "image"
                      : !s.cells.weak.empty() ? "weak"
                      : !s.cells.dead.empty() ? "dead"
                      : !s.cells.flaky.empty() ? "flaky"
                                              : nullptr;
    if (key == nullptr) return true;
    error = "ZEK_SIM: " + std::string(key) + "= needs a chip in the socket, not chip=none";
    return false;
  }
  const ChipSpec& chip = chip_spec(*s.chip);
  // Returns false so that a check can fill in the error and leave in one statement; only the first
  // address out of range is reported. The range shown ends at size - 1, the last cell.
  auto outside = [&](const char* key, uint32_t address) {
    error = "ZEK_SIM: " + std::string(key) + " address " + hex(address) + " is not in the " + std::string(chip.name) +
            " (0 to " + hex(chip.size - 1) + ")";
    return false;
  };
  for (const WeakCell& w : s.cells.weak)
    if (w.address >= chip.size) return outside("weak", w.address);
  for (uint32_t d : s.cells.dead)
    if (d >= chip.size) return outside("dead", d);
  for (const FlakyCell& f : s.cells.flaky)
    if (f.address >= chip.size) return outside("flaky", f.address);
  return true;
}

std::string known_keys() {
  std::string keys;
  for (const auto& row : setting_rows) {
    if (!keys.empty()) keys += ", ";
    keys += row.key;
  }
  return keys;
}

}  // namespace

// A given lpt setting wins on every host. Without one, the unknown host gets LPT1 at 0x378 just as
// dosv does, although its board goes on the card.
std::array<uint16_t, 3> SimSettings::lpt_words() const {
  if (lpt) return *lpt;
  // A PC-9801 has no PC/AT BIOS data area, so no LPT words of its own.
  if (host == HostModel::pc98) return {0, 0, 0};
  return {0x378, 0, 0};
}

// Only dosv has a default COM1; the other hosts report 0 unless com1 is set.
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
  // Reached only if `host` holds a value outside its enumerators, since each of them returns
  // above.
  return Plug::lpt1;
}

std::optional<SimSettings> parse_sim_settings(std::string_view text, std::string& error) {
  // An item without "=" continues the value of the setting before it
  // (lpt=378,278).
  SimSettings settings;
  for (const SettingItem& item : split_setting_list(text, true)) {
    if (!item.has_value) {
      error = "ZEK_SIM: '" + std::string(item.text) + "' is not a key=value setting (keys: " + known_keys() + ")";
      return std::nullopt;
    }
    // Stays null when no key matches. The search does not stop at a match, so keys must be unique
    // or the last row would win.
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
  // Run after the loop so that "weak=1F0:4" may stand before or after the chip it refers to.
  if (!chip_settings_fit(settings, error)) return std::nullopt;
  return settings;
}

}  // namespace zek::sim
