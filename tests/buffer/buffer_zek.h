// A program object whose buffer is brought up against an emulated DOS, as
// start-up does, with the screen of the bring-up taken away.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "buffer/store.h"
#include "support/script_zek.h"

namespace zek::test {

inline constexpr uint16_t conv_448k = 0x8000;  // leaves a 448 KB block: buffer 0..0x6FFFF
inline constexpr const char* command_prompt = "27256 (12.5v)=";

struct BufferZek : ScriptZek {
  explicit BufferZek(DosConfig config = {}, uint16_t ems_units = 0, std::string keys = {}) : ScriptZek(std::move(keys)) {
    z.dos.config = config;
    z.shell.ems_units = ems_units;
    buf_alloc_main(z.buf);
    if (ems_units != 0) ems_result = buf_init_ems(z.buf, ems_units, z.exits);
    z.buf.buffer_size = z.buf.main_size + z.buf.ems_size;
    buf_fill_all(z.buf, 0xFF);
    dev.take_output();
  }
  // One pass of the command loop on these keys: the screen after the prompt.
  std::string run(const std::string& keys) {
    dev.add_keys(keys);
    command_step(z);
    std::string s = screen();
    EXPECT_EQ(s.rfind(command_prompt, 0), 0u) << s;
    return s.substr(std::string(command_prompt).size());
  }
  int16_t ems_result = -1;
};

// "\n" of an expectation as the console writes it, "\r\n".
inline std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace zek::test
