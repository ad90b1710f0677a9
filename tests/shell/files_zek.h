// A fresh program with its buffer brought up, in a fresh current directory,
// for the file commands and the current data file.
#pragma once

#include <cstdint>
#include <string>

#include "buffer/store.h"
#include "files/files.h"
#include "files/files_fixture.h"
#include "shell/commands/file_commands.h"
#include "shell/startup.h"
#include "support/script_zek.h"
#include "support/temp_dir.h"

namespace zek::test {

struct FilesZek {
  // conv_kb: the largest free conventional block; ems_units: 64 KB units of EMS after it.
  explicit FilesZek(uint32_t conv_kb = 960, uint16_t ems_units = 0, std::string keys = {}) : sz(std::move(keys)) {
    z.dos.config = files_dos(conv_kb);
    z.buf.bring_up(ems_units, z.exits);
    buf_fill_all(z.buf, 0xFF);
  }

  // Loads bytes from a file of that name at the offset as the current data
  // file; the screen it printed.
  std::string load(const std::string& name, const std::string& bytes, int32_t offset = 0) {
    write_file(name, bytes);
    z.shell.file_name = name;
    z.shell.load_offset = offset;
    loaded = load_current_file(z);
    result = loaded.outcome;
    return sz.screen();
  }

  std::string bytes(uint32_t address, uint32_t count) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(static_cast<char>(buf_get(z.buf, address + i)));
    return out;
  }

  TempCwd dir;
  ScriptZek sz;
  Zek& z = sz.z;
  LoadOutcome result = LoadOutcome::no_file;
  LoadResult loaded;  // of the last load
};

}  // namespace zek::test
