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
       << f.pulses << "/" << f.budget_pulses << "}";
}

namespace {

const RomType& type_named(const std::string& name) {
  for (const RomType& t : builtin_rom_types)
    if (name == t.name) return t;
  throw std::runtime_error("no type " + name);
}

// A verify of bytes 0..count-1 wanting `wanted`, each read as `read`.
RomEvidence verify_of(uint32_t count, uint8_t wanted, uint8_t read) {
  RomEvidence e;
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
      {"801", verify_of(8, 0x00, 0xFF),
       {.what = FindingClass::one_level, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vcc, 0, LineLevel::open, 32, 32), line(ChipLine::vpp, 0, LineLevel::open, 24, 24)},
        .level_read = 0xFF}},
      {"N32", verify_of(8, 0x12, 0x00),
       {.what = FindingClass::one_level, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vcc, 0, LineLevel::open, 28, 24), line(ChipLine::vpp, 0, LineLevel::open, 24, 20)},
        .level_read = 0x00}},
      {"101", verify_of(8, 0x00, 0xFF),
       {.what = FindingClass::one_level, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vcc, 0, LineLevel::open, 32, 32), line(ChipLine::vpp, 0, LineLevel::open, 1, 1)},
        .level_read = 0xFF}},
  };
  expect_each(cases);
}

// The classes the cases above leave out, each with its figures.
TEST(DoctorFindings, EachClassWithItsFigures) {
  RomEvidence wrong_d2;  // D2 alone wrong in four bytes, though it reads both levels
  for (uint32_t a = 0; a < 4; ++a) {
    const uint8_t read = a % 2 == 0 ? 0x04 : 0x00;
    wrong_d2.read(read);
    wrong_d2.fail(a, read, 0x04);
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
      // D3 held low, D0 wrong too.
      {"256", verify_of(8, 0x5A, 0x53),
       {.what = FindingClass::data_line_held, .certainty = Certainty::guess,
        .lines = {line(ChipLine::data, 3, LineLevel::low, 17, 15)}, .count = 8}},
      {"256", wrong_d2,
       {.what = FindingClass::data_line_wrong, .certainty = Certainty::guess,
        .lines = {line(ChipLine::data, 2, LineLevel::unknown, 15, 13)}}},
      {"N32", failing_at(a11_set),
       {.what = FindingClass::address_line_shared, .certainty = Certainty::guess,
        .lines = {line(ChipLine::address, 11, LineLevel::unknown, 25, 21)}, .address_value = 1}},
      {"256", not_blank, {.what = FindingClass::not_blank, .certainty = Certainty::firm, .count = 3}},
      {"256", needs_erase, {.what = FindingClass::needs_erase, .certainty = Certainty::firm}},
      {"N32", near_budget,
       {.what = FindingClass::near_budget, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vpp, 0, LineLevel::unknown, 24, 20)}, .pulses = 8, .budget_pulses = 10}},
  };
  expect_each(cases);
}

TEST(DoctorFindings, NothingFailedFindsNothingAndElseNoPattern) {
  EXPECT_TRUE(doctor_findings(verify_of(16, 0x12, 0x12), type_named("256")).empty());
  // Bytes wrong in different bits at addresses that share nothing.
  RomEvidence e;
  const uint8_t wanted[] = {0x12, 0x34, 0x56, 0x78};
  const uint8_t read[] = {0x13, 0x36, 0x57, 0x79};
  const uint32_t at[] = {0x1, 0x22, 0x4, 0x38};
  for (uint32_t i = 0; i < 4; ++i) {
    e.read(read[i]);
    e.fail(at[i], read[i], static_cast<uint8_t>(wanted[i] ^ read[i]));
  }
  const DoctorFinding none = {.what = FindingClass::no_pattern, .certainty = Certainty::firm, .count = 4};
  EXPECT_EQ(doctor_findings(e, type_named("256")), std::vector<DoctorFinding>{none});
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
  EXPECT_EQ(doctor_findings(evidence({11, 12}), type_named("256")).front().what, FindingClass::no_pattern);
  // A bit a failure does not share is not the line, whatever it reads.
  EXPECT_EQ(doctor_findings(evidence({0}), type_named("256")).front().what, FindingClass::no_pattern);
}

TEST(DoctorFindings, AtMostTwoAndEachOfTheSplitRom) {
  // A write into an empty socket: FF everywhere, and a byte past the budget.
  RomEvidence e{.command = DoctorCommand::write, .split_mode = SplitMode::quad_2};
  e.read(0xFF);
  e.read(0xFF);
  e.fail(0x10, 0xFF, 0xFF);
  e.not_programmed = true;
  e.max_pulses = 10;
  e.budget_pulses = 10;
  const std::vector<DoctorFinding> expected = {
      {.what = FindingClass::one_level, .certainty = Certainty::guess, .split_mode = SplitMode::quad_2,
       .lines = {line(ChipLine::vcc, 0, LineLevel::open, 30, 28), line(ChipLine::vpp, 0, LineLevel::open, 24, 22)},
       .level_read = 0xFF},
      {.what = FindingClass::not_programmed, .certainty = Certainty::guess, .split_mode = SplitMode::quad_2,
       .lines = {line(ChipLine::vpp, 0, LineLevel::unknown, 24, 22)}, .pulses = 10, .budget_pulses = 10},
  };
  EXPECT_EQ(doctor_findings(e, type_named("512")), expected);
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
