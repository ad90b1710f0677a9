// The corpus's sessions at a terminal: what a script cannot show. The keys
// that stop Y, V, Z, W, D and C, Ctrl-S pausing D, the line editor's echo
// and erase, ESC and the special keys, Ctrl-C and Ctrl-D at the prompt, the
// hardware test mode at the keyboard, signals.
//
// Each key is sent after the text before it has been shown (a key that
// comes while a dump or a listing runs is taken by it). A key that is
// to stop a running command goes with the command's line, so the command
// finds it at its first poll and every byte of the session is the same on
// every run. A few sessions stop a command at some point of its run, after
// a progress text: there the stretch from the key to the command's end
// varies and is skipped; what comes before and after is compared. Those
// commands write little (W's progress) or run until a key (the test mode's
// loops): a listing that ends by itself could be read to its end before the
// key is typed.
#include "corpus/corpus_make.h"

namespace zek::test::corpus {

namespace {

Step wait(std::string text) { return {Step::Kind::wait, std::move(text)}; }
Step prompt(std::string text) { return {Step::Kind::prompt, std::move(text)}; }
Step send(std::string keys) { return {Step::Kind::send, std::move(keys)}; }
Step skip() { return {Step::Kind::skip, {}}; }
Step signal(int n) { return {Step::Kind::signal, std::to_string(n)}; }

const std::string p256 = "27256 (12.5v)=";
const std::string p2764 = "2764 (21v)=";
const std::string p801 = "27801 (12.5v)=";
const std::string test_prompt = "* test mode=";

const std::vector<Step> quit = {Step{Step::Kind::send, "Q\r"}};

// The steps `before` (the first prompt when there are none), then each line
// typed once the prompt `at` is shown and that prompt awaited again, then
// the steps `after` (Q).
std::vector<Step> typed(const std::string& at, const std::vector<std::string>& lines, std::vector<Step> before = {},
                        const std::vector<Step>& after = quit) {
  std::vector<Step> steps = before.empty() ? std::vector<Step>{prompt(at)} : std::move(before);
  for (const std::string& keys : lines) {
    steps.push_back(send(keys));
    steps.push_back(prompt(at));
  }
  steps.insert(steps.end(), after.begin(), after.end());
  return steps;
}

}  // namespace

void add_terminal_sessions(Maker& m) {
  const char* f = "terminal";
  const std::string on_2764 = sim("chip=2764,image=chip.bin");
  const std::vector<File> chip_2764 = {{"chip.bin", chip_image(0x2000, 0x100, counting(0x100))}};
  const std::vector<Step> start_2764 = {prompt(p256), send("X64\r"), prompt(p2764)};

  m.terminal(
      f, "space-steps-through-the-types",
      {prompt(p256), send(" "), prompt("27512 (12.5v)="), send("     "), prompt("2732(normal) (25v)="), send("Q\r")});
  m.terminal(f, "lower-case-keys", typed(p2764, {"f0,f,1\r", "d0,f\r"}, {prompt(p256), send("x64\r"), prompt(p2764)}));

  // Keys that stop a running command, typed with its line.
  m.terminal(f, "key-stops-read", typed(p2764, {"Y0,1FFF\rx", "D0,F\r"}, start_2764), {}, {on_2764}, chip_2764);
  m.terminal(f, "key-stops-read-of-a-lane", typed(p2764, {"Y0,3FFF/1\rx"}, start_2764), {}, {on_2764}, chip_2764);
  m.terminal(f, "key-stops-verify", typed(p2764, {"V0,1FFF\rx"}, start_2764), {}, {on_2764}, chip_2764);
  m.terminal(f, "key-stops-verify-listing", typed(p2764, {"V100,1FF\r "}, start_2764), {}, {on_2764}, chip_2764);
  m.terminal(f, "key-stops-blank-check", typed(p2764, {"Z\rx"}, start_2764), {}, {on_2764}, chip_2764);
  m.terminal(f, "key-stops-write", typed(p2764, {"F0,1FFF,0\r", "W0,1FFF\rx", "V0,F\r"}, start_2764), {}, {on_2764},
             chip_2764);
  m.terminal(f, "key-stops-write-of-a-lane", typed(p2764, {"F0,3FFF,0,1\r", "W0,3FFF/B\rx"}, start_2764), {}, {on_2764},
             chip_2764);
  m.terminal(f, "ctrl-c-stops-read", typed(p2764, {"Y0,1FFF\r\x03"}, start_2764), {}, {on_2764}, chip_2764);
  m.terminal(f, "arrow-key-stops-read", typed(p2764, {"Y0,1FFF\r" + esc + "[A"}, start_2764), {}, {on_2764}, chip_2764);
  m.terminal(f, "key-stops-read-of-the-largest",
             {prompt(p256), send("X801\r"), prompt(p801), send("Y0,FFFFF\rx"), prompt(p801), send("Q\r")}, {"/E2"},
             {sim("chip=27801")});
  m.terminal(f, "keys-typed-after-a-stop",
             {prompt(p256), send("X64\r"), prompt(p2764), send("Y0,1FFF\rxD100,10F\r"), wait("000100  FF FF"),
              prompt(p2764), send("Q\r")},
             {}, {on_2764}, chip_2764);
  m.terminal(f, "ctrl-c-stops-dump", typed(p256, {"D0,FFFF\r\x03", "D\r"}));
  m.terminal(f, "other-key-during-dump", typed(p256, {"D0,2FF\rx"}));
  m.terminal(f, "ctrl-s-pauses-dump",
             {prompt(p256), send("F0,2FF,0,1\r"), prompt(p256), send("D0,2FF\r\x13"), wait("000000  00 01 02"),
              send(" "), prompt(p256), send("Q\r")});
  m.terminal(f, "ctrl-c-while-dump-paused",
             {prompt(p256), send("D0,2FF\r\x13"), wait("000000  FF"), send("\x03"), prompt(p256), send("Q\r")});
  m.terminal(f, "key-stops-compare", typed(p256, {"F0,FF,0,1\r", "C0,FF,100\rx", "C0,FF,100\r"}));

  // The line editor.
  m.terminal(f, "backspace-erases", typed(p256, {"D0,3FF\b\b\bF\r", "F0,F,7\1771\r", "D0,F\r", "\b", "D\b\b0,3\r"}));
  m.terminal(f, "backspace-erases-a-double-byte-character",
             typed(p256, {"F0,F,41\r", "P デ\bータ.bin 0,F\r", "R ータ.bin 100\r", "D100,10F\r"}));
  m.terminal(f, "character-outside-cp932-dropped", typed(p256, {"F0,F,42\r", "P a\360\237\230\200b.bin 0,F\r"}));
  m.terminal(f, "overlong-line-rings", typed(p256, {"D" + std::string(300, '0') + "\r"}));
  m.terminal(
      f, "escape-cancels-each-line",
      typed(p256, {"D" + esc, "F0,F" + esc, "M" + esc, "S" + esc, "C" + esc, "B" + esc, "P x.bin" + esc, "R" + esc,
                   "Y" + esc, "W" + esc, "V" + esc, "Z" + esc, "X" + esc, "T" + esc, "A" + esc, "!" + esc, "Q" + esc}));
  // A special key at the prompt is passed over: the dump after it is the next command.
  m.terminal(f, "special-keys-dropped",
             {prompt(p256), send("D0," + esc + "[A" + esc + "OP" + esc + "[H" + esc + "[3~3F\r"), prompt(p256),
              send(esc + "[B" + esc + "[5~" + "D0,F\r"), wait("000000  FF"), prompt(p256), send("Q\r")});
  m.terminal(f, "set-memory-at-the-keyboard", typed(p256, {"S100\r12\r\r34\r^\r5\b6\r.\r", "D100,10F\r"}));

  // The ways out at the keyboard.
  m.terminal(f, "ctrl-d-ends", {prompt(p256), send("\x04")});
  m.terminal(f, "ctrl-c-ends", {prompt(p256), send("\x03")});
  m.terminal(f, "quit-after-a-failure", {prompt(p256), send("H"), prompt(p256), send("Q\r")});
  m.terminal(f, "quit-escape-then-save", {prompt(p256), send("Q" + esc), prompt(p256), send("QS\r")});
  m.terminal(f, "start-up-error-goes-on", {prompt(p256), send("D0,F\r"), prompt(p256), send("Q\r")},
             {"none.bin", "/X"});
  m.terminal(f, "terminate-signal-at-the-prompt", {prompt(p256), signal(15)});
  m.terminal(f, "interrupt-signal-at-the-prompt", {prompt(p256), signal(2)});
  m.terminal(f, "hang-up-signal-in-the-test-mode",
             {prompt(p256), send("*"), prompt(test_prompt), send("1"), prompt(test_prompt), signal(1)});
  m.terminal(f, "shell-command-shares-the-terminal", {prompt(p256), send("!echo hello\r"), prompt(p256), send("Q\r")},
             {}, {"COMSPEC=/bin/sh"});
  m.terminal(f, "one-shot-at-a-terminal", {}, {"blank", "-t", "64"}, {sim("chip=2764")});

  // The hardware test mode at the keyboard.
  const std::vector<Step> enter_test_mode = {prompt(p256), send("*"), prompt(test_prompt)};
  const std::vector<Step> leave_test_mode = {send(esc), prompt(p256), send("Q\r")};
  m.terminal(f, "test-mode-keys",
             typed(test_prompt,
                   {"?", "Ix", "Ux", "T1000\rx", "A1234\r", "D55\r", "P85\r", "P84\r", "R\r", "R" + esc, "A" + esc, "1",
                    "5", "6", "0", "Z", "\r"},
                   enter_test_mode, leave_test_mode),
             {}, {sim("chip=none")});
  m.terminal(f, "test-mode-supplies-on-a-chip",
             typed(test_prompt, {"2", "8", "P85\r", "P8B\r", "Ix"}, enter_test_mode, leave_test_mode), {},
             {sim("chip=2732")});

  // A key at some point of a running command: the stretch it varies is skipped.
  m.terminal(f, "key-stops-write-on-the-way",
             {prompt(p256), send("X801\r"), prompt(p801), send("F0,FFFFF,0\r"), prompt(p801), send("W0,FFFFF\r"),
              wait("\r000400"), send("x"), skip(), wait("--- break."), prompt(p801), send("V0,F\r"), prompt(p801),
              send("Q\r")},
             {"/E2"}, {sim("chip=27801")});
  m.terminal(f, "key-stops-address-count-on-the-way",
             {prompt(p256), send("*"), prompt(test_prompt), send("U"), wait("\r000100"), send("x"), skip(),
              prompt(test_prompt), send(esc), prompt(p256), send("Q\r")});
  m.terminal(f, "key-stops-timer-test-on-the-way",
             {prompt(p256), send("*"), prompt(test_prompt), send("T100\r"), wait("\r  20"), send("x"), skip(),
              prompt(test_prompt), send(esc), prompt(p256), send("Q\r")});
}

}  // namespace zek::test::corpus
