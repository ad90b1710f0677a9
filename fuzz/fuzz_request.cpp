// The one-shot command line: arguments split from the input at its NUL
// bytes, after a word chosen by its first byte, read by parse_request. A
// refusal names the word; a request taken holds only what the word takes,
// every value within its range and its file one of the arguments; the same
// arguments read again give the same answer (getopt_long's state does not
// carry over), and the request written back as a command line of long
// options reads as the same request.
#include <cstdio>
#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "rom/passes.h"
#include "rom/range.h"
#include "shell/oneshot/request.h"

namespace {

using zek::Option;
using zek::Request;

bool same(const Request& a, const Request& b) {
  return a.row == b.row && a.type == b.type && a.split == b.split && a.split_given == b.split_given &&
         a.offset == b.offset && a.format == b.format && a.srec_type == b.srec_type && a.pulse == b.pulse &&
         a.add == b.add && a.ems_units == b.ems_units && a.lpt_index == b.lpt_index &&
         a.port_device == b.port_device && a.config == b.config && a.verify_after == b.verify_after &&
         a.quiet == b.quiet && a.json == b.json && a.help == b.help && a.file == b.file && a.passes == b.passes &&
         a.dats == b.dats && a.files == b.files;
}

// What a request taken promises.
void check_taken(const Request& r, const std::vector<std::string>& args) {
  auto given_only_if_taken = [&r](Option o, bool given) {
    if (given && !r.takes(o)) __builtin_trap();
  };
  given_only_if_taken(Option::type, r.type.has_value());
  given_only_if_taken(Option::split, r.split_given);
  given_only_if_taken(Option::offset, r.offset != 0);
  given_only_if_taken(Option::format, r.format.has_value());
  given_only_if_taken(Option::pulse, r.pulse.has_value());
  given_only_if_taken(Option::add, r.add.has_value());
  given_only_if_taken(Option::no_verify, !r.verify_after);
  given_only_if_taken(Option::ems, r.ems_units.has_value());
  given_only_if_taken(Option::port, r.lpt_index.has_value());
  given_only_if_taken(Option::config, r.config.has_value());
  given_only_if_taken(Option::quiet, r.quiet);
  given_only_if_taken(Option::json, r.json);
  given_only_if_taken(Option::passes, r.passes != 1);
  given_only_if_taken(Option::dat, !r.dats.empty());
  if (r.passes < zek::passes_min || r.passes > zek::passes_max) __builtin_trap();
  if (r.split_given == (r.split == zek::SplitMode::every_byte)) __builtin_trap();
  if (r.type && *r.type >= zek::rom_type_count) __builtin_trap();
  if (r.pulse && (*r.pulse < zek::tpw_min || *r.pulse > zek::tpw_max)) __builtin_trap();
  if (r.add && (*r.add < zek::add_min || *r.add > zek::add_max)) __builtin_trap();
  if (r.ems_units && *r.ems_units > zek::ems_units_max) __builtin_trap();
  if (r.lpt_index && (*r.lpt_index < 0 || *r.lpt_index > 2)) __builtin_trap();
  if (r.srec_type > 3 || (r.srec_type != 0 && r.format != zek::FileFormat::srecord)) __builtin_trap();
  if (r.help) return;
  auto in_args = [&args](const std::string& f) {
    for (size_t i = 2; i < args.size(); ++i)
      if (args[i] == f) return true;
    return false;
  };
  // identify: the chip (-t) or files, never both, and without -t none of
  // the options that only a read of the chip uses.
  if (r.row->file == zek::FileUse::inputs_or_chip) {
    if (r.type.has_value() == !r.files.empty() || !r.file.empty()) __builtin_trap();
    if (!r.type && (r.passes != 1 || r.ems_units || r.lpt_index || r.config)) __builtin_trap();
    for (const std::string& f : r.files)
      if (f.empty() || !in_args(f)) __builtin_trap();
    return;
  }
  if (!r.files.empty()) __builtin_trap();
  // types draws a type's socket when one is named, and lists them all when not.
  if (r.takes(Option::type) && r.row->value != zek::Word::types && !r.type) __builtin_trap();
  const bool wants_file = r.row->file != zek::FileUse::none;
  if (wants_file == r.file.empty()) __builtin_trap();
  if (!wants_file) return;
  if (!in_args(r.file)) __builtin_trap();
}

// The request as long options, each value joined to its option by "=", the
// file after "--".
std::vector<std::string> written_back(const Request& r, const zek::RomCatalogue& rom) {
  std::vector<std::string> args = {"zek", r.row->word};
  char text[32];
  if (r.type) args.push_back(std::string("--type=") + rom.rom_types[*r.type].name);
  if (r.split_given) args.push_back(std::string("--split=") + zek::split_mode_row(r.split).suffix);
  if (r.offset != 0) {
    std::snprintf(text, sizeof text, "--offset=0x%X", r.offset);
    args.emplace_back(text);
  }
  if (r.format) {
    static const char* const srec_names[] = {"srec", "s19", "s28", "s37"};
    const char* name = *r.format == zek::FileFormat::binary      ? "bin"
                       : *r.format == zek::FileFormat::intel_hex ? "hex"
                                                                 : srec_names[r.srec_type];
    args.push_back(std::string("--format=") + name);
  }
  if (r.pulse) args.push_back("--pulse=" + std::to_string(*r.pulse));
  if (r.add) args.push_back("--add=" + std::to_string(*r.add));
  if (!r.verify_after) args.emplace_back("--no-verify");
  if (r.ems_units) args.push_back("--ems=" + std::to_string(*r.ems_units));
  if (r.lpt_index)
    args.push_back(r.port_device ? "--port=/dev/parport" + std::to_string(*r.lpt_index)
                                 : "--port=" + std::to_string(*r.lpt_index + 1));
  if (r.config) args.push_back("--config=" + *r.config);
  if (r.passes != 1) args.push_back("--passes=" + std::to_string(r.passes));
  for (const std::string& dat : r.dats) args.push_back("--dat=" + dat);
  if (r.quiet) args.emplace_back("--quiet");
  if (r.json) args.emplace_back("--json");
  if (r.help) args.emplace_back("--help");
  if (!r.file.empty() || !r.files.empty()) args.emplace_back("--");
  if (!r.file.empty()) args.push_back(r.file);
  for (const std::string& f : r.files) args.push_back(f);
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const zek::RomCatalogue rom;
  const std::span<const zek::WordRow> words = zek::word_list();
  const zek::WordRow& word = words[data[0] % words.size()];
  std::vector<std::string> args = {"zek", word.word};
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (size_t at = 0; at <= rest.size() && args.size() < 40;) {
    size_t end = rest.find('\0', at);
    if (end == std::string::npos) end = rest.size();
    args.push_back(rest.substr(at, end - at));
    at = end + 1;
  }
  if (rest.empty()) args.pop_back();

  const zek::ParsedRequest first = zek::parse_request(args, rom);
  const zek::ParsedRequest again = zek::parse_request(args, rom);
  if (first.refusal != again.refusal) __builtin_trap();
  if (first.refusal) {
    if (!first.refusal->starts_with(std::string("zek ") + word.word + ": ")) __builtin_trap();
    return 0;
  }
  if (first.request.row != &word || !same(first.request, again.request)) __builtin_trap();
  check_taken(first.request, args);

  const zek::ParsedRequest back = zek::parse_request(written_back(first.request, rom), rom);
  if (back.refusal || !same(back.request, first.request)) __builtin_trap();
  return 0;
}
