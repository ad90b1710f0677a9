// The doctor's classification on evidence built by hand: the socket pins
// it names for each package, the order of its lines, their bound, and the
// split set's ROM by its suffix.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "rom/doctor.h"

namespace zek {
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

TEST(DoctorLines, NamesThePinsOfEachPackage) {
  struct Case {
    const char* type;
    RomEvidence evidence;
    std::string line;
  };
  const Case cases[] = {
      {"N32", verify_of(8, 0x5A, 0x52),
       "D3 (socket pin 17, pin 13 of the 2732(normal)) reads 0, the other bits right: that data line is stuck low"},
      {"801", verify_of(8, 0x5A, 0x52),
       "D3 (socket pin 17, pin 17 of the 27801) reads 0, the other bits right: that data line is stuck low"},
      {"64", verify_of(8, 0x00, 0x80),
       "D7 (socket pin 21, pin 19 of the 2764) reads 1, the other bits right: that data line is stuck high or open"},
      {"801", verify_of(8, 0x00, 0xFF),
       "every byte read FF: no chip, no Vcc (socket pin 32), not a 27801, or no Vpp at socket pin 24"},
      {"N32", verify_of(8, 0x12, 0x00),
       "every byte read 00: no chip, no Vcc (socket pin 28), not a 2732(normal), or no Vpp at socket pin 24"},
      {"101", verify_of(8, 0x00, 0xFF),
       "every byte read FF: no chip, no Vcc (socket pin 32), not a 27101, or no Vpp at socket pin 1"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = doctor_lines(c.evidence, type_named(c.type));
    ASSERT_EQ(lines.size(), 1u) << c.type;
    EXPECT_EQ(lines[0], c.line);
  }
}

TEST(DoctorLines, NothingFailedSaysNothingAndNoPatternIsSaid) {
  EXPECT_TRUE(doctor_lines(verify_of(16, 0x12, 0x12), type_named("256")).empty());
  // Bytes wrong in different bits at addresses that share nothing.
  RomEvidence e;
  const uint8_t wanted[] = {0x12, 0x34, 0x56, 0x78};
  const uint8_t read[] = {0x13, 0x36, 0x57, 0x79};
  const uint32_t at[] = {0x1, 0x22, 0x4, 0x38};
  for (uint32_t i = 0; i < 4; ++i) {
    e.read(read[i]);
    e.fail(at[i], read[i], static_cast<uint8_t>(wanted[i] ^ read[i]));
  }
  EXPECT_EQ(doctor_lines(e, type_named("256")),
            std::vector<std::string>{
                "no pattern in the 4 failing bytes: no data line, address line or level in common"});
}

// An address line needs every failure on one side of its bit and reading the
// byte of the other side; two bits that both explain them name neither.
TEST(DoctorLines, AnAddressLineOnlyWhenOneBitExplainsTheFailures) {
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
  EXPECT_EQ(doctor_lines(evidence({11}), type_named("256")).front(),
            "failures only where A11 is 0, each the byte of A11 = 1: A11 (socket pin 25, pin 23 of the 27256) is stuck "
            "high or open");
  EXPECT_EQ(doctor_lines(evidence({11, 12}), type_named("256")).front().rfind("no pattern", 0), 0u);
  // A bit a failure does not share is not the line, whatever it reads.
  EXPECT_EQ(doctor_lines(evidence({0}), type_named("256")).front().rfind("no pattern", 0), 0u);
}

TEST(DoctorLines, AtMostTwoLinesAndTheSplitRomFirst) {
  // A write into an empty socket: FF everywhere, and a byte past the budget.
  RomEvidence e{.command = DoctorCommand::write, .split_mode = SplitMode::quad_2};
  e.read(0xFF);
  e.read(0xFF);
  e.fail(0x10, 0xFF, 0xFF);
  e.not_programmed = true;
  e.max_pulses = 10;
  e.budget_pulses = 10;
  std::vector<std::string> lines = doctor_lines(e, type_named("512"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "the /C ROM (bytes 2 of 4): every byte read FF: no chip, no Vcc (socket pin 30), not a 27512, or no Vpp at "
            "socket pin 24");
  EXPECT_EQ(lines[1], "a byte would not program in 10 of 10 pulses: a worn chip, or Vpp too low (12.5 V at socket pin 24)");
}

// The failures whose partners are looked at stay bounded however many bytes fail.
TEST(DoctorLines, TheEvidenceIsBounded) {
  RomEvidence e;
  for (uint32_t a = 0; a < 1000; ++a) e.fail(a, 0xFF, 0xFF);
  uint32_t taken = 0;
  for (int i = 0; i < 1000; ++i) taken += e.take_partners() ? 1 : 0;
  EXPECT_EQ(taken, RomEvidence::partner_limit);
}


}  // namespace
}  // namespace zek
