#include "shell/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "board/start.h"
#include "buffer/store.h"
#include "shell/commands/file_commands.h"
#include "platform/console/text.h"
#include "platform/console/values.h"
#include "platform/lang/language.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_failure.h"
#include "shell/args.h"
#include "shell/config.h"
#include "shell/dialogue_report.h"
#include "shell/environment.h"
#include "shell/menu.h"
#include "shell/oneshot/request.h"
#include "shell/zek.h"

namespace zek {

namespace {

constexpr const char* banner = N_("* 2732～278001 ROM writer     (2002-08-21)");
constexpr const char* option_error = N_("Err:起動ｵﾌﾟｼｮﾝが間違っています｡");

constexpr const char* usage_lines[] = {
    N_("\n起動ｵﾌﾟｼｮﾝ"),
    "  A>ZEK TEST.HEX A000 512 /E4 /LPT2 /T500 /A2 /P",
    "    === ======== ---- --- --- ----- ----- --- --",
    "     1     2       3   4   5    6     7    8   9",
    N_("  1:このﾌﾟﾛｸﾞﾗﾑの名前"),
    N_("  2:ﾛｰﾄﾞﾌｧｲﾙする名  (HEX:intel hex  S,SR,:mot S record  他:bin)"),
    N_("  3:ｵﾌｾｯﾄｱﾄﾞﾚｽ  (省略時は0)"),
    N_("  4:ROMﾀｲﾌﾟ種別 (32,32A～401,801)"),
    N_("  5:｢/En｣ 確保するEMSﾒﾓﾘ (64kﾊﾞｲﾄ単位 1:64k,2:128k･･･ 省略:ﾒｲﾝﾒﾓﾘだけ)"),
    N_("  6:｢/LPTn｣ DOS/V機でのﾌﾟﾘﾝﾀﾎﾟｰﾄ番号 (1～3)       (98,DOS/Vは自動判別)"),
    N_("  7:｢/Tn｣ 書き込みﾊﾟﾙｽ幅 (μS単位)"),
    N_("  8:｢/An｣ 追加書き込みﾊﾟﾙｽ倍数"),
    N_("  9:｢/P｣ 自家製I/Oﾎﾟｰﾄを使って制御"),
};

constexpr const char* option_lines[] = {
    "",
    N_("  -h, --help         この説明"),
    N_("  -V, --version      版数"),
    N_("  -k, --keep-going   ｽｸﾘﾌﾟﾄで失敗したｺﾏﾝﾄﾞの後も続ける (省略:最初の失敗で終わる)"),
};

constexpr const char* environment_lines[] = {
    "",
    N_("  ZEK_MACHINE=sim|parport|ioport   ﾎﾞｰﾄﾞのつながる機械 (省略:sim ｼﾐｭﾚｰｼｮﾝ)"),
    N_("  ZEK_SIM=key=value,...            ｼﾐｭﾚｰｼｮﾝのPC･ﾎﾞｰﾄﾞ･ROMの設定"),
    N_("  ZEK_DOS=key=value,...            ﾒﾓﾘｰとEMSの設定"),
    N_("  ZEK_CONSOLE=utf-8|cp932          画面とｷｰの文字ｺｰﾄﾞ"),
    N_("  ZEK_TRACE=PATH                   ﾎﾞｰﾄﾞへのｺﾏﾝﾄﾞﾊﾞｲﾄの記録"),
    N_("  ZEK_OUTPUT=raw|lines             画面出力の形 (省略:端末でなければ行ごと)"),
    N_("  ZEK_LANG=en|ja                   言語 (省略:LANGUAGE,LC_ALL,LC_MESSAGES,LANGから)"),
    N_("  ZEK_HINTS=1|0                    ﾋﾝﾄの行 (省略:英語のときだけ)"),
};

bool starts_with_nocase(const char* text, const char* name, size_t& length) {
  length = std::strlen(name);
  for (size_t i = 0; i < length; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != name[i]) return false;
  return true;
}

// An argument that begins with "/" but names an existing file is a file name
// (an absolute path), not a switch.
bool names_existing_local_file(const std::string& local) {
  struct stat st {};
  return stat(local.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool names_existing_file(const std::string& cp932) {
  auto local = name_to_locale(cp932);
  return local && names_existing_local_file(*local);
}

}  // namespace

FileContext file_context(Zek& z) {
  return FileContext{.con = z.con,
                     .buf = z.buf,
                     .rom = z.rom,
                     .file_name = z.shell.file_name,
                     .load_offset = z.shell.load_offset,
                     .data_start = z.shell.data_start,
                     .data_end = z.shell.data_end,
                     .range_loaded = z.shell.range_loaded};
}

LoadResult load_current_file(Zek& z, FileReport& report) {
  FileContext c = file_context(z);
  return load_current_file(c, report);
}

LoadResult load_current_file(Zek& z) {
  DialogueFileReport screen(z.con);
  return load_current_file(z, screen);
}

BufferStart start_buffer(Zek& z, const char* dos_settings) {
  // Settings that ZEK_DOS does not name keep what the program object holds.
  if (dos_settings != nullptr) {
    std::string error;
    if (!dos_config_parse(dos_settings, z.dos.config, error)) return {.error = "Err:" + error};
  }
  const BringUpResult up = z.buf.bring_up(z.shell.ems_units, z.exits);
  if (up.main != MainOutcome::in_buffer) return {.error = sj(main_outcome_text(up.main))};
  return {.error = std::nullopt, .ems_unavailable = up.ems == EmsOutcome::unavailable};
}

void buffer_start_up(Zek& z, const char* dos_settings) {
  const BufferStart start = start_buffer(z, dos_settings);
  if (start.error) {
    print_wrapped(z.con, *start.error);
    program_exit(exit_start_up_failed);
  }
  if (start.ems_unavailable) print_line(z.con, sj(ems_unavailable_text()));
  show_memory_size(z.con, z.buf);
}

std::optional<std::string> start_trace(Zek& z, const char* trace_path) {
  if (trace_path == nullptr) return std::nullopt;
  // A trace that can no longer be written is said on standard error, beside
  // the program's output, and the program goes on.
  z.board.trace.stopped = [](const std::string& path, const char* reason) {
    std::fprintf(stderr, "zek: ZEK_TRACE %s: %s; tracing stopped\r\n", path.c_str(), reason);
  };
  std::string error;
  if (z.board.trace.open(trace_path, error)) return std::nullopt;
  return "Err:ZEK_TRACE=" + name_from_locale(trace_path).value_or("?") + ": " + error;
}

void open_trace(Zek& z, const char* trace_path) {
  if (std::optional<std::string> error = start_trace(z, trace_path)) {
    print_wrapped(z.con, *error);
    if (z.con.dev.scripted()) program_exit(exit_start_up_failed);
  }
}

namespace {

// The board's start-up reports, each after what the machine noticed before
// it, as the machine's notes come from the reads that the detection makes.
class NotedBoardReport final : public BoardReport {
 public:
  NotedBoardReport(BoardReport& shown, std::function<void()> notes) : shown_(shown), notes_(std::move(notes)) {}
  void port_refused(PortRefusal why) override {
    notes_();
    shown_.port_refused(why);
  }
  void port_chosen(const Board& b) override {
    notes_();
    shown_.port_chosen(b);
  }
  void checked(int16_t loops, bool answered) override {
    notes_();
    shown_.checked(loops, answered);
  }
  void timer_given_up() override {
    notes_();
    shown_.timer_given_up();
  }

 private:
  BoardReport& shown_;
  std::function<void()> notes_;
};

}  // namespace

void board_start_up_or_end(Zek& z) {
  // After the error line, a real machine says what its system shows.
  auto end_with_advice = [&z] {
    if (z.board.machine != nullptr)
      for (const std::string& line : z.board.machine->start_failure_advice()) print_wrapped(z.con, line);
    program_exit(exit_start_up_failed);
  };
  // What the host's detection noticed, before the lines that follow it.
  auto show_notes = [&z] {
    if (z.board.machine != nullptr)
      for (const std::string& line : z.board.machine->take_notes()) print_wrapped(z.con, line);
  };
  NotedBoardReport noted(*z.board.report, show_notes);
  BoardReport* shown = z.board.report;
  z.board.report = &noted;
  bool started = false;
  try {
    started = board_start_up(z.board, z.exits);  // host, port, port line, board check, reset
  } catch (const MachineFailure& failure) {
    z.board.report = shown;
    show_notes();
    show_machine_failure(z.con, failure);
    end_with_advice();
  }
  z.board.report = shown;
  show_notes();
  if (!started) end_with_advice();
}

bool hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // The lower ones are open, so the lowest free descriptor is this one.
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return false;
    if (null != fd) {
      const bool moved = dup2(null, fd) == fd;
      ::close(null);
      if (!moved) return false;
    }
  }
  return true;
}

bool is_keep_going_option(const char* arg) {
  return std::strcmp(arg, "-k") == 0 || std::strcmp(arg, "--keep-going") == 0;
}

void print_usage_text(Console& con) {
  for (const char* line : usage_lines) print_line(con, sj(tr(line)));
  for (const char* line : option_lines) print_line(con, sj(tr(line)));
  for (const char* line : environment_lines) print_line(con, sj(tr(line)));
}

namespace {

// A line (CP932, a byte a column) within 80 columns: broken at its last
// blank before the 81st, the rest indented under its text (after the
// column of blanks that follows an option's name), or by four.
void print_within_80(Console& con, const std::string& line) {
  constexpr size_t columns = 80;
  const size_t text = std::min<size_t>(line.find_first_not_of(' '), 30);
  const size_t gap = line.find("   ", text);
  const size_t column = gap != std::string::npos ? line.find_first_not_of(' ', gap) : std::string::npos;
  const std::string indent(column != std::string::npos && column < 50 ? column : text + 4, ' ');
  std::string rest = line;
  while (rest.size() > columns) {
    const size_t blank = rest.rfind(' ', columns);
    if (blank == std::string::npos || blank <= indent.size()) break;
    print_line(con, rest.substr(0, blank).c_str());
    rest = indent + rest.substr(rest.find_first_not_of(' ', blank));
  }
  print_line(con, rest.c_str());
}

}  // namespace

void print_help(Console& con) {
  print_line(con, sj(tr(banner)));
  for (const auto& lines : {std::span<const char* const>(usage_lines), std::span<const char* const>(option_lines)})
    for (const char* line : lines) print_within_80(con, sj(tr(line)));
  for (const std::string& line : one_shot_help_lines()) print_within_80(con, line);
  for (const char* line : environment_lines) print_within_80(con, sj(tr(line)));
}

void print_usage(Zek& z) {
  print_usage_text(z.con);
  // A real machine adds the ports its system knows.
  if (z.board.machine == nullptr) return;
  for (const std::string& line : z.board.machine->port_notes()) print_wrapped(z.con, line);
}

namespace {

// A switch's value: decimal digits and nothing else.
std::optional<long> switch_value(const char* text) {
  return read_decimal(text, DecimalGrammar::whole, DecimalOverflow::clamp);
}

}  // namespace

bool parse_switch(Zek& z, const char* text, std::string* why) {
  size_t length = 0;
  auto refuse = [&](const char* range) {
    if (why != nullptr) *why = std::string("the switch /") + text + " takes " + range;
    return false;
  };
  if (starts_with_nocase(text, "LPT", length)) {
    std::optional<long> n = switch_value(text + length);
    if (!n || *n < 1 || *n > 3) return refuse("/LPT1 to /LPT3, the printer port");
    z.board.lpt_index = static_cast<int16_t>(*n - 1);
    return true;
  }
  if (starts_with_nocase(text, "E", length)) {
    std::optional<long> n = switch_value(text + length);
    // Four 16 KB pages a unit: a count whose pages a 16-bit count cannot hold is refused.
    if (!n || *n > ems_units_max)
      return refuse(("/E0 to /E" + std::to_string(ems_units_max) + ", the EMS memory in units of 64 KB").c_str());
    z.shell.ems_units = static_cast<uint16_t>(*n);
    return true;
  }
  if (starts_with_nocase(text, "A", length)) {
    std::optional<long> n = switch_value(text + length);
    if (!n || *n < add_min || *n > add_max)
      return refuse(("/A" + std::to_string(add_min) + " to /A" + std::to_string(add_max) +
                     ", the additional-pulse multiple in decimal").c_str());
    z.rom.current().add = static_cast<int16_t>(*n);
    return true;
  }
  if (starts_with_nocase(text, "T", length)) {
    std::optional<long> n = switch_value(text + length);
    if (!n || *n < tpw_min || *n > tpw_max)
      return refuse(("/T" + std::to_string(tpw_min) + " to /T" + std::to_string(tpw_max) +
                     ", the pulse width in us in decimal").c_str());
    z.rom.current().tpw = static_cast<uint16_t>(*n);
    return true;
  }
  if (starts_with_nocase(text, "P", length) && text[length] == '\0') {
    z.board.host_kind = HostKind::card;
    return true;
  }
  if (why != nullptr) *why = std::string("/") + text + " is no switch: /En /LPTn /Tn /An /P";
  return false;
}

namespace {

// Why a type argument was refused: the short name of the type whose title
// was given, or the short names.
std::string type_refused(const RomCatalogue& rom, const std::string& arg) {
  for (const RomType& t : rom.rom_types)
    if (arg == t.title) return "the type " + arg + " is given by its short name: " + t.name;
  std::string names;
  for (const RomType& t : rom.rom_types) names += std::string(names.empty() ? "" : " ") + t.name;
  return "the type " + arg + " is none of the short names " + names;
}

// Why an offset argument was refused.
std::string offset_refused(const std::string& arg) {
  if (arg.size() > 2 && arg[0] == '0' && (arg[1] == 'x' || arg[1] == 'X'))
    return "the offset " + arg + " is hexadecimal without 0x: " + arg.substr(2);
  return "the offset " + arg + " is not a hexadecimal number (# before a decimal one)";
}

}  // namespace

void start_up(Zek& z, const Environment& env, const std::vector<std::string>& args, const std::vector<bool>& usable) {
  print_line(z.con, sj(tr(banner)));
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].rfind("/?", 0) == 0) {
      print_usage(z);
      program_exit(exit_start_up_failed);
    }
  }
  z.shell.program_path = args.empty() ? std::string("zek") : args[0];
  read_config(z);

  z.shell.file_name.clear();
  int positional = 0;
  // Why each refused argument was refused, for the hints after the error line.
  std::vector<std::string> why;
  auto refuse = [&](std::string reason) {
    z.shell.option_errors = true;
    why.push_back(std::move(reason));
  };
  for (size_t i = 1; i < args.size(); ++i) {
    std::string arg = args[i];
    if (is_keep_going_option(arg.c_str())) {
      z.shell.keep_going = true;
      continue;
    }
    // An argument that cannot be converted holds the locale's own bytes.
    const bool names_file = usable[i] ? names_existing_file(arg) : names_existing_local_file(arg);
    if (arg[0] == '/' && !names_file) {
      std::string reason;
      if (!usable[i])
        refuse("the switch " + shown_form(arg) + " is none zek knows");
      else if (!parse_switch(z, arg.c_str() + 1, &reason))
        refuse(reason);
      continue;
    }
    // A positional argument that cannot be taken is refused, and keeps its
    // place: the ones after it keep their meanings.
    ++positional;
    // The file is opened as given, whatever its characters, and shown as
    // well as the console can.
    const bool usable_here = usable[i] || positional == 1;
    if (!usable[i] && positional == 1) arg = keep_given_name(arg);
    if (!usable_here) {
      refuse("the argument " + shown_form(arg) + " is neither an offset nor a type");
      continue;
    }
    if (positional == 1 && arg.size() > file_name_max) {
      refuse("the file name is longer than " + std::to_string(file_name_max) + " bytes");
      continue;
    }
    switch (positional) {
      case 1:
        z.shell.file_name = arg;
        break;
      case 2: {
        const char* cursor = arg.c_str();
        int32_t offset = z.shell.load_offset;
        ArgValues values;
        if (parse_value(values, cursor, offset) == ArgsStatus::malformed)
          refuse(offset_refused(arg));
        else
          z.shell.load_offset = offset;
        break;
      }
      case 3: {
        std::optional<uint16_t> type = lookup_rom_type(z.rom, arg.c_str());
        if (!type)
          // At the keyboard start-up goes on, with the type it had.
          refuse(type_refused(z.rom, arg) + (z.con.dev.scripted() ? "" : std::string("; the type stays ") +
                                                                          z.rom.current().title));
        else
          z.rom.current_rom_type = *type;
        break;
      }
      default:
        refuse("the argument " + arg + " is one too many: zek takes a file, an offset and a type");
        break;
    }
  }
  if (z.shell.option_errors) print_line(z.con, sj(tr(option_error)));
  for (const std::string& reason : why) print_hint(z.con, "%s", reason.c_str());
  print_fmt(z.con, "  file:%s offset:%lX ROM:%s\n", z.shell.file_name.c_str(),
            static_cast<unsigned long>(static_cast<uint32_t>(z.shell.load_offset)), z.rom.current().title);
  buffer_start_up(z, env.dos);
  open_trace(z, env.trace);
  board_start_up_or_end(z);
  buf_fill_all(z.buf, 0xFF);  // the whole buffer reads as erased EPROM
  const bool load_failed = !z.shell.file_name.empty() && load_current_file(z).outcome != LoadOutcome::loaded;
  // At the keyboard start-up goes on: the person sees the error and the type
  // on the prompt. A script that was meant for another file, type or setting
  // ends here, before any of its keys reaches a chip.
  if ((z.shell.option_errors || load_failed) && z.con.dev.scripted()) program_exit(exit_start_up_failed);
}

void zek_main(Zek& z, const Environment& env, const std::vector<std::string>& args, const std::vector<bool>& usable) {
  z.menu = menu_table();
  z.shell.interpreter = InterpreterChoice{.comspec = env.comspec, .shell = env.shell};
  // Whenever the program waits for a key the command trace is written out,
  // so that a person watching it (tail -f) sees what the keys have sent.
  z.con.before_wait = [](void* board) { static_cast<Board*>(board)->trace.flush(); };
  z.con.before_wait_context = &z.board;
  start_up(z, env, args, usable);
  command_loop(z);
}

}  // namespace zek
