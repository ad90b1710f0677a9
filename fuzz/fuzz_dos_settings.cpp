// The ZEK_DOS reader on arbitrary text: a text it refuses leaves the
// settings as they were and names ZEK_DOS; a text it takes gives settings
// within what the emulated DOS holds, which written back as ZEK_DOS text
// read back the same.
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"

namespace {

bool same(const zek::DosConfig& a, const zek::DosConfig& b) {
  return a.conv_paragraphs == b.conv_paragraphs && a.conv_refuse == b.conv_refuse && a.ems_pages == b.ems_pages &&
         a.ems_version == b.ems_version && a.ems_frames == b.ems_frames &&
         a.ems_frames_consecutive == b.ems_frames_consecutive && a.ems_is_device == b.ems_is_device &&
         a.ems_status == b.ems_status && a.ems_alloc_refuse == b.ems_alloc_refuse && a.ems_map_fail == b.ems_map_fail;
}

std::string text_of(const zek::DosConfig& c) {
  char text[400];
  std::snprintf(text, sizeof text,
                "conv=%u,conv-alloc=%s,ems=%u,ems-version=%u.%u,ems-frames=%u,ems-frame-layout=%s,ems-device=%s,"
                "ems-status=%X,ems-alloc=%s,ems-map=%s",
                (c.conv_paragraphs + 63u) / 64u, c.conv_refuse ? "refuse" : "ok", c.ems_pages, c.ems_version >> 4,
                c.ems_version & 0x0Fu, c.ems_frames, c.ems_frames_consecutive ? "consecutive" : "gap",
                c.ems_is_device ? "device" : "file", c.ems_status, c.ems_alloc_refuse ? "refuse" : "ok",
                c.ems_map_fail ? "fail" : "ok");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));  // an environment value ends at its first NUL
  zek::DosConfig config;
  config.ems_pages = 7;  // settings not named keep what they were
  const zek::DosConfig before = config;
  std::string error;
  if (!zek::dos_config_parse(text.c_str(), config, error)) {
    if (!same(config, before) || error.rfind("ZEK_DOS: ", 0) != 0) __builtin_trap();
    return 0;
  }
  if (config.conv_paragraphs > zek::conv_paragraphs_max || config.ems_frames > zek::ems_max_frames) __builtin_trap();
  if ((config.ems_version >> 4) > 9 || (config.ems_version & 0x0F) > 9) __builtin_trap();
  zek::DosConfig again;
  std::string again_error;
  if (!zek::dos_config_parse(text_of(config).c_str(), again, again_error) || !same(again, config)) __builtin_trap();
  return 0;
}
