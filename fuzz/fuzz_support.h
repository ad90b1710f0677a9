// What the harnesses share: one program object with a small buffer (a
// 64 KB conventional block and one 64 KB EMS window after it), made once,
// and the fuzzer's bytes as an open file. The readers need only its buffer
// and a report: the dialogue's, on its console.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "buffer/store.h"
#include "files/files.h"
#include "platform/console/console_device.h"
#include "shell/dialogue_report.h"
#include "shell/menu.h"
#include "shell/zek.h"

namespace zek::fuzz {

inline Zek& program() {
  static ScriptDevice* device = new ScriptDevice;
  static Zek* z = [] {
    Zek* p = new Zek(*device);
    p->menu = menu_table();
    p->dos.config.conv_paragraphs = 0x2000;  // 128 KB free: a 64 KB block
    p->buf.bring_up(1, p->exits);
    return p;
  }();
  device->take_output();
  return *z;
}

// The bytes as a file in memory, open from its start.
inline int memory_file(const uint8_t* data, size_t size) {
  int fd = memfd_create("fuzz", 0);
  if (fd < 0) __builtin_trap();
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) __builtin_trap();
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Runs one reader on the bytes, at load offset 0 so that every input means
// the same; checks what a load promises.
inline void run_reader(LoadOutcome (*reader)(FileReader&), const uint8_t* data, size_t size) {
  Zek& z = program();
  buf_fill_all(z.buf, 0xFF);
  DialogueFileReport screen(z.con);
  FileReader r(z.buf, screen, 0);
  file_attach(r.file, memory_file(data, size), false);
  LoadOutcome outcome = reader(r);
  file_close(r.file);
  const LoadResult& loaded = r.result;
  if (outcome == LoadOutcome::loaded) {
    if (!loaded.range_set || loaded.first > loaded.last || loaded.last >= z.buf.buffer_size()) __builtin_trap();
    if (loaded.count == 0) __builtin_trap();
  } else if (outcome != LoadOutcome::failed) {
    __builtin_trap();
  }
}

}  // namespace zek::fuzz
