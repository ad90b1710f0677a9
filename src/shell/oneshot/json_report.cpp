/*
 * Turns the finished result of a one-shot command into a single JSON object, built bottom-up.
 * Small switch functions map enumerators to fixed strings, helpers build an object or array for
 * each nested part, and json_report puts them together and serializes the whole. The helpers keep
 * no state between calls and take their data from their arguments, so the result must be complete
 * before the report is made. Absence has two forms throughout: a key left out where it does not
 * apply to the command, and a key holding null where it applies but has no value.
 */
#include "shell/oneshot/json_report.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace zek {

namespace {

using nlohmann::json;

// Scripts match these strings, and two differ from their enumerators: verify_after gives
// verify_after_write and damaged gives chip_damaged. For none the pointer is null, which must not
// be turned into a JSON string; json_report calls this only when ok() is false.
const char* failure_name(ShotFailure f) {
  switch (f) {
    case ShotFailure::none: return nullptr;
    case ShotFailure::differ: return "differ";
    case ShotFailure::not_blank: return "not_blank";
    case ShotFailure::needs_erase: return "needs_erase";
    case ShotFailure::not_programmed: return "not_programmed";
    case ShotFailure::verify_after: return "verify_after_write";
    case ShotFailure::no_board: return "no_board";
    case ShotFailure::board_lost: return "board_lost";
    case ShotFailure::file_write: return "file_write";
    case ShotFailure::damaged: return "chip_damaged";
    case ShotFailure::unstable: return "unstable";
    case ShotFailure::not_identified: return "not_identified";
    case ShotFailure::unreadable: return "unreadable";
  }
  return nullptr;
}

const char* class_name(FindingClass c) {
  // There is no default case, so a compiler that checks enum switches can point out an enumerator
  // added without a name. The return after the switch serves only values outside the enumeration.
  switch (c) {
    case FindingClass::one_level: return "one_level";
    case FindingClass::data_line_stuck: return "data_line_stuck";
    case FindingClass::data_line_held: return "data_line_held";
    case FindingClass::data_line_wrong: return "data_line_wrong";
    case FindingClass::address_line_stuck: return "address_line_stuck";
    case FindingClass::address_line_shared: return "address_line_shared";
    case FindingClass::other_data: return "other_data";
    case FindingClass::one_bit_differs: return "one_bit_differs";
    case FindingClass::address_line_written: return "address_line_written";
    case FindingClass::repeat_or_top_line: return "repeat_or_top_line";
    case FindingClass::data_lines_stuck: return "data_lines_stuck";
    case FindingClass::reads_blank: return "reads_blank";
    case FindingClass::shorter_image: return "shorter_image";
    case FindingClass::shorter_file: return "shorter_file";
    case FindingClass::shifted_file: return "shifted_file";
    case FindingClass::one_byte: return "one_byte";
    case FindingClass::few_bytes: return "few_bytes";
    case FindingClass::changed_in_write: return "changed_in_write";
    case FindingClass::slow_programming: return "slow_programming";
    case FindingClass::not_blank: return "not_blank";
    case FindingClass::needs_erase: return "needs_erase";
    case FindingClass::not_programmed: return "not_programmed";
    case FindingClass::near_budget: return "near_budget";
    case FindingClass::no_pattern: return "no_pattern";
  }
  return "";
}

const char* level_name(LineLevel l) {
  switch (l) {
    case LineLevel::unknown: return "unknown";
    case LineLevel::low: return "low";
    case LineLevel::high: return "high";
    case LineLevel::open: return "open";
  }
  return "";
}

// Only data and address lines use the bit number, so bit 3 gives "D3" or "A3"; the other lines
// have fixed names.
std::string line_name(const NamedLine& l) {
  switch (l.line) {
    case ChipLine::data: return "D" + std::to_string(l.bit);
    case ChipLine::address: return "A" + std::to_string(l.bit);
    case ChipLine::oe: return "OE";
    case ChipLine::ce: return "CE";
    case ChipLine::pgm: return "PGM";
    case ChipLine::vcc: return "VCC";
    case ChipLine::vpp: return "VPP";
  }
  return "";
}

// The figures a finding's class gives (doctor.h says which).
json figures_json(const DoctorFinding& f) {
  // Starting from an object makes a class without figures come out as {}; a default-constructed
  // json would be null.
  json j = json::object();
  // The count field changes meaning with the class: it goes out as "count" for not_blank or
  // few_bytes, but as "address" for shorter_file, one_byte or slow_programming. A new class must
  // pick the key that fits what its count holds.
  switch (f.what) {
    case FindingClass::one_level: j["level_read"] = f.level_read; break;
    case FindingClass::data_line_held:
    case FindingClass::not_blank:
    case FindingClass::no_pattern:
    case FindingClass::few_bytes: j["count"] = f.count; break;
    case FindingClass::address_line_stuck: j["address_value"] = f.address_value; break;
    case FindingClass::address_line_shared:
      j["address_bit"] = f.bit;
      j["address_value"] = f.address_value;
      break;
    case FindingClass::other_data: j["data_bit"] = f.bit; break;
    case FindingClass::one_bit_differs:
      j["data_bit"] = f.bit;
      j["count"] = f.count;
      break;
    case FindingClass::address_line_written:
      j["address"] = f.count;
      j["address_value"] = f.address_value;
      // The key stays present when there was no second reading. Both branches are wrapped in json
      // because the conditional operator needs one common type.
      j["read_again"] = f.read_again ? json(*f.read_again) : json(nullptr);
      break;
    case FindingClass::shorter_image:
    case FindingClass::shorter_file:
    case FindingClass::one_byte:
    case FindingClass::changed_in_write: j["address"] = f.count; break;
    case FindingClass::shifted_file: j["shift"] = f.shift; break;
    case FindingClass::not_programmed:
    case FindingClass::near_budget:
      j["pulses"] = f.pulses;
      j["budget_pulses"] = f.budget_pulses;
      break;
    case FindingClass::slow_programming:
      j["pulses"] = f.pulses;
      j["budget_pulses"] = f.budget_pulses;
      j["address"] = f.count;
      break;
    case FindingClass::data_line_stuck:
    case FindingClass::data_lines_stuck:
    case FindingClass::data_line_wrong:
    case FindingClass::repeat_or_top_line:
    case FindingClass::reads_blank:
    case FindingClass::needs_erase: break;
  }
  return j;
}

json lines_json(const std::vector<NamedLine>& named) {
  // An explicit array keeps an empty list as [] and not null.
  json lines = json::array();
  for (const NamedLine& l : named)
    lines.push_back({{"line", line_name(l)},
                     {"level", level_name(l.level)},
                     {"socket_pin", l.socket_pin},
                     {"chip_pin", l.chip_pin}});
  return lines;
}

const char* certainty_name(Certainty c) { return c == Certainty::firm ? "firm" : "guess"; }

json finding_json(const DoctorFinding& f) {
  return {{"class", class_name(f.what)},
          {"certainty", certainty_name(f.certainty)},
          {"lines", lines_json(f.lines)},
          {"figures", figures_json(f)}};
}

const char* shape_name(ShapeClass c) {
  switch (c) {
    case ShapeClass::one_level: return "one_level";
    case ShapeClass::repeats: return "repeats";
    case ShapeClass::half_blank: return "half_blank";
    case ShapeClass::data_bit_same: return "data_bit_same";
    case ShapeClass::same_as_lane: return "same_as_lane";
  }
  return "";
}

json split_json(SplitMode mode) {
  // The suffix is made into a one-character string because the library would store a bare char as
  // a number.
  return mode == SplitMode::every_byte ? json(nullptr) : json(std::string(1, split_mode_row(mode).suffix));
}

// A finding of the image's shape: the doctor's own where it carries one.
json shape_finding_json(const ShapeFinding& f) {
  json j = {{"class", shape_name(f.what)}, {"certainty", certainty_name(f.certainty)}};
  switch (f.what) {
    case ShapeClass::one_level:
    case ShapeClass::data_bit_same: j["doctor"] = f.doctor ? finding_json(*f.doctor) : json(nullptr); break;
    case ShapeClass::repeats:
      j["period"] = f.period;
      // fits may be null, when no type is named for the period; only its title is reported.
      j["fits"] = f.fits != nullptr ? json(f.fits->title) : json(nullptr);
      j["lines"] = lines_json(f.lines);
      break;
    case ShapeClass::half_blank: j["half"] = f.half == 1 ? "upper" : "lower"; break;
    case ShapeClass::same_as_lane: j["other_lane"] = split_json(f.other_lane); break;
  }
  return j;
}

json shape_json(const std::vector<ShapeFinding>& shape) {
  json j = json::array();
  for (const ShapeFinding& f : shape) j.push_back(shape_finding_json(f));
  return j;
}

json checksums_json(const Checksums& sums) {
  // The CRC32 and SHA-1 go out as text but the sum as a number, so a sum the console shows as 0078
  // appears here as 120.
  return {{"crc32", crc32_text(sums.crc32)}, {"sha1", sha1_text(sums.sha1)}, {"sum", sums.sum}};
}

// Every unstable byte is listed, while the console's print_unstable stops at a fixed number, so
// count equals the length of bytes.
json unstable_json(const std::vector<UnstableByte>& unstable) {
  json bytes = json::array();
  for (const UnstableByte& u : unstable) {
    json seen = json::array();
    // Each value and its tally become a small object, as JSON keys could only be strings: 5A read
    // twice and 52 once give value 90 with count 2, and value 82 with count 1.
    for (const auto& [value, count] : u.seen) seen.push_back({{"value", value}, {"count", count}});
    bytes.push_back({{"rom_address", u.rom_address},
                     {"address", u.address},
                     {"kept", u.result},
                     {"changed", u.changed},
                     {"differing", u.differing},
                     {"seen", seen}});
  }
  return {{"count", unstable.size()}, {"bytes", bytes}};
}

const char* dat_format_name(DatFormat f) {
  switch (f) {
    case DatFormat::datafile: return "datafile";
    case DatFormat::software_list: return "software_list";
    case DatFormat::text: return "text";
  }
  return "";
}

// shapes runs parallel to id.images: entry i of one describes entry i of the other. Callers must
// therefore add a shape, even an empty one, for each image they hand over for naming.
json identification_json(const Identification& id, const std::vector<std::vector<ShapeFinding>>& shapes) {
  json dats = json::array();
  for (const DatSource& d : id.dats)
    dats.push_back({{"path", d.path}, {"name", d.name}, {"format", dat_format_name(d.format)}, {"used", d.used}});
  json images = json::array();
  for (size_t i = 0; i < id.images.size(); ++i) {
    const ImageResult& image = id.images[i];
    json lookups = json::array();
    for (const ImageLookup& l : image.lookups) {
      json matches = json::array();
      // A match holds an index into id.dats, not a name; at() throws if the index is out of range.
      for (const DatMatch& m : l.matches)
        matches.push_back({{"dat", id.dats.at(m.dat).name},
                           {"dat_path", id.dats.at(m.dat).path},
                           {"set", m.set},
                           {"rom", m.rom},
                           {"sha1_confirmed", m.sha1_confirmed}});
      json lookup = checksums_json(l.sums);
      lookup["size"] = l.size;
      lookup["matches"] = matches;
      lookups.push_back(lookup);
    }
    images.push_back({{"name", image.name},
                      {"matched", image.matched()},
                      {"shape", i < shapes.size() ? shape_json(shapes[i]) : json::array()},
                      {"lookups", lookups}});
  }
  json errors = json::array();
  for (const DatError& e : id.errors)
    errors.push_back({{"file", e.file}, {"line", e.line != 0 ? json(e.line) : json(nullptr)}, {"what", e.what}});
  return {{"dats", dats}, {"images", images}, {"errors", errors}};
}

json range_json(const std::optional<AddressRange>& r) {
  if (!r) return nullptr;
  // Both ends are inclusive: a range of 8000 hexadecimal bytes from 0 gives first 0 and last
  // 32767.
  return {{"first", r->first}, {"last", r->last}};
}

json failures_json(const ShotResult& r) {
  // Null means that no tally was kept, which differs from a tally with a count of 0.
  if (!r.tally) return nullptr;
  const RomTally& t = *r.tally;
  json samples = json::array();
  // The tally counts all failures but holds only the first few as samples, so count can be larger
  // than the length of samples.
  for (size_t i = 0; i < t.samples_held(); ++i) {
    json s = {{"address", t.samples[i].address}, {"read", t.samples[i].read}};
    // A blank check compares with no data byte, so its samples have no "wanted" key.
    if (!r.blank_tally) s["wanted"] = t.samples[i].wanted;
    samples.push_back(s);
  }
  json j = {{"count", t.count}, {"samples", samples}};
  // first and last mean something only once a failure has been counted.
  j["first"] = t.count > 0 ? json(t.first) : json(nullptr);
  j["last"] = t.count > 0 ? json(t.last) : json(nullptr);
  return j;
}

// Whether text is valid UTF-8, as the library checks it.
bool valid_utf8(const std::string& text) {
  // Building the value does not check the text; dump() does, and its default strict handler throws
  // type_error on a bad sequence. The dumped text itself is not needed.
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

std::string hex_bytes(const std::string& text) {
  std::string hex;
  char two[3];
  // The bytes are taken as unsigned so that E9 prints as "e9". A signed char would widen to a
  // negative int, print as "ffffffe9" and be cut to "ff" by the three-byte buffer.
  for (unsigned char c : text) {
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  return hex;
}

}  // namespace

// r.row must be set, as it is read without a check, whereas r.type may be null, as when files are
// identified. The library's default object sorts its keys, so the order of the assignments below
// does not show in the output.
std::string json_report(const ShotResult& r) {
  json j;
  j["word"] = r.row->word;
  j["type"] = r.type != nullptr ? json(r.type->title) : json(nullptr);
  if (r.row->file == FileUse::input || r.row->file == FileUse::output) {
    j["file"] = r.file;
    if (!valid_utf8(r.file)) j["file_bytes"] = hex_bytes(r.file);
  }
  j["split"] = split_json(r.split);
  j["file_range"] = range_json(r.file_range);
  j["rom_range"] = range_json(r.rom_range);
  j["bytes"] = r.bytes;
  j["result"] = r.ok() ? "OK" : "NG";
  j["failure"] = r.ok() ? json(nullptr) : json(failure_name(r.failure));
  j["failed_at"] = r.failed_at ? json(*r.failed_at) : json(nullptr);
  j["exit_status"] = r.exit_status;
  // These keys depend on the write having been entered, not on the command word: a write that ends
  // earlier, for instance with no board found, leaves them out.
  if (r.writes) {
    j["pulse_us"] = r.pulse_us;
    j["add"] = r.add;
    // No pulse figure exists when the check before programming fails, so slowest_byte is then
    // null.
    j["slowest_byte"] = r.max_pulses ? json{{"pulses", *r.max_pulses}, {"budget_pulses", r.budget_pulses}}
                                     : json(nullptr);
  }
  j["failures"] = failures_json(r);
  json doctor = json::array();
  for (const DoctorFinding& f : r.findings) doctor.push_back(finding_json(f));
  j["doctor"] = doctor;
  j["checksums"] = r.checksums ? checksums_json(*r.checksums) : json(nullptr);
  // This asks whether the command accepts the passes option, not whether it was given, so a
  // single-pass or failed read still has both keys.
  if ((r.row->takes & option_bit(Option::passes)) != 0) {
    j["passes"] = r.passes;
    j["unstable"] = unstable_json(r.unstable);
  }
  // Null says that the shape was not examined; an empty array says that it was and nothing was
  // found.
  j["shape"] = r.shape ? shape_json(*r.shape) : json(nullptr);
  if (r.identification) j["identify"] = identification_json(*r.identification, r.image_shapes);
  j["errors"] = r.errors;
  // An indent of -1 keeps the object on one line, and line breaks inside strings are escaped. The
  // replace handler is needed because a path may hold invalid UTF-8, on which the default handler
  // would throw and lose the whole report.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace zek
