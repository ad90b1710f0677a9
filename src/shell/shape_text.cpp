/*
 * Words the findings about a ROM image's shape as English hint lines. shape_lines calls shape_line
 * once for each finding and keeps their order, and shape_line takes a doctor's finding over from
 * finding_line where there is one.
 */
#include "shell/shape_text.h"

#include <cstdio>

#include "shell/doctor_text.h"

namespace zek {

// 2048 gives "2 KB", while 1536 is no whole number of kilobytes and gives "1536 bytes". 0 fails
// the first test and gives "0 bytes".
std::string size_text(uint64_t bytes) {
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes) + " bytes";
}

std::string shape_line(const ShapeFinding& f, const RomType& type) {
  char text[256];
  switch (f.what) {
    case ShapeClass::one_level:
    case ShapeClass::data_bit_same: {
      // Without the doctor's finding there is nothing to word, and the line is empty; shape_lines
      // still adds it.
      if (!f.doctor) return {};
      std::string line = finding_line(*f.doctor, type);
      if (f.what == ShapeClass::one_level && f.doctor->level_read == 0xFF) line += "; or a blank chip";
      return line;
    }
    case ShapeClass::repeats: {
      // A repeats finding must carry at least one line, as the first is read without a test.
      const NamedLine& a = f.lines.front();
      const std::string period = size_text(f.period);
      if (f.fits != nullptr)
        std::snprintf(text, sizeof text,
                      "the image repeats every %s (%lX bytes): a %s in the socket, or A%u (socket pin %u, pin %u "
                      "of the %s) held or open",
                      period.c_str(), static_cast<unsigned long>(f.period), f.fits->title, unsigned{a.bit},
                      unsigned{a.socket_pin}, unsigned{a.chip_pin}, type.title);
      else
        std::snprintf(text, sizeof text,
                      "the image repeats every %s (%lX bytes): A%u (socket pin %u, pin %u of the %s) may be held "
                      "or open",
                      period.c_str(), static_cast<unsigned long>(f.period), unsigned{a.bit}, unsigned{a.socket_pin},
                      unsigned{a.chip_pin}, type.title);
      return text;
    }
    case ShapeClass::half_blank: {
      const unsigned long half = type.size / 2;
      // For a ROM of 8000 hex bytes, half is 4000: the upper half prints as 4000-7FFF, the lower
      // as 0-3FFF.
      const unsigned long first = f.half == 1 ? half : 0;
      std::snprintf(text, sizeof text, "the %s half (%lX-%lX) is all FF, the %s half is not",
                    f.half == 1 ? "upper" : "lower", first, first + half - 1, f.half == 1 ? "lower" : "upper");
      return text;
    }
    case ShapeClass::same_as_lane:
      std::snprintf(text, sizeof text, "the same bytes as %s",
                    f.other_lane == SplitMode::every_byte ? "the whole image" : split_rom_name(f.other_lane));
      return text;
  }
  return {};
}

std::vector<std::string> shape_lines(const std::vector<ShapeFinding>& shape, const RomType& type) {
  std::vector<std::string> lines;
  for (const ShapeFinding& f : shape) lines.push_back(shape_line(f, type));
  return lines;
}

}  // namespace zek
