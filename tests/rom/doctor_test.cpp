// The doctor's classification on evidence built by hand: the class of each
// finding, the lines it names with their levels and the socket and chip pins
// of each package, its figures, the order of the findings, their bound, and
// the split set's ROM.
#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "rom/doctor.h"

namespace zek {

// A finding in a failed assertion's message.
void PrintTo(const DoctorFinding& f, std::ostream* out) {
  *out << "{class " << static_cast<int>(f.what) << (f.certainty == Certainty::firm ? " firm" : " guess") << " split "
       << static_cast<int>(f.split_mode) << " lines";
  for (const NamedLine& l : f.lines)
    *out << " [" << static_cast<int>(l.line) << ":" << int{l.bit} << " level " << static_cast<int>(l.level)
         << " socket " << int{l.socket_pin} << " chip " << int{l.chip_pin} << "]";
  *out << " count " << f.count << " read " << int{f.level_read} << " address " << int{f.address_value} << " pulses "
       << f.pulses << "/" << f.budget_pulses << " bit " << int{f.bit} << " shift " << f.shift << "}";
}

namespace {

const RomType& type_named(const std::string& name) {
  for (const RomType& t : builtin_rom_types)
    if (name == t.name) return t;
  throw std::runtime_error("no type " + name);
}

// A verify (or another command) of bytes 0..count-1 wanting `wanted`, each
// read as `read`.
RomEvidence verify_of(uint32_t count, uint8_t wanted, uint8_t read, DoctorCommand command = DoctorCommand::verify) {
  RomEvidence e{.command = command, .first_address = 0};
  for (uint32_t a = 0; a < count; ++a) {
    e.read(read);
    if (read != wanted) e.fail(a, read, static_cast<uint8_t>(wanted ^ read));
  }
  return e;
}

// A failure at each address, the bytes read alternating 00 and FF, each
// the opposite of what was wanted: no data line or level in common.
RomEvidence failing_at(const std::vector<uint32_t>& addresses) {
  RomEvidence e;
  for (size_t i = 0; i < addresses.size(); ++i) {
    const uint8_t read = i % 2 == 0 ? 0x00 : 0xFF;
    e.read(read);
    e.fail(addresses[i], read, 0xFF);
  }
  return e;
}

NamedLine line(ChipLine which, unsigned bit, LineLevel level, uint8_t socket_pin, uint8_t chip_pin) {
  return {.line = which, .bit = static_cast<uint8_t>(bit), .level = level, .socket_pin = socket_pin, .chip_pin = chip_pin};
}

// Evidence for a type, and the one finding it gives.
struct FindingCase {
  const char* type;
  RomEvidence evidence;
  DoctorFinding finding;
};

void expect_each(std::span<const FindingCase> cases) {
  for (const FindingCase& c : cases)
    EXPECT_EQ(doctor_findings(c.evidence, type_named(c.type)), std::vector<DoctorFinding>{c.finding}) << c.type;
}

TEST(DoctorFindings, NameThePinsOfEachPackage) {
  const FindingCase cases[] = {
      {"N32", verify_of(8, 0x5A, 0x52),
       {.what = FindingClass::data_line_stuck, .certainty = Certainty::firm,
        .lines = {line(ChipLine::data, 3, LineLevel::low, 17, 13)}}},
      {"801", verify_of(8, 0x5A, 0x52),
       {.what = FindingClass::data_line_stuck, .certainty = Certainty::firm,
        .lines = {line(ChipLine::data, 3, LineLevel::low, 17, 17)}}},
      {"64", verify_of(8, 0x00, 0x80),
       {.what = FindingClass::data_line_stuck, .certainty = Certainty::firm,
        .lines = {line(ChipLine::data, 7, LineLevel::high, 21, 19)}}},
      // Every byte FF: no Vcc, or a control pin of the package.
      {"801", verify_of(8, 0x00, 0xFF, DoctorCommand::write),
       {.what = FindingClass::one_level, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vcc, 0, LineLevel::open, 32, 32), line(ChipLine::oe, 0, LineLevel::open, 24, 24),
                  line(ChipLine::ce, 0, LineLevel::open, 22, 22)},
        .level_read = 0xFF}},
      {"N32", verify_of(8, 0x12, 0x00),
       {.what = FindingClass::one_level, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vcc, 0, LineLevel::open, 28, 24), line(ChipLine::vpp, 0, LineLevel::open, 24, 20)},
        .level_read = 0x00}},
      {"101", verify_of(8, 0x00, 0xFF, DoctorCommand::write),
       {.what = FindingClass::one_level, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vcc, 0, LineLevel::open, 32, 32), line(ChipLine::oe, 0, LineLevel::open, 24, 24),
                  line(ChipLine::ce, 0, LineLevel::open, 22, 22), line(ChipLine::pgm, 0, LineLevel::open, 31, 31),
                  line(ChipLine::vpp, 0, LineLevel::open, 1, 1)},
        .level_read = 0xFF}},
  };
  expect_each(cases);
}

// The classes the cases above leave out, each with its figures.
TEST(DoctorFindings, EachClassWithItsFigures) {
  RomEvidence wrong_d2;  // D2 alone wrong in 20 bytes, though it reads both levels
  for (uint32_t a = 0; a < 20; ++a) {
    const uint8_t read = a % 2 == 0 ? 0x04 : 0x00;
    wrong_d2.read(read);
    wrong_d2.fail(a, read, 0x04);
  }
  // D3 reads 0 in every byte, other bits wrong as well: in a verify the
  // chip holds other data; in a blank check the line may be held.
  RomEvidence text_in_chip;
  RomEvidence d3_held{.command = DoctorCommand::check};
  for (uint32_t a = 0; a < 20; ++a) {
    const auto read = static_cast<uint8_t>((a * 37) & 0xF7);
    for (RomEvidence* e : {&text_in_chip, &d3_held}) {
      e->read(read);
      e->fail(a, read, static_cast<uint8_t>(~read));
    }
  }
  // Every failure has A11 at 1; each other bit is 0 in some and 1 in another.
  std::vector<uint32_t> a11_set = {0xFFF};
  for (uint32_t a = 0x800; a < 0x810; ++a) a11_set.push_back(a);
  RomEvidence not_blank{.command = DoctorCommand::check};
  for (uint8_t read : {0xFF, 0x7E, 0xFF, 0xBD, 0xDB}) {
    not_blank.read(read);
    if (read != 0xFF) not_blank.fail(read, read, static_cast<uint8_t>(~read));
  }
  RomEvidence needs_erase{.command = DoctorCommand::write};
  needs_erase.read(0xF0);
  needs_erase.read(0x0F);
  needs_erase.fail(3, 0x0F, 0x30);
  needs_erase.no_erase = true;
  RomEvidence near_budget{.command = DoctorCommand::write};
  near_budget.read(0xF0);
  near_budget.read(0x0F);
  near_budget.fail(3, 0x0F, 0x30);
  near_budget.max_pulses = 8;
  near_budget.budget_pulses = 10;

  const FindingCase cases[] = {
      // D3 held low and D0 high, the only bits wrong: two lines.
      {"256", verify_of(8, 0x5A, 0x53),
       {.what = FindingClass::data_lines_stuck, .certainty = Certainty::firm,
        .lines = {line(ChipLine::data, 0, LineLevel::high, 13, 11), line(ChipLine::data, 3, LineLevel::low, 17, 15)}}},
      {"256", d3_held,
       {.what = FindingClass::data_line_held, .certainty = Certainty::guess,
        .lines = {line(ChipLine::data, 3, LineLevel::low, 17, 15)}, .count = 20}},
      {"256", text_in_chip, {.what = FindingClass::other_data, .certainty = Certainty::firm, .count = 20, .bit = 3}},
      {"256", wrong_d2, {.what = FindingClass::one_bit_differs, .certainty = Certainty::firm, .count = 20, .bit = 2}},
      {"N32", failing_at(a11_set),
       {.what = FindingClass::address_line_shared, .certainty = Certainty::firm, .count = 17, .address_value = 1,
        .bit = 11}},
      {"256", not_blank, {.what = FindingClass::not_blank, .certainty = Certainty::firm, .count = 3}},
      {"256", needs_erase, {.what = FindingClass::needs_erase, .certainty = Certainty::firm}},
      {"N32", near_budget,
       {.what = FindingClass::near_budget, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vpp, 0, LineLevel::unknown, 24, 20)}, .pulses = 8, .budget_pulses = 10}},
  };
  expect_each(cases);
}

// A write that read blank at 0..stop-1, programmed each, and stopped at
// stop reading `read` where it wanted 0x0F over it; partner_bits as the
// write found them.
RomEvidence write_stopped_at(uint32_t stop, uint8_t read, uint32_t partner_bits) {
  RomEvidence e{.command = DoctorCommand::write, .first_address = 0, .budget_pulses = 10};
  for (uint32_t a = 0; a < stop; ++a) {
    e.read_before_pulse(a, 0xFF);
    e.read(static_cast<uint8_t>(a));
  }
  e.read_before_pulse(stop, read);
  e.fail(stop, read, static_cast<uint8_t>(0x0F & ~read), 0x0F);
  e.no_erase = true;
  e.failed_at = stop;
  e.failed_read = read;
  e.write_partner_bits = partner_bits;
  return e;
}

// A verify from 0 with a failure at each address, reading `read(a)` where
// the file wants `wanted(a)`, and each partner and shift looked at; the
// other bytes read right.
template <typename Read, typename Wanted>
RomEvidence verify_failing(const std::vector<uint32_t>& at, Read read, Wanted wanted, unsigned partner_bit, int shift) {
  RomEvidence e{.first_address = 0};
  e.read(0x5A);  // the bytes that read right
  e.read(0xA5);
  for (uint32_t a : at) {
    const uint8_t r = read(a);
    e.read(r);
    e.fail(a, r, static_cast<uint8_t>(r ^ wanted(a)), wanted(a));
    EXPECT_TRUE(e.take_partners());
    if (partner_bit < 20) e.partner(partner_bit, r, r);
    if (shift != 0) e.shifted(shift, r, r);
  }
  return e;
}

// The classes of a write's own evidence, of a different file, and of a write
// that programmed slowly.
TEST(DoctorFindings, WhatAWriteAndADifferentFileShow) {
  using Confirmation = RomEvidence::Confirmation;
  const NamedLine a4 = line(ChipLine::address, 4, LineLevel::unknown, 8, 6);
  const DoctorFinding a4_guess = {.what = FindingClass::address_line_written, .certainty = Certainty::guess,
                                  .lines = {a4}, .count = 0x13, .level_read = 0x03, .address_value = 1};
  DoctorFinding a4_firm = a4_guess;
  a4_firm.certainty = Certainty::firm;
  DoctorFinding a4_reread = a4_guess;
  a4_reread.read_again = 0x07;
  RomEvidence confirmed = write_stopped_at(0x13, 0x03, 1u << 4);
  confirmed.confirmation = Confirmation::confirmed;
  RomEvidence disagrees = write_stopped_at(0x13, 0x03, 1u << 4);
  disagrees.confirmation = Confirmation::disagrees;
  disagrees.confirm_read = 0x07;
  RomEvidence set_aside = write_stopped_at(0x13, 0x03, 1u << 4);
  set_aside.confirmation = Confirmation::set_aside;
  RomEvidence checked = write_stopped_at(0x13, 0x03, 0);
  checked.checked_writable = true;
  RomEvidence slow{.command = DoctorCommand::write, .written = true, .max_pulses = 7, .budget_pulses = 10,
                   .slowest_at = 5};
  RomEvidence healthy = slow;
  healthy.max_pulses = 6;

  std::vector<uint32_t> upper;  // the upper half of a 27256, every 97th byte
  for (uint32_t a = 0x4000; a < 0x8000; a += 97) upper.push_back(a);
  std::vector<uint32_t> everywhere;  // no address bit shared
  for (uint32_t a = 0; a < 0x8000; a += 0x1001) everywhere.push_back(a);
  everywhere.push_back(0x7FFF);
  auto some = [](uint32_t a) { return static_cast<uint8_t>(a * 7 + 1); };
  auto ff = [](uint32_t) { return uint8_t{0xFF}; };

  const FindingCase cases[] = {
      {"256", write_stopped_at(0x13, 0x03, 1u << 4), a4_guess},
      {"256", confirmed, a4_firm},
      {"256", disagrees, a4_reread},
      // Reads that show no line: the byte needed an erase after all.
      {"256", set_aside, {.what = FindingClass::needs_erase, .certainty = Certainty::firm}},
      // Found writable just before: the write's pulses reached it.
      {"256", checked,
       {.what = FindingClass::changed_in_write, .certainty = Certainty::guess,
        .lines = {line(ChipLine::pgm, 0, LineLevel::low, 22, 20)}, .count = 0x13, .level_read = 0x03}},
      {"256", verify_failing(upper, some, [](uint32_t a) { return static_cast<uint8_t>(a * 7 + 2); }, 14, 0),
       {.what = FindingClass::repeat_or_top_line, .certainty = Certainty::guess,
        .lines = {line(ChipLine::address, 14, LineLevel::low, 29, 27)}, .address_value = 1}},
      {"256", verify_failing(upper, ff, some, 99, 0),
       {.what = FindingClass::shorter_image, .certainty = Certainty::firm, .count = 0x4000}},
      {"256", verify_failing(upper, some, ff, 99, 0),
       {.what = FindingClass::shorter_file, .certainty = Certainty::firm, .count = 0x4000}},
      {"256", verify_failing(everywhere, some, ff, 99, 3),
       {.what = FindingClass::shifted_file, .certainty = Certainty::firm, .count = 9, .shift = 3}},
      {"256", verify_failing({0x123}, some, ff, 99, 0),
       {.what = FindingClass::one_byte, .certainty = Certainty::firm, .count = 0x123}},
      {"256", slow,
       {.what = FindingClass::slow_programming, .certainty = Certainty::firm, .count = 5, .pulses = 7,
        .budget_pulses = 10}},
  };
  expect_each(cases);
  EXPECT_TRUE(doctor_findings(healthy, type_named("256")).empty());
}

TEST(DoctorFindings, NothingFailedFindsNothingAndElseNoPattern) {
  EXPECT_TRUE(doctor_findings(verify_of(16, 0x12, 0x12), type_named("256")).empty());
  // Bytes wrong in different bits at addresses that share nothing: a few
  // are a different version of the file; many, no pattern.
  auto differing = [](uint32_t count) {
    RomEvidence e{.first_address = 0};
    for (uint32_t i = 0; i < count; ++i) {
      const auto read = static_cast<uint8_t>(i * 0x35 + 1);
      e.read(read);
      e.fail((i * 0x2F1) % 0x8000, read, static_cast<uint8_t>(1u << (i % 8)));
    }
    return e;
  };
  const DoctorFinding few = {.what = FindingClass::few_bytes, .certainty = Certainty::firm, .count = 4};
  EXPECT_EQ(doctor_findings(differing(4), type_named("256")), std::vector<DoctorFinding>{few});
  const DoctorFinding none = {.what = FindingClass::no_pattern, .certainty = Certainty::firm, .count = 40};
  EXPECT_EQ(doctor_findings(differing(40), type_named("256")), std::vector<DoctorFinding>{none});
}

// An address line needs every failure on one side of its bit and reading the
// byte of the other side; two bits that both explain them name neither.
TEST(DoctorFindings, AnAddressLineOnlyWhenOneBitExplainsTheFailures) {
  auto evidence = [](std::vector<unsigned> partner_bits) -> RomEvidence {
    RomEvidence e;
    for (uint32_t a : {0x000u, 0x011u, 0x0E2u}) {  // A8 and up 0 in all: A8 to A14 shared
      e.read(0x55);
      e.fail(a, 0x55, 0xFF);
      EXPECT_TRUE(e.take_partners());
      for (unsigned bit : partner_bits) e.partner(bit, 0x55, 0x55);
    }
    return e;
  };
  const DoctorFinding a11 = {.what = FindingClass::address_line_stuck, .certainty = Certainty::firm,
                             .lines = {line(ChipLine::address, 11, LineLevel::high, 25, 23)}, .address_value = 0};
  EXPECT_EQ(doctor_findings(evidence({11}), type_named("256")), std::vector<DoctorFinding>{a11});
  EXPECT_TRUE(doctor_findings(evidence({11, 12}), type_named("256")).front().lines.empty());
  // A bit a failure does not share is not the line, whatever it reads.
  EXPECT_TRUE(doctor_findings(evidence({0}), type_named("256")).front().lines.empty());
}

TEST(DoctorFindings, AtMostTwoAndEachOfTheSplitRom) {
  // A verify that read FF everywhere: a blank chip, or no chip.
  RomEvidence e{.command = DoctorCommand::verify, .split_mode = SplitMode::quad_2};
  e.read(0xFF);
  e.read(0xFF);
  e.fail(0x10, 0xFF, 0x0F);
  const std::vector<DoctorFinding> expected = {
      {.what = FindingClass::reads_blank, .certainty = Certainty::firm, .split_mode = SplitMode::quad_2},
      {.what = FindingClass::one_level, .certainty = Certainty::guess, .split_mode = SplitMode::quad_2,
       .lines = {line(ChipLine::vcc, 0, LineLevel::open, 30, 28), line(ChipLine::oe, 0, LineLevel::open, 24, 22),
                 line(ChipLine::ce, 0, LineLevel::open, 22, 20)},
       .level_read = 0xFF},
  };
  EXPECT_EQ(doctor_findings(e, type_named("512")), expected);
  // A write into an empty socket reads FF too, a byte past the budget: the
  // evidence is of a line, so the pulses add nothing.
  e.command = DoctorCommand::write;
  e.not_programmed = true;
  e.max_pulses = 10;
  e.budget_pulses = 10;
  EXPECT_EQ(doctor_findings(e, type_named("512")), std::vector<DoctorFinding>{expected[1]});
}

// The failures whose partners are looked at stay bounded however many bytes fail.
TEST(DoctorFindings, TheEvidenceIsBounded) {
  RomEvidence e;
  for (uint32_t a = 0; a < 1000; ++a) e.fail(a, 0xFF, 0xFF);
  uint32_t taken = 0;
  for (int i = 0; i < 1000; ++i) taken += e.take_partners() ? 1 : 0;
  EXPECT_EQ(taken, RomEvidence::partner_limit);
}

}  // namespace
}  // namespace zek
