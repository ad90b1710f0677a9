#include "shell/oneshot/oneshot.h"

#include "shell/oneshot/json_report.h"
#include "shell/oneshot/progress.h"
#include "shell/oneshot/request.h"
#include "shell/oneshot/shot_result.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "board/check.h"
#include "board/board_report.h"
#include "board/start.h"
#include "buffer/store.h"
#include "files/checksums.h"
#include "files/dat/identify.h"
#include "files/files.h"
#include "platform/console/console.h"
#include "platform/console/end_signal.h"
#include "platform/console/terminal_signals.h"
#include "platform/console/text.h"
#include "platform/console/wrap.h"
#include "platform/lang/language.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_failure.h"
#include "rom/doctor.h"
#include "rom/operations.h"
#include "rom/passes.h"
#include "rom/shape.h"
#include "rom/socket.h"
#include "shell/config.h"
#include "shell/dialogue_report.h"
#include "shell/hints.h"
#include "shell/doctor_text.h"
#include "shell/environment.h"
#include "shell/exit_status.h"
#include "shell/identify_text.h"
#include "shell/run.h"
#include "shell/shape_text.h"
#include "shell/socket_drawing.h"
#include "shell/startup.h"
#include "shell/zek.h"
#include "sim/pc.h"

namespace zek {

namespace {

// A line that names the problem, on standard error: nothing went to the board.
struct Refusal {
  std::string line;
};

[[noreturn]] void refuse(const Request& r, const std::string& why) {
  throw Refusal{std::string("zek ") + r.row->word + ": " + why};
}

// The program object's own console. The one-shot commands show their report
// instead: what the dialogue's code would print there goes nowhere, and it
// takes no key. A poll of it is where an ending signal is acted on.
class UnshownDevice final : public ConsoleDevice {
 public:
  void write(const char*, size_t) override {}
  void flush() override {}
  int poll_key() override {
    leave_if_signalled();
    return -1;
  }
  int wait_key() override {
    leave_if_signalled();
    return -1;
  }
  bool input_ended() override { return true; }
  bool scripted() const override { return true; }
  void poll_without_key() override { leave_if_signalled(); }
};

// Where the lines go: the summary and the failing bytes to standard output
// (standard error when the image goes there), problems, advice and reasons
// to standard error. The program's texts (CP932) are shown in the console's
// encoding; a path is shown as its bytes.
class Streams {
 public:
  Streams(ConsoleEncoding encoding, bool image_on_stdout)
      : summary(image_on_stdout ? stderr : stdout), encoding_(encoding) {}

  // A text of the program's (CP932) as the console shows it.
  std::string shown(std::string_view cp932) const {
    if (encoding_ == ConsoleEncoding::cp932) return std::string(cp932);
    return cp932_to_utf8(cp932).value_or(std::string(cp932));
  }
  // A line, ended and written out at once.
  static void line(FILE* to, const std::string& text) {
    std::fputs(text.c_str(), to);
    std::fputc('\n', to);
    std::fflush(to);
  }
  // A line zek adds, in English wrapped at blanks to the width of `to`
  // (a terminal's, else 80 columns), its continuations under the text after
  // `indent` blanks (by default its own leading blanks and two more); the
  // system's texts keep every line whole.
  // A text of several lines has each wrapped on its own, the last one ended.
  static void wrapped(FILE* to, const std::string& text, size_t indent = wrap_as_the_line) {
    if (current_language() != Language::english) return lines(to, text);
    std::fputs(wrapped_for(fileno(to), text, indent).c_str(), to);
    std::fflush(to);
  }
  // Lines as they are, the last one ended.
  static void lines(FILE* to, const std::string& text) {
    std::fputs(text.c_str(), to);
    if (!text.empty() && text.back() != '\n') std::fputc('\n', to);
    std::fflush(to);
  }

  FILE* const summary;            // the summary and the failing bytes
  FILE* const problems = stderr;  // problems, advice and reasons

 private:
  ConsoleEncoding encoding_;
};

void print_types(const RomCatalogue& rom) {
  char line[128];
  for (const RomType& t : rom.rom_types) {
    std::snprintf(line, sizeof line, "%-5s %-14s %7lu  Vcc %-4s Vpp %-4s %5u us  +%d", t.name, t.title,
                  static_cast<unsigned long>(t.size), vcc_texts[t.vcc_index], vpp_texts[t.vpp_index],
                  unsigned{t.tpw}, int{t.add});
    Streams::line(stdout, line);
  }
}

// What the files layer reports: the error lines, each with the system's reason.
class FileLines final : public FileReport {
 public:
  void reading(const std::string&, FileFormat) override {}
  void loaded(uint32_t, uint32_t, uint32_t) override {}
  void saving(const std::string&, FileFormat, uint32_t, uint32_t) override {}
  void failed_at(FileError error, uint32_t address) override {
    past_buffer = past_buffer || error == FileError::buffer_over;
    add(file_error_line(error, address), nullptr);
  }
  void failed(FileError error, const char* why) override { add(file_error_line(error, std::nullopt), why); }
  std::string take() { return std::exchange(lines_, {}); }
  bool past_buffer = false;  // a load stopped at the buffer's end

 private:
  void add(const std::string& line, const char* why) {
    lines_ += cp932_to_utf8(line).value_or(line);
    if (why != nullptr) lines_ += std::string(" (") + why + ")";
    lines_ += "\n";
  }
  std::string lines_;
};

// The system's reason for the last failed call, with what was tried.
std::string system_reason(const std::string& path, const std::string& what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

// All the bytes of a descriptor, to its end; a refusal with the system's
// reason, after what was tried, when a read fails. A signal that ends the
// program is acted on.
std::vector<uint8_t> read_to_end(const Request& r, int fd, const std::string& path, const std::string& what) {
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n == 0) return bytes;
    if (n < 0 && errno == EINTR) {
      leave_if_signalled();
      continue;
    }
    if (n < 0) refuse(r, system_reason(path, what));
    bytes.insert(bytes.end(), block, block + n);
  }
}

// Standard input, all of it, in a file of memory: the loaders read a regular
// file, whose length they know.
int hold_standard_input(const Request& r) {
  const std::vector<uint8_t> bytes = read_to_end(r, STDIN_FILENO, "-", "cannot read standard input");
  const int fd = memfd_create("zek-input", MFD_CLOEXEC);
  if (fd < 0) refuse(r, system_reason("-", "cannot hold standard input"));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      const std::string reason = system_reason("-", "cannot hold standard input");
      ::close(fd);
      refuse(r, reason);
    }
    done += static_cast<size_t>(w);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// A path opened for reading as given: a regular file, or a refusal with the
// system's reason.
int open_input(const Request& r, const std::string& path) {
  int fd = -1;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) refuse(r, system_reason(path, "cannot be read"));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    refuse(r, path + ": not a regular file");
  }
  ::fcntl(fd, F_SETFL, 0);
  return fd;
}

// The format of a file: --format, else its extension's; binary for a pipe.
struct FileForm {
  FileFormat format = FileFormat::binary;
  uint16_t srec_type = 0;
};
FileForm form_of(const Request& r) {
  if (r.format) return {*r.format, r.srec_type};
  if (r.piped()) return {};
  const ExtensionRow& row = find_extension(r.file);
  return {row.format, row.srec_type};
}

// The highest address a format's records can name.
uint32_t highest_address(const FileForm& f) {
  if (f.format == FileFormat::intel_hex) return 0xFFFFF;
  if (f.format == FileFormat::srecord && f.srec_type == 1) return 0xFFFF;
  if (f.format == FileFormat::srecord && f.srec_type == 2) return 0xFFFFFF;
  return 0xFFFFFFFF;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The lock of a read-modify-write of one file: a companion that stays while
// the file itself is replaced by a new one.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // False when another holds it.
  bool take(const Request& r, const std::string& path) {
    const std::string name = path + ".lock";
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) refuse(r, system_reason(name, "cannot be made to lock " + path));
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) refuse(r, system_reason(name, "cannot be locked"));
    return false;
  }

 private:
  int fd_ = -1;
};

// A summary line's piece: a marked text formatted with its figures, CP932.
template <typename... Args>
std::string summary_piece(const char* marked, Args... args) {
  char text[160];
  std::snprintf(text, sizeof text, sj(tr(marked)), args...);
  return text;
}

// The operation's line: what was done to which chip and file, and how.
std::string summary_line(const Streams& out, const ShotResult& s, const std::string& outcome_cp932) {
  std::string cp932 = std::string(sj(tr(s.row->name))) + " " + s.type->title;
  std::string line = out.shown(cp932);
  if (!s.file.empty()) line += " " + s.file;
  cp932.clear();
  const unsigned long rom_first = s.rom_range ? s.rom_range->first : 0;
  const unsigned long rom_last = s.rom_range ? s.rom_range->last : 0;
  if (s.file_range && s.rom_range) {
    const unsigned long first = s.file_range->first;
    const unsigned long last = s.file_range->last;
    if (s.row->value == Word::read)
      cp932 += summary_piece(N_(": ROM %05lX-%05lX → ﾌｧｲﾙ %06lX-%06lX"), rom_first, rom_last, first, last);
    else
      cp932 += summary_piece(N_(": ﾌｧｲﾙ %06lX-%06lX → ROM %05lX-%05lX"), first, last, rom_first, rom_last);
  } else if (s.rom_range) {
    cp932 += summary_piece(N_(": ROM %05lX-%05lX"), rom_first, rom_last);
  }
  {
    const unsigned long bytes = s.bytes;
    char text[64];
    std::snprintf(text, sizeof text, sj(ntr(": %lu ﾊﾞｲﾄ", ": %lu ﾊﾞｲﾄ", bytes)), bytes);
    cp932 += text;
  }
  if (s.passes > 1) cp932 += summary_piece(N_(", %u 回読み"), s.passes);
  if (s.writes) {
    cp932 += summary_piece(N_(", ﾊﾟﾙｽ幅 %u us ×%d"), unsigned{s.pulse_us}, int{s.add});
    if (s.max_pulses) cp932 += summary_piece(N_(", 最大 %d/%d ﾊﾟﾙｽ"), int{*s.max_pulses}, int{s.budget_pulses});
  }
  cp932 += ": " + outcome_cp932;
  return line + out.shown(cp932);
}

// The failures' lines, as the dialogue shows them (at most 20, then a count).
void print_samples(const Streams& out, const RomTally& tally, bool blank) {
  char line[64];
  for (size_t i = 0; i < tally.samples_held(); ++i) {
    const RomTally::Sample& s = tally.samples[i];
    if (blank)
      std::snprintf(line, sizeof line, "%06lX => %02X", static_cast<unsigned long>(s.address), s.read);
    else
      std::snprintf(line, sizeof line, "%06lX:%02X => %02X", static_cast<unsigned long>(s.address), s.wanted, s.read);
    Streams::line(out.summary, line);
  }
  if (tally.count > tally.samples_held())
    Streams::lines(out.summary, out.shown(summary_piece(N_("... %lu more\n"),
                                                static_cast<unsigned long>(tally.count - tally.samples_held()))));
}

// The bytes that read differently in the passes, at most as many as the
// failures' lines, then a count: "ROM 001F0: bits 08 changed, 5A kept,
// read 5A x2, 52 x1".
void print_unstable(const Streams& out, const std::vector<UnstableByte>& unstable) {
  const size_t shown = std::min(unstable.size(), RomTally::samples_kept);
  for (size_t i = 0; i < shown; ++i) {
    const UnstableByte& u = unstable[i];
    std::string seen;
    for (const auto& [value, count] : u.seen) {
      char one[24];
      std::snprintf(one, sizeof one, "%s%02X x%lu", seen.empty() ? "" : ", ", value, static_cast<unsigned long>(count));
      seen += one;
    }
    Streams::line(out.summary, out.shown(summary_piece(N_("ROM %05lX: ﾋﾞｯﾄ %02X が変化､%02X を保存､読んだ値 "),
                                                       static_cast<unsigned long>(u.rom_address), u.changed, u.result)) +
                                   seen);
  }
  if (unstable.size() > shown)
    Streams::lines(out.summary,
                   out.shown(summary_piece(N_("... %lu more\n"), static_cast<unsigned long>(unstable.size() - shown))));
}

// The checksums' line: "CRC32 cecee288, SHA-1 56178b86..., sum 0078".
std::string checksums_line(const Checksums& sums) {
  char sum[8];
  std::snprintf(sum, sizeof sum, "%04X", unsigned{sums.sum});
  return "CRC32 " + crc32_text(sums.crc32) + ", SHA-1 " + sha1_text(sums.sha1) + ", sum " + sum;
}

// The images named from the DATs of --dat, or of the default folder when
// none is given: the DATs that could not be used named on standard error,
// the naming and its status in s.
void name_images(const Request& r, const Environment& env, std::span<const IdentifyImage> images, bool unreadable,
                 ShotResult& s) {
  std::vector<std::string> dats = r.dats;
  if (dats.empty()) {
    const std::string folder = default_dat_folder(env);
    if (!folder.empty()) dats.push_back(folder);
  }
  s.identification = identify(images, dats);
  if (dats.empty())
    s.identification->errors.push_back(
        {.file = "--dat", .line = 0, .what = "none given, and neither XDG_DATA_HOME nor HOME names their folder"});
  for (const std::string& line : dat_error_lines(*s.identification)) Streams::wrapped(stderr, "zek identify: " + line);
  s.exit_status = identify_exit_status(*s.identification, unreadable);
  s.failure = s.exit_status == exit_done              ? ShotFailure::none
              : s.exit_status == exit_commands_failed ? ShotFailure::not_identified
                                                      : ShotFailure::unreadable;
  s.outcome = s.exit_status == exit_done ? "OK" : "NG";
}

// One attempt at a line on standard error that never waits: a stalled
// standard error loses it.
void say_without_waiting(const std::string& line) {
  pollfd p{.fd = STDERR_FILENO, .events = POLLOUT, .revents = 0};
  if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

// What the command has prepared before the board: the input held open, the
// output checked, the lock taken.
struct Prepared {
  int input_fd = -1;
  FileForm form;
  bool output_exists = false;
  FileLock lock;
  ~Prepared() {
    if (input_fd >= 0) ::close(input_fd);
  }
};

void prepare(const Request& r, const RomType& type, Prepared& p) {
  p.form = form_of(r);
  const uint32_t span = rom_span(type.size, r.split);
  if (r.row->file == FileUse::input) {
    p.input_fd = r.piped() ? hold_standard_input(r) : open_input(r, r.file);
    return;
  }
  if (r.row->file != FileUse::output) return;
  if (span - 1 > highest_address(p.form)) {
    char text[160];
    std::snprintf(text, sizeof text, "the %s's addresses up to %06lX do not fit the format, whose records end at %06lX",
                  type.title, static_cast<unsigned long>(span - 1),
                  static_cast<unsigned long>(highest_address(p.form)));
    refuse(r, r.file + ": " + text);
  }
  // An image is no text for a terminal.
  if (r.piped() && isatty(STDOUT_FILENO) == 1)
    refuse(r, "-: standard output is a terminal: send the image to a file or a pipe");
  if (r.piped()) return;
  const std::string dir = directory_of(r.file);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) refuse(r, system_reason(dir, "no folder for " + r.file));
  if (!S_ISDIR(st.st_mode)) refuse(r, dir + ": not a folder, for " + r.file);
  if (::access(dir.c_str(), W_OK) != 0) refuse(r, system_reason(dir, "cannot be written to, for " + r.file));
  if (::stat(r.file.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) refuse(r, r.file + ": not a regular file");
    if ((st.st_mode & 0222) == 0 || ::access(r.file.c_str(), W_OK) != 0) refuse(r, r.file + ": read-only");
    p.output_exists = true;
  }
  if (r.split_given && !p.lock.take(r, r.file))
    refuse(r, r.file + ": another zek is reading into it (" + r.file + ".lock is locked)");
  // The lock taken, the file as it is now is the one kept.
  if (r.split_given && ::stat(r.file.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) refuse(r, r.file + ": not a regular file");
    p.output_exists = true;
  }
}

// The simulation's rule lines, shown by the command: each once, and the
// first line of a damaged chip ends the command there (the socket goes off
// as the loop ends), as nothing more it does can be trusted.
class SimulationWatch {
 public:
  explicit SimulationWatch(Machine* machine) : pc_(dynamic_cast<sim::Pc*>(machine)) {
    if (pc_ != nullptr) pc_->violation_log().to_stderr = false;
  }
  // Shows the lines not yet shown; true once the chip is damaged.
  bool damaged() {
    if (pc_ == nullptr) return false;
    const std::vector<sim::Violation>& all = pc_->violations();
    for (; shown_ < all.size(); ++shown_) {
      const bool damage = all[shown_].kind == sim::ViolationKind::over_rating;
      if (damage && damaged_) continue;
      damaged_ = damaged_ || damage;
      Streams::wrapped(stderr, all[shown_].line);
    }
    return damaged_;
  }

 private:
  sim::Pc* pc_;
  size_t shown_ = 0;
  bool damaged_ = false;
};

class OneShot {
 public:
  OneShot(const Request& r, const Streams& out, Zek& z, Prepared& prepared, ShotResult& result, bool hints)
      : r_(r),
        out_(out),
        z_(z),
        prepared_(prepared),
        s_(result),
        hints_(hints),
        bar_(!r.quiet && isatty(STDERR_FILENO) == 1) {
    z_.board.report = &report_;
    z_.buf.report_to(report_);
    report_.stop_check = [this] { return simulation_.damaged(); };
  }

  int run(const Environment& env) {
    RomType& type = z_.rom.current();
    const uint32_t step = split_mode_row(r_.split).step;
    const uint32_t span = type.size * step;
    uint32_t extent = span;  // the buffer addresses the command needs
    if (r_.row->file == FileUse::output && prepared_.output_exists && r_.split_given) {
      struct stat st {};
      if (prepared_.form.format == FileFormat::binary && ::stat(r_.file.c_str(), &st) == 0 &&
          static_cast<uint64_t>(st.st_size) > extent)
        extent = static_cast<uint32_t>(std::min<uint64_t>(st.st_size, 0xFFFFFFFFu));
    }
    // The buffer sized to the command's addresses, unless --ems says.
    z_.shell.ems_units = r_.ems_units.value_or(static_cast<uint16_t>(ems_units_to_hold(extent, main_block)));
    const BufferStart buffer = start_buffer(z_, env.dos);
    if (buffer.error) return start_up_failed(*buffer.error);
    if (buffer.ems_unavailable) report_.note(sj(ems_unavailable_text()));
    if (std::optional<std::string> error = start_trace(z_, env.trace)) return start_up_failed(*error);
    buf_fill_all(z_.buf, 0xFF);
    RomRange range{.data_start = 0, .data_end = span - 1, .split_mode = r_.split};
    uint32_t saved_last = span - 1;
    if (r_.row->file == FileUse::input) range = take_file(type);
    if (r_.row->file == FileUse::output && prepared_.output_exists && r_.split_given)
      saved_last = std::max(saved_last, keep_other_lanes());
    if (range.data_end >= z_.buf.buffer_size()) refuse(r_, "the buffer ends below the chip's range: give --ems N");
    s_.rom_range = AddressRange{rom_start_address(range.data_start, type.size, r_.split),
                                rom_start_address(last_in_lane(range.data_end), type.size, r_.split)};
    if (r_.row->value == Word::read || r_.row->value == Word::blank || r_.row->value == Word::identify)
      s_.bytes = type.size;

    // Only now does the board hear from the program.
    if (!board_start_up(z_.board, z_.exits)) {
      // After the error line, what a real machine's system shows.
      show_errors();
      for (const std::string& line : z_.board.machine->start_failure_advice())
        Streams::wrapped(out_.problems, line);
      return exit_start_up_failed;
    }
    if (!board_connected(z_.board)) return fail(ShotFailure::no_board, sj(tr("NG (ﾎﾞｰﾄﾞなし)")));
    RomJob job{.board = z_.board, .buf = z_.buf, .report = report_, .type = type, .range = range};
    if (r_.row->file == FileUse::input) job.held = &held_;
    switch (r_.row->value) {
      case Word::read: return read(job, saved_last);
      case Word::write: return write(job);
      case Word::verify: return compare(job, false);
      case Word::blank: return compare(job, true);
      case Word::identify: return identify_chip(job, env);
      case Word::types: break;
    }
    return exit_done;
  }

  // Where the write had come to, when it had begun.
  std::optional<uint32_t> writing_at() const { return writing_ ? std::optional(bar_.reached()) : std::nullopt; }

 private:
  static constexpr uint32_t main_block = 0xE0000;  // the conventional block DOS gives at most

  // The last lane address at or below a buffer address of the range.
  uint32_t last_in_lane(uint32_t address) const {
    const SplitModeRow& m = split_mode_row(r_.split);
    const uint32_t a = (address & ~m.lane_mask) | m.lane_value;
    return a > address ? a - m.step : a;
  }

  // A start-up that cannot go on: the lines so far and its error line.
  int start_up_failed(const std::string& line) {
    Streams::wrapped(out_.problems, out_.shown(report_.take_notes() + line));
    return exit_start_up_failed;
  }

  // IN into the buffer; its data range in the chip's lanes, or a refusal.
  RomRange take_file(const RomType& type) {
    FileLines file_errors;
    const int fd = std::exchange(prepared_.input_fd, -1);
    LoadResult loaded = load_descriptor(z_.buf, file_errors, fd, prepared_.form.format, r_.offset, &held_);
    if (loaded.outcome != LoadOutcome::loaded || !loaded.range_set) {
      const std::string errors = load_errors(file_errors);
      refuse(r_, r_.file + ": " + (errors.empty() ? "no data" : errors));
    }
    s_.file_range = AddressRange{loaded.first, loaded.last};
    RomRange range{.data_start = 0, .data_end = 0, .split_mode = r_.split};
    // The range from the file's first data byte's lane to its last.
    RangeVerdict verdict = take_rom_range(range, static_cast<unsigned char>(split_mode_row(r_.split).suffix), 3,
                                          loaded.first, loaded.last, type.size, z_.buf.buffer_size());
    if (verdict == RangeVerdict::past_buffer) refuse(r_, "the buffer ends below the file's data: give --ems N");
    if (verdict != RangeVerdict::accepted) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "the file's data %06lX-%06lX does not fit the %s (%u bytes): it crosses a block of the chip",
                    static_cast<unsigned long>(loaded.first), static_cast<unsigned long>(loaded.last), type.title,
                    static_cast<unsigned>(type.size));
      refuse(r_, text);
    }
    for (uint32_t a = range.data_start; a <= range.data_end; ++a)
      if (in_lane(a, r_.split) && held_.holds(a)) ++s_.bytes;
    if (s_.bytes == 0 && r_.split_given)
      refuse(r_, r_.file + ": no byte of the file is in lane " + split_mode_row(r_.split).suffix);
    return range;
  }

  // The lines of a load that failed: the ones noted before it (the
  // buffer's), then the file layer's, with the system's reasons.
  std::string load_errors(FileLines& file_errors) {
    std::string errors = cp932_to_utf8(report_.take_notes()).value_or("") + file_errors.take();
    if (!errors.empty() && errors.back() == '\n') errors.pop_back();
    return errors;
  }

  // OUT as it is, so that a read of one lane keeps the others: the last
  // address it holds.
  uint32_t keep_other_lanes() {
    FileLines file_errors;
    const int fd = open_input(r_, r_.file);
    LoadResult loaded = load_descriptor(z_.buf, file_errors, fd, prepared_.form.format, 0, nullptr);
    if (loaded.outcome != LoadOutcome::loaded) {
      const bool past_buffer = file_errors.past_buffer;
      refuse(r_, r_.file + " exists but does not load: " + load_errors(file_errors) +
                     (past_buffer ? " (give --ems N for a larger file)" : ""));
    }
    return loaded.range_set ? loaded.last : 0;
  }

  // One pass of an operation over the job's range, its failures counted in
  // tally, the progress bar following it.
  template <typename Operation>
  RomOutcome watched(const char* label, RomJob job, RomTally& tally, Operation operation) {
    bar_.label(label);
    job.tally = &tally;
    job.evidence = &evidence_;
    RomOutcome outcome = operation(job);
    bar_.finish();
    return outcome;
  }

  // After a failed pass: what the doctor makes of it, as data and as hint
  // lines. A write's guess at an address line is first put to a few reads.
  void doctor(const RomJob& job, RomOutcome outcome) {
    if (outcome != RomOutcome::failed) return;
    if (simulation_.damaged()) return;  // the simulation has said what happened
    s_.findings = doctor_findings(evidence_, job.type);
    if (address_line_to_confirm(s_.findings) && rom_confirm_address_line(job, evidence_) == RomOutcome::ok)
      s_.findings = doctor_findings(evidence_, job.type);
    for (const std::string& line : doctor_hint_lines(s_.findings, job.type)) hint(line);
    // The socket with the pin of a finding that names one.
    if (hints_ && !s_.findings.empty() && s_.findings.front().lines.size() == 1)
      for (const std::string& line : socket_drawing(job.type, s_.findings.front().lines.front().socket_pin))
        Streams::line(out_.problems, line);
  }

  // After a write that programmed every byte: a chip near its pulse budget
  // said on standard error, whatever the hints and -q.
  void warn_if_slow(const RomJob& job) {
    for (const std::string& line : doctor_hint_lines(doctor_findings(evidence_, job.type), job.type))
      Streams::wrapped(out_.problems, std::string("zek ") + r_.row->word + ": " + out_.shown(line));
  }

  // An advice line, on standard error, when hints are on.
  void hint(const std::string& cp932) {
    if (hints_) Streams::wrapped(out_.problems, out_.shown("hint: " + cp932), 6);
  }

  ShotFailure failure_of(RomOutcome outcome, ShotFailure failed) {
    if (outcome == RomOutcome::stopped) return ShotFailure::damaged;
    return outcome == RomOutcome::failed ? failed : ShotFailure::board_lost;
  }

  static const char* damaged_text() { return sj(tr("NG (ROMが壊れました)")); }

  // The outcome text of a pass that did not end well: the address of its
  // first failing byte (format, a marked text), the damage that stopped it,
  // or none (the error line says what ended it).
  const char* outcome_text(RomOutcome outcome, const char* format, uint32_t address) {
    if (outcome == RomOutcome::stopped) return damaged_text();
    return outcome == RomOutcome::failed && format != nullptr ? at(format, address) : nullptr;
  }

  // A pass that did not end well: its failing bytes, and the summary with the
  // first address (format), or the line of the error that ended it.
  int pass_failed(const RomJob& job, RomOutcome outcome, const RomTally& tally, ShotFailure failed,
                  const char* format) {
    if (outcome == RomOutcome::failed) {
      s_.tally = tally;
      s_.failed_at = tally.first;
    }
    doctor(job, outcome);
    return fail(failure_of(outcome, failed), outcome_text(outcome, format, tally.first));
  }

  // The chip read in the passes asked for, each bit's majority into the
  // buffer; its bytes in ROM order, their checksums and shape kept, the
  // shape's lines given as hints.
  RomOutcome read_chip(const RomJob& job) {
    RomTally unused;
    PassesResult passes;
    const RomOutcome outcome = watched("read", job, unused, [&](const RomJob& j) {
      passes = rom_copy_passes(j, r_.passes);
      return passes.outcome;
    });
    if (outcome != RomOutcome::ok) return outcome;
    s_.passes = r_.passes;
    s_.unstable = std::move(passes.unstable);
    rom_bytes_ = rom_lane_bytes(z_.buf, job.range);
    s_.checksums = checksums_of(rom_bytes_);
    s_.shape = image_shape(rom_bytes_, job.type);
    // The JSON report carries the shape; the hints would come before it.
    if (!r_.json)
      for (const std::string& line : shape_lines(*s_.shape, job.type)) hint(line);
    return outcome;
  }

  // A read that found unstable bytes: status 2, whatever the rest came to.
  int unstable_failed() {
    std::snprintf(outcome_, sizeof outcome_, sj(ntr("NG (不安定なﾊﾞｲﾄ %lu)", "NG (不安定なﾊﾞｲﾄ %lu)", s_.unstable.size())),
                  static_cast<unsigned long>(s_.unstable.size()));
    return fail(ShotFailure::unstable, outcome_);
  }

  // identify -t: the chip read, then named from the DATs.
  int identify_chip(const RomJob& job, const Environment& env) {
    const RomOutcome outcome = read_chip(job);
    if (outcome != RomOutcome::ok)
      return fail(failure_of(outcome, ShotFailure::board_lost), outcome_text(outcome, nullptr, 0));
    std::string name = job.type.title;
    if (r_.split != SplitMode::every_byte) name += std::string("/") + split_mode_row(r_.split).suffix;
    IdentifyImage image{.name = name, .bytes = rom_bytes_};
    if (std::optional<uint32_t> smaller = smaller_chip_size(*s_.shape)) image.also_sizes.push_back(*smaller);
    s_.image_shapes.push_back(*s_.shape);
    name_images(r_, env, std::span(&image, 1), false, s_);
    if (s_.exit_status == exit_start_up_failed || s_.unstable.empty()) {
      simulation_.damaged();
      return s_.exit_status;
    }
    return unstable_failed();
  }

  int read(const RomJob& job, uint32_t saved_last) {
    RomOutcome outcome = read_chip(job);
    if (outcome != RomOutcome::ok) return fail(failure_of(outcome, ShotFailure::board_lost), outcome_text(outcome, nullptr, 0));
    // The whole set of lanes goes to OUT: with --split, the others as OUT had them.
    FileLines file_errors;
    SaveResult saved;
    s_.file_range = AddressRange{0, saved_last};
    if (r_.piped()) {
      // A pipe that stalls is left by a signal as any wait is.
      saved = save_descriptor(z_.buf, file_errors, ::dup(STDOUT_FILENO), prepared_.form.format,
                              prepared_.form.srec_type, 0, saved_last);
    } else {
      // A signal now ends the program once the file is in place.
      EndingSignalsHeld held;
      saved = save_path(z_.buf, file_errors, r_.file, prepared_.form.format, prepared_.form.srec_type, 0, saved_last);
    }
    leave_if_signalled();
    if (saved.outcome != SaveOutcome::saved) {
      std::string errors = file_errors.take();
      Streams::wrapped(out_.problems, "zek read: " + r_.file + ": " + errors);
      s_.errors.push_back(errors);
      return fail(ShotFailure::file_write, sj(tr("NG (ﾌｧｲﾙに書けません)")));
    }
    if (!s_.unstable.empty()) return unstable_failed();
    return done();
  }

  int write(const RomJob& job) {
    s_.writes = true;
    s_.budget_pulses = budget_pulses(job.type);
    // Every byte must be reachable without an erase before the first pulse.
    RomTally needing_erase;
    RomOutcome outcome = watched("check", job, needing_erase, rom_check_writable);
    if (outcome != RomOutcome::ok)
      return pass_failed(job, outcome, needing_erase, ShotFailure::needs_erase, N_("NG (消去が必要) %06lX"));
    RomState state;
    RomTally not_programmed;
    writing_ = true;
    RomJob checked = job;
    checked.checked_writable = true;
    outcome = watched("write", checked, not_programmed, [&state](const RomJob& j) { return rom_write(j, state); });
    writing_ = false;
    s_.max_pulses = state.max_pulses;
    if (outcome != RomOutcome::ok)
      return pass_failed(job, outcome, not_programmed, ShotFailure::not_programmed, N_("NG %06lX"));
    warn_if_slow(job);
    if (r_.verify_after) {
      RomTally differing;
      outcome = watched("verify", job, differing, rom_verify);
      if (outcome != RomOutcome::ok)
        return pass_failed(job, outcome, differing, ShotFailure::verify_after, N_("NG (ﾍﾞﾘﾌｧｲ) %06lX"));
    }
    return done();
  }

  int compare(const RomJob& job, bool blank) {
    RomTally tally;
    s_.blank_tally = blank;
    RomOutcome outcome = watched(blank ? "blank" : "verify", job, tally, blank ? rom_check : rom_verify);
    if (outcome == RomOutcome::ok) {
      // A file that holds every byte of the range: its checksums, which the
      // verify has shown to be the chip's. After a failure they would be the
      // file's alone, and none are given.
      if (!blank && s_.rom_range && s_.bytes == s_.rom_range->last - s_.rom_range->first + 1)
        s_.checksums = checksums_of(rom_lane_bytes(z_.buf, job.range));
      return done();
    }
    if (outcome == RomOutcome::failed) {
      s_.tally = tally;
      s_.failed_at = tally.first;
      hint(tally_line(tally, tally_words(blank, tally.count)));
      doctor(job, outcome);
    }
    return fail(failure_of(outcome, blank ? ShotFailure::not_blank : ShotFailure::differ),
                outcome_text(outcome, N_("NG %06lX"), tally.first));
  }

  int done() {
    simulation_.damaged();
    s_.outcome = "OK";
    s_.exit_status = exit_done;
    return exit_done;
  }

  // The errors the board and the loops reported, on standard error.
  void show_errors() {
    for (const std::string& line : report_.take_errors()) {
      const std::string text = cp932_to_utf8(line).value_or(line);
      s_.errors.push_back(text);
      Streams::wrapped(out_.problems, std::string("zek ") + r_.row->word + ": " + out_.shown(line));
    }
  }

  // A failure's outcome text with its address; format a marked text.
  const char* at(const char* format, uint32_t address) {
    std::snprintf(outcome_, sizeof outcome_, sj(tr(format)), static_cast<unsigned long>(address));
    return outcome_;
  }

  // The failure's outcome (a board that stopped answering says so by the
  // "Err:" line the operation left), and status 2.
  int fail(ShotFailure failure, const char* outcome) {
    // A damaged chip is what the run comes to, whatever the pass found after.
    if (simulation_.damaged()) {
      failure = ShotFailure::damaged;
      outcome = damaged_text();
    }
    const std::string notes = report_.take_notes();
    if (!notes.empty()) Streams::wrapped(out_.problems, out_.shown(notes));
    show_errors();
    s_.failure = failure;
    s_.outcome = outcome != nullptr ? outcome : "NG";
    s_.exit_status = exit_commands_failed;
    return exit_commands_failed;
  }

  const Request& r_;
  const Streams& out_;
  Zek& z_;
  Prepared& prepared_;
  ShotResult& s_;
  bool hints_;
  ProgressBar bar_;
  OneShotReport report_{bar_};
  SimulationWatch simulation_{z_.board.machine};
  RomEvidence evidence_;  // of the last pass, for the doctor
  HeldBytes held_;        // the bytes the file holds
  std::vector<uint8_t> rom_bytes_;  // what the read found, in ROM order
  bool writing_ = false;  // programming has begun and not ended
  char outcome_[96] = {};
};

// The summary and the failing bytes, or the JSON report instead.
void show_result(const Streams& out, const Request& r, const ShotResult& s) {
  if (r.json) {
    Streams::line(out.summary, json_report(s));
    return;
  }
  if (s.ok() && r.quiet) return;
  if (s.tally) print_samples(out, *s.tally, s.blank_tally);
  print_unstable(out, s.unstable);
  if (s.identification) {
    for (const std::string& line : identify_lines(*s.identification)) Streams::line(out.summary, line);
    return;
  }
  Streams::line(out.summary, summary_line(out, s, s.outcome));
  if (s.checksums) Streams::line(out.summary, checksums_line(*s.checksums));
}

// The settings the command line gives; the configuration file only when
// --config names one. False when that file cannot be read.
bool take_settings(Zek& z, const Request& r) {
  if (r.config) {
    std::optional<std::string> name = name_from_locale(*r.config);
    if (!name || !read_config_file(config_context(z), *name)) return false;
  }
  z.rom.current_rom_type = *r.type;
  if (r.pulse) z.rom.current().tpw = static_cast<uint16_t>(*r.pulse);
  if (r.add) z.rom.current().add = static_cast<int16_t>(*r.add);
  if (r.lpt_index) z.board.lpt_index = *r.lpt_index;
  return true;
}

// ZEK_SIM with the chip the type names in the socket, unless it names one.
std::string sim_for_type(const char* settings, const RomType& type) {
  const std::string given = settings != nullptr ? settings : "";
  if (given.starts_with("chip=") || given.find(",chip=") != std::string::npos) return given;
  std::string chip = type.title;
  chip = chip.substr(0, chip.find('('));
  return "chip=" + chip + (given.empty() ? "" : "," + given);
}

// A file's bytes, all of them ("-" standard input's); a refusal that says
// why it cannot be read.
std::vector<uint8_t> whole_file(const Request& r, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (path == "-") {
    bytes = read_to_end(r, STDIN_FILENO, "-", "cannot read standard input");
  } else {
    const int fd = open_input(r, path);
    try {
      bytes = read_to_end(r, fd, path, "cannot be read");
    } catch (const Refusal&) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
  if (bytes.empty()) refuse(r, path + ": empty");
  return bytes;
}

// One lane of a file's image, as the ROM of that lane holds it.
std::vector<uint8_t> lane_of(const std::vector<uint8_t>& bytes, SplitMode split) {
  const SplitModeRow& m = split_mode_row(split);
  std::vector<uint8_t> lane;
  for (size_t a = m.lane_value; a < bytes.size(); a += m.step) lane.push_back(bytes[a]);
  return lane;
}

// identify FILE...: each file's image (or its lane) named from the DATs,
// also at the size of a smaller chip its shape shows, when the catalogue
// has a type of its size.
int identify_files(const Request& r, const Environment& env, const Streams& out, const RomCatalogue& rom, bool hints) {
  ShotResult s;
  s.row = r.row;
  s.split = r.split;
  bool unreadable = false;
  std::vector<std::vector<uint8_t>> held;  // the images' bytes, which they view: never moved
  held.reserve(r.files.size());
  std::vector<IdentifyImage> images;
  for (const std::string& path : r.files) {
    try {
      std::vector<uint8_t> bytes = whole_file(r, path);
      held.push_back(r.split == SplitMode::every_byte ? std::move(bytes) : lane_of(bytes, r.split));
    } catch (const Refusal& refusal) {
      Streams::wrapped(stderr, refusal.line);
      s.errors.push_back(refusal.line);
      unreadable = true;
      continue;
    }
    std::string name = path;
    if (r.split != SplitMode::every_byte) name += std::string("/") + split_mode_row(r.split).suffix;
    IdentifyImage image{.name = name, .bytes = held.back()};
    std::vector<ShapeFinding> shape;
    const auto type = std::find_if(rom.rom_types.begin(), rom.rom_types.end(),
                                   [&](const RomType& t) { return t.size == image.bytes.size(); });
    if (type != rom.rom_types.end()) {
      shape = image_shape(image.bytes, *type);
      if (std::optional<uint32_t> smaller = smaller_chip_size(shape)) image.also_sizes.push_back(*smaller);
      if (hints && !r.json)
        for (const std::string& line : shape_lines(shape, *type)) Streams::wrapped(stderr, "hint: " + name + ": " + line, 6);
    }
    s.image_shapes.push_back(std::move(shape));
    images.push_back(std::move(image));
  }
  name_images(r, env, images, unreadable, s);
  show_result(out, r, s);
  return s.exit_status;
}

}  // namespace

bool is_one_shot_word(const char* arg) { return find_word(arg) != nullptr; }

bool is_unknown_one_shot_word(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return is_unknown_word(args, [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  });
}

int run_one_shot(const std::vector<std::string>& args, const Environment& env, const OneShotSettings& settings) {
  // INT, TERM, HUP and QUIT end the command through its exit path, which
  // powers the socket off.
  install_ending_signal_handlers();
  install_fatal_signal_handlers();
  UnshownDevice unshown;
  Zek z(unshown);
  z.con.hints = false;  // the operations' own hints are not shown; the report gives its own
  z.shell.program_path = args.empty() ? std::string("zek") : args[0];
  ParsedRequest parsed = parse_request(args, z.rom);
  const Request& r = parsed.request;
  const bool image_on_stdout = !parsed.refusal && r.row->file == FileUse::output && r.piped();
  Streams out(settings.encoding, image_on_stdout);
  if (parsed.refusal) {
    Streams::wrapped(stderr, out.shown(*parsed.refusal));
    return exit_start_up_failed;
  }
  if (r.help) {
    Streams::lines(stdout, out.shown(usage_text(*r.row)));
    return exit_done;
  }
  if (r.row->value == Word::types) {
    if (r.type)
      for (const std::string& line : socket_drawing(z.rom.rom_types[*r.type])) Streams::line(stdout, line);
    else
      print_types(z.rom);
    return exit_done;
  }
  if (!r.reads_chip()) return identify_files(r, env, out, z.rom, settings.hints);
  if (!take_settings(z, r)) {
    Streams::wrapped(stderr, std::string("zek ") + r.row->word + ": " + *r.config + ": the settings cannot be read");
    return exit_start_up_failed;
  }
  const std::string machine = env.machine != nullptr ? env.machine : "sim";
  if (r.port_device && machine != "parport") {
    Streams::wrapped(stderr, std::string("zek ") + r.row->word + ": --port /dev/parportN is for ZEK_MACHINE=parport");
    return exit_start_up_failed;
  }
  Environment shot_env = env;
  const std::string sim = sim_for_type(env.sim, z.rom.current());
  if (machine == "sim") shot_env.sim = sim.c_str();

  ShotResult result;
  result.row = r.row;
  result.type = &z.rom.current();
  result.file = r.file;
  result.split = r.split;
  const RomType& type = z.rom.current();
  result.pulse_us = type.tpw;
  result.add = type.add;
  Prepared prepared;
  try {
    prepare(r, type, prepared);
  } catch (const Refusal& refusal) {
    Streams::wrapped(stderr, refusal.line);
    return exit_start_up_failed;
  }
  std::optional<uint32_t> stopped_at;
  const RunEnds ends{
      .machine_refused = [&](const std::string& line) { Streams::wrapped(stderr, "zek: " + line); },
      // A port that cannot be opened or claimed: the lines the dialogue
      // shows, the error line after the command's name.
      .machine_failed =
          [&](const MachineFailure& failure) {
            for (size_t i = 0; i < failure.lines.size(); ++i) {
              std::string line = i == 0 ? std::string("zek ") + r.row->word + ": " : std::string();
              Streams::wrapped(stderr, line + out.shown(failure.lines[i]));
            }
          },
      .fault = [&](const std::exception& e) { Streams::wrapped(stderr, std::string("zek: Err:") + e.what()); },
  };
  const int code = run_on_machine(z, shot_env, ends, [&]() -> int {
    try {
      OneShot shot(r, out, z, prepared, result, settings.hints);
      struct Watch {
        OneShot& shot;
        std::optional<uint32_t>& at;
        ~Watch() { at = shot.writing_at(); }
      } watch{shot, stopped_at};
      const int status = shot.run(env);
      // A start-up that failed has said why; an operation gives its result,
      // as does a naming whose DATs could not all be read.
      if (status != exit_start_up_failed || result.identification) show_result(out, r, result);
      return status;
    } catch (const Refusal& refusal) {
      Streams::wrapped(stderr, refusal.line);
      return exit_start_up_failed;
    }
  });
  // Ended by a signal in the middle of programming, the socket now off.
  if (code > 128 && stopped_at) {
    char line[160];
    std::snprintf(line, sizeof line, "zek write: stopped at %06lX by a signal: the chip is partly programmed",
                  static_cast<unsigned long>(*stopped_at));
    say_without_waiting(line);
  }
  return code;
}

}  // namespace zek
