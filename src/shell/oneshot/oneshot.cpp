#include "shell/oneshot/oneshot.h"

#include "shell/oneshot/progress.h"
#include "shell/oneshot/request.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "board/check.h"
#include "board/board_report.h"
#include "board/start.h"
#include "buffer/store.h"
#include "files/files.h"
#include "platform/console/console.h"
#include "platform/console/end_signal.h"
#include "platform/console/terminal.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_failure.h"
#include "rom/doctor.h"
#include "rom/operations.h"
#include "shell/commands/file_commands.h"
#include "shell/config.h"
#include "shell/dialogue_report.h"
#include "shell/hints.h"
#include "shell/doctor_text.h"
#include "shell/environment.h"
#include "shell/exit_status.h"
#include "shell/run.h"
#include "shell/startup.h"
#include "shell/zek.h"

namespace zek {

namespace {

// Vcc levels by vcc_index, as the board's supply keys give them.
constexpr const char* vcc_texts[] = {"5.0", "6.0", "6.25", "6.5"};

// A line that names the problem, on standard error: nothing went to the board.
struct Refusal {
  std::string line;
};

[[noreturn]] void refuse(const Request& r, const std::string& why) {
  throw Refusal{std::string("zek ") + (r.row != nullptr ? r.row->word : "") + ": " + why};
}

// The program object's own console. The one-shot commands show their report
// instead: what the dialogue's code would print there (the configuration
// file's line) goes nowhere, and it takes no key. A poll of it is where an
// ending signal is acted on.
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

// What the user reads: the summary line and a failure's lines, on standard
// output through a console of its own, in the chosen language.
struct Report {
  explicit Report(const OneShotSettings& s)
      : device(-1, STDOUT_FILENO, s.encoding, s.form), con(device), error_device(-1, STDERR_FILENO, s.encoding, s.form),
        errors(error_device) {}
  TerminalDevice device;
  Console con;
  // The lines that say why the operation did not end well, each after "zek WORD: ".
  TerminalDevice error_device;
  Console errors;
};

void print_errors(Report& out, const std::string& cp932_errors) {
  if (cp932_errors.empty()) return;
  put_text(out.con, cp932_errors.c_str());
}

// The failures' lines, as the dialogue shows them (at most 20, then a count).
void print_samples(Report& out, const RomTally& tally, bool blank) {
  for (size_t i = 0; i < tally.samples_held(); ++i) {
    const RomTally::Sample& s = tally.samples[i];
    if (blank)
      print_fmt(out.con, "%06lX => %02X\n", static_cast<unsigned long>(s.address), s.read);
    else
      print_fmt(out.con, "%06lX:%02X => %02X\n", static_cast<unsigned long>(s.address), s.wanted, s.read);
  }
  if (tally.count > tally.samples_held())
    print_fmt(out.con, sj(tr("... %lu more\n")), static_cast<unsigned long>(tally.count - tally.samples_held()));
}

void print_types(Report& out, const RomCatalogue& rom) {
  for (const RomType& t : rom.rom_types) {
    print_fmt(out.con, "%-5s %-14s %7lu  Vcc %-4s Vpp %-4s %5u us  +%d\n", t.name, t.title,
              static_cast<unsigned long>(t.size), vcc_texts[t.vcc_index], vpp_texts[t.vpp_index], unsigned{t.tpw},
              int{t.add});
  }
}

void print_usage(Report& out, const WordRow& row) {
  print_fmt(out.con, "usage: zek %s\n", row.usage);
  if (row.value == Word::types) return;
  put_text(out.con, sj(tr("  -t, --type TYPE   ROMﾀｲﾌﾟ (256,27256,N32A ...: zek types)\n")));
  put_text(out.con, sj(tr("  --split S         16ﾋﾞｯﾄ(0,1)･32ﾋﾞｯﾄ(A～D)のｲﾒｰｼﾞのうちこのROMの分\n")));
  put_text(out.con, sj(tr("  /En               EMSﾒﾓﾘ (省略:ROMに合わせる)\n")));
}

// The operation's one line: what was done to which chip and file, and how.
// Built of CP932 pieces: the texts through sj, the file name as it came.
void print_summary(Report& out, const Request& r, const RomType& type, uint32_t bytes, std::optional<int16_t> pulses,
                   const std::string& outcome) {
  std::string line = std::string(sj(tr(r.row->name))) + " " + type.title;
  if (!r.file.empty()) line += " " + r.file;
  char text[96];
  std::snprintf(text, sizeof text, sj(ntr(": %lu ﾊﾞｲﾄ", ": %lu ﾊﾞｲﾄ", bytes)), static_cast<unsigned long>(bytes));
  line += text;
  if (pulses) {
    std::snprintf(text, sizeof text, sj(tr(", 最大 %d ﾊﾟﾙｽ")), int{*pulses});
    line += text;
  }
  line += ": " + outcome;
  put_text(out.con, line.c_str());
  put_text(out.con, "\n");
}

// A file name (CP932) as the terminal shows it.
std::string shown_name(const std::string& cp932) { return name_to_locale(cp932).value_or(cp932); }

class OneShot {
 public:
  OneShot(const Request& r, Report& out, Zek& z) : r_(r), out_(out), z_(z) {
    z_.board.report = &report_;
    z_.buf.report_to(report_);
  }

  int run(const Environment& env) {
    RomType& type = z_.rom.current();
    const uint32_t step = split_mode_row(r_.split).step;
    const uint32_t span = type.size * step;
    // The buffer sized to the chip (its set of lanes), unless /E says.
    z_.shell.ems_units = r_.ems_units.value_or(static_cast<uint16_t>(ems_units_to_hold(span, main_block)));
    const BufferStart buffer = start_buffer(z_, env.dos);
    if (buffer.error) return start_up_failed(*buffer.error);
    if (buffer.ems_unavailable) report_.note(sj(ems_unavailable_text()));
    if (std::optional<std::string> error = start_trace(z_, env.trace)) return start_up_failed(*error);
    buf_fill_all(z_.buf, 0xFF);
    RomRange range{.data_start = 0, .data_end = span - 1, .split_mode = r_.split};
    if (r_.row->value == Word::write || r_.row->value == Word::verify) range = take_file(type);
    if (r_.row->value == Word::read && r_.split_given && exists(r_.file)) keep_other_lanes();
    if (range.data_end >= z_.buf.buffer_size()) refuse(r_, "the buffer ends below the chip's range: give /En");

    // Only now does the board hear from the program.
    if (!board_start_up(z_.board, z_.exits)) {
      // After the error line, what a real machine's system shows.
      show_errors();
      show_lines(z_.board.machine->start_failure_advice());
      return exit_start_up_failed;
    }
    if (!board_connected(z_.board)) return fail(type, 0, std::nullopt, sj(tr("NG (ﾎﾞｰﾄﾞなし)")));
    const uint32_t lanes = (range.data_end - range.data_start) / step + 1;
    RomJob job{.board = z_.board, .buf = z_.buf, .report = report_, .type = type, .range = range};
    switch (r_.row->value) {
      case Word::read: return read(job, lanes);
      case Word::write: return write(job, lanes);
      case Word::verify: return compare(job, lanes, false);
      case Word::blank: return compare(job, type.size, true);
      case Word::types: break;
    }
    return exit_done;
  }

 private:
  static constexpr uint32_t main_block = 0xE0000;  // the conventional block DOS gives at most

  static bool exists(const std::string& cp932) {
    auto local = name_to_locale(cp932);
    struct stat st {};
    return local && ::stat(local->c_str(), &st) == 0;
  }

  // A start-up that cannot go on: the lines so far and its error line, on
  // standard output as the dialogue shows them.
  int start_up_failed(const std::string& line) {
    print_errors(out_, report_.take_notes() + line + "\n");
    return exit_start_up_failed;
  }

  // The "Err:" lines of a load or a save that failed: the ones noted before
  // it (the buffer's, start-up's), then the file layer's own.
  std::string errors_of(FileErrorLines& file) { return report_.take_notes() + file.take(); }

  // IN into the buffer; its data range in the chip's lanes, or a refusal.
  RomRange take_file(const RomType& type) {
    z_.shell.file_name = r_.file;
    z_.shell.load_offset = r_.offset;
    FileErrorLines file_errors;
    LoadResult loaded = load_current_file(z_, file_errors);
    if (loaded.outcome != LoadOutcome::loaded || !loaded.range_set) {
      std::string errors = cp932_to_utf8(errors_of(file_errors)).value_or("");
      if (!errors.empty() && errors.back() == '\n') errors.pop_back();
      refuse(r_, shown_name(r_.file) + ": " + (errors.empty() ? "no data" : errors));
    }
    RomRange range{.data_start = 0, .data_end = 0, .split_mode = r_.split};
    // The range from the file's first data byte's lane to its last.
    RangeVerdict verdict = take_rom_range(range, static_cast<unsigned char>(split_mode_row(r_.split).suffix), 3,
                                          loaded.first, loaded.last, type.size, z_.buf.buffer_size());
    if (verdict == RangeVerdict::past_buffer) refuse(r_, "the buffer ends below the file's data: give /En");
    if (verdict != RangeVerdict::accepted) {
      char text[160];
      std::snprintf(text, sizeof text, "the file's data %06lX-%06lX does not fit the %s (%u bytes)",
                    static_cast<unsigned long>(loaded.first), static_cast<unsigned long>(loaded.last), type.title,
                    static_cast<unsigned>(type.size));
      refuse(r_, text);
    }
    return range;
  }

  // OUT as it is, so that a read of one lane keeps the others.
  void keep_other_lanes() {
    z_.shell.file_name = r_.file;
    z_.shell.load_offset = 0;
    FileErrorLines file_errors;
    if (load_current_file(z_, file_errors).outcome != LoadOutcome::loaded) {
      std::string errors = cp932_to_utf8(errors_of(file_errors)).value_or("");
      refuse(r_, shown_name(r_.file) + " exists but does not load: " + errors);
    }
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

  // After a failed pass: what the doctor makes of it, as hint lines.
  void doctor(const RomJob& job, RomOutcome outcome) {
    if (outcome != RomOutcome::failed) return;
    for (const std::string& line : doctor_hint_lines(doctor_findings(evidence_, job.type), job.type))
      print_hint(out_.con, "%s", line.c_str());
  }

  // A pass that did not end well: its failing bytes, and the summary with the
  // first address (format), or the line of the error that ended it.
  int pass_failed(const RomJob& job, RomOutcome outcome, const RomTally& tally, uint32_t lanes,
                  std::optional<int16_t> pulses, const char* format) {
    if (outcome == RomOutcome::failed) print_samples(out_, tally, false);
    doctor(job, outcome);
    return fail(job.type, lanes, pulses, outcome == RomOutcome::failed ? at(format, tally.first) : nullptr);
  }

  int read(const RomJob& job, uint32_t lanes) {
    RomTally unused;
    if (watched("read", job, unused, rom_copy) != RomOutcome::ok) return fail(job.type, lanes, std::nullopt, nullptr);
    // The whole set of lanes goes to OUT: with --split, the others as OUT had them.
    FileErrorLines file_errors;
    SaveResult saved = save_file(z_.buf, file_errors, r_.file, 0, job.range.data_end);
    if (saved.outcome != SaveOutcome::saved) {
      print_errors(out_, errors_of(file_errors));
      return fail(job.type, lanes, std::nullopt, sj(tr("NG (ﾌｧｲﾙに書けません)")));
    }
    print_summary(out_, r_, job.type, lanes, std::nullopt, "OK");
    return exit_done;
  }

  int write(const RomJob& job, uint32_t lanes) {
    // Every byte must be reachable without an erase before the first pulse.
    RomTally needing_erase;
    RomOutcome outcome = watched("check", job, needing_erase, rom_check_writable);
    if (outcome != RomOutcome::ok)
      return pass_failed(job, outcome, needing_erase, lanes, std::nullopt, N_("NG (消去が必要) %06lX"));
    RomState state;
    RomTally not_programmed;
    outcome = watched("write", job, not_programmed, [&state](const RomJob& j) { return rom_write(j, state); });
    if (outcome != RomOutcome::ok) return pass_failed(job, outcome, not_programmed, lanes, state.max_pulses, N_("NG %06lX"));
    if (r_.verify_after) {
      RomTally differing;
      outcome = watched("verify", job, differing, rom_verify);
      if (outcome != RomOutcome::ok)
        return pass_failed(job, outcome, differing, lanes, state.max_pulses, N_("NG (ﾍﾞﾘﾌｧｲ) %06lX"));
    }
    print_summary(out_, r_, job.type, lanes, state.max_pulses, "OK");
    return exit_done;
  }

  int compare(const RomJob& job, uint32_t bytes, bool blank) {
    RomTally tally;
    RomOutcome outcome = watched(blank ? "blank" : "verify", job, tally, blank ? rom_check : rom_verify);
    if (outcome == RomOutcome::ok) {
      print_summary(out_, r_, job.type, bytes, std::nullopt, "OK");
      return exit_done;
    }
    if (outcome == RomOutcome::failed) {
      print_samples(out_, tally, blank);
      print_hint(out_.con, "%s", tally_line(tally, tally_words(blank, tally.count)).c_str());
      doctor(job, outcome);
    }
    return fail(job.type, bytes, std::nullopt, outcome == RomOutcome::failed ? at(N_("NG %06lX"), tally.first) : nullptr);
  }

  // The errors the board and the loops reported, on standard error.
  void show_errors() {
    for (const std::string& line : report_.take_errors())
      print_wrapped(out_.errors, std::string("zek ") + r_.row->word + ": " + line);
  }
  // A machine's English lines, as the dialogue shows them.
  void show_lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) print_wrapped(out_.errors, line);
  }

  // A failure's outcome text with its address; format a marked text.
  const char* at(const char* format, uint32_t address) {
    std::snprintf(outcome_, sizeof outcome_, sj(tr(format)), static_cast<unsigned long>(address));
    return outcome_;
  }

  // The failure's summary (a board that stopped answering, or a stop, says
  // so by the "Err:" line the operation left), and status 2.
  int fail(const RomType& type, uint32_t bytes, std::optional<int16_t> pulses, const char* outcome) {
    print_errors(out_, report_.take_notes());
    show_errors();
    print_summary(out_, r_, type, bytes, pulses, outcome != nullptr ? outcome : "NG");
    return exit_commands_failed;
  }

  const Request& r_;
  Report& out_;
  Zek& z_;
  ProgressBar bar_;
  OneShotReport report_{bar_};
  RomEvidence evidence_;  // of the last pass, for the doctor
  char outcome_[96] = {};
};

}  // namespace

bool is_one_shot_word(const char* arg) { return find_word(arg) != nullptr; }

int run_one_shot(const std::vector<std::string>& args, const Environment& env, const OneShotSettings& settings) {
  Report out(settings);
  out.con.hints = settings.hints;
  UnshownDevice unshown;
  Zek z(unshown);
  z.con.hints = false;  // the operations' own hints are not shown; the report gives its own
  z.shell.program_path = args.empty() ? std::string("zek") : args[0];
  read_config(z);
  ParsedRequest parsed = parse_request(args, z.rom);
  const Request& r = parsed.request;
  if (parsed.refusal) {
    std::fprintf(stderr, "%s\n", parsed.refusal->c_str());
    return exit_start_up_failed;
  }
  if (r.help) {
    print_usage(out, *r.row);
    return exit_done;
  }
  if (r.row->value == Word::types) {
    print_types(out, z.rom);
    return exit_done;
  }
  z.rom.current_rom_type = *r.type;
  if (r.pulse) z.rom.current().tpw = static_cast<uint16_t>(*r.pulse);
  if (r.add) z.rom.current().add = static_cast<int16_t>(*r.add);
  const RunEnds ends{
      .machine_refused = [](const std::string& line) { std::fprintf(stderr, "zek: %s\n", line.c_str()); },
      // A port that cannot be opened or claimed: the lines the dialogue
      // shows, the error line after the command's name.
      .machine_failed =
          [&](const MachineFailure& failure) {
            for (size_t i = 0; i < failure.lines.size(); ++i) {
              std::string line = i == 0 ? std::string("zek ") + r.row->word + ": " : std::string();
              print_wrapped(out.errors, line + failure.lines[i]);
            }
          },
      .fault = [&out](const std::exception& e) { print_line(out.con, (std::string("Err:") + e.what()).c_str()); },
  };
  return run_on_machine(z, env, ends, [&]() -> int {
    try {
      OneShot shot(r, out, z);
      return shot.run(env);
    } catch (const Refusal& refusal) {
      std::fprintf(stderr, "%s\n", refusal.line.c_str());
      return exit_start_up_failed;
    }
  });
}

}  // namespace zek
