/*
 * Turns an Identification into output lines and an exit status. Matches and DAT errors are worded
 * separately, and both feed the status.
 */
#include "shell/identify_text.h"

#include "shell/exit_status.h"
#include "shell/shape_text.h"

namespace zek {

std::vector<std::string> identify_lines(const Identification& id) {
  std::vector<std::string> lines;
  for (const ImageResult& image : id.images) {
    if (!image.matched()) {
      // An image with no look-up has no checksums to show, so it gets no line.
      if (image.lookups.empty()) continue;
      const ImageLookup& whole = image.lookups.front();
      lines.push_back(image.name + ": no match (" + std::to_string(whole.size) + " bytes, CRC32 " +
                      crc32_text(whole.sums.crc32) + ", SHA-1 " + sha1_text(whole.sums.sha1) + ")");
      continue;
    }
    for (size_t l = 0; l < image.lookups.size(); ++l) {
      const ImageLookup& lookup = image.lookups[l];
      // The first look-up covers the whole image and keeps its bare name; later ones add their
      // size.
      const std::string name = l == 0 ? image.name : image.name + " as " + size_text(lookup.size);
      for (const DatMatch& m : lookup.matches)
        lines.push_back(name + ": " + id.dats.at(m.dat).name + ": " + m.set + ", " + m.rom +
                        (m.sha1_confirmed ? " (SHA-1 confirmed)" : " (CRC32 only)"));
    }
  }
  return lines;
}

std::vector<std::string> dat_error_lines(const Identification& id) {
  std::vector<std::string> lines;
  for (const DatError& e : id.errors)
    lines.push_back(e.file + (e.line != 0 ? ":" + std::to_string(e.line) : std::string()) + ": " + e.what);
  return lines;
}

int identify_exit_status(const Identification& id, bool image_unreadable) {
  // Read failures outrank a missing match: the status is 1 even if every image was named.
  if (image_unreadable || !id.errors.empty()) return exit_start_up_failed;
  return id.all_matched() ? exit_done : exit_commands_failed;
}

}  // namespace zek
