// The image's shape in words: the English hint lines that follow a read of
// a whole ROM, in the dialogue and in the one-shot commands alike. Where
// the shape carries the doctor's finding, the line is the doctor's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "rom/shape.h"

namespace zek {

// A size as the lines give it: "8 KB" for whole kilobytes, else "100 bytes".
std::string size_text(uint64_t bytes);

// "the image repeats every 8 KB (2000 bytes): a 2764 in the socket, or A13
// (socket pin 28, pin 26 of the 27256) held or open"
std::string shape_line(const ShapeFinding& finding, const RomType& type);
std::vector<std::string> shape_lines(const std::vector<ShapeFinding>& shape, const RomType& type);

}  // namespace zek
