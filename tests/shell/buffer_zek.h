// A program object whose buffer is brought up against an emulated DOS, as
// start-up does, with the screen of the bring-up taken away.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "buffer/store.h"
#include "buffer/store_rig.h"
#include "support/script_zek.h"

namespace zek::test {

inline constexpr const char* command_prompt = "27256 (12.5v)=";

struct BufferZek : ScriptZek {
  explicit BufferZek(DosConfig config = {}, uint16_t ems_units = 0, std::string keys = {}) : ScriptZek(std::move(keys)) {
    z.dos.config = config;
    z.shell.ems_units = ems_units;
    ems = z.buf.bring_up(ems_units, z.exits).ems;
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
  EmsOutcome ems = EmsOutcome::not_wanted;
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
