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
// varies and is skipped (with the count of the bytes it reached, when hints
// are on); what comes before and after is compared.
#include "corpus/corpus_make.h"

namespace zek::test::corpus {

namespace {

Step wait(std::string text) { return {Step::Kind::wait, std::move(text)}; }
Step prompt(std::string text) { return {Step::Kind::prompt, std::move(text)}; }
Step send(std::string keys) { return {Step::Kind::send, std::move(keys)}; }
Step skip() { return {Step::Kind::skip, {}}; }
Step signal(int n) { return {Step::Kind::signal, std::to_string(n)}; }

const std::string esc = "\x1b";
const std::string p256 = "27256 (12.5v)=";
const std::string p2764 = "2764 (21v)=";
const std::string p801 = "27801 (12.5v)=";
const std::string test_prompt = "* test mode=";

std::string sim(const std::string& settings) { return "ZEK_SIM=" + settings; }

// A command typed at the prompt, then the next prompt awaited.
std::vector<Step> typed(const std::string& at, const std::vector<std::string>& lines) {
  std::vector<Step> steps;
  for (const std::string& keys : lines) {
    steps.push_back(send(keys));
    steps.push_back(prompt(at));
  }
  return steps;
}

std::vector<Step> then(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

void add_terminal_sessions(Maker& m) {
  const char* f = "terminal";
  const std::string on_2764 = sim("chip=2764,image=chip.bin");
  const std::vector<File> chip_2764 = {{"chip.bin", chip_image(0x2000, 0x100, counting(0x100))}};
  const std::vector<Step> start_2764 = {prompt(p256), send("X64\r"), prompt(p2764)};
  const std::vector<Step> quit = {send("Q\r")};

  m.terminal(f, "space-steps-through-the-types",
             {prompt(p256), send(" "), prompt("27512 (12.5v)="), send("     "), prompt("2732(normal) (25v)="),
              send("Q\r")});
  m.terminal(f, "lower-case-keys", then({prompt(p256)}, then(typed(p2764, {"x64\r", "f0,f,1\r", "d0,f\r"}), quit)));

  // Keys that stop a running command, typed with its line.
  m.terminal(f, "key-stops-read", then(start_2764, then(typed(p2764, {"Y0,1FFF\rx", "D0,F\r"}), quit)), {},
             {on_2764}, chip_2764);
  m.terminal(f, "key-stops-read-of-a-lane", then(start_2764, then(typed(p2764, {"Y0,3FFF/1\rx"}), quit)), {},
             {on_2764}, chip_2764);
  m.terminal(f, "key-stops-verify", then(start_2764, then(typed(p2764, {"V0,1FFF\rx"}), quit)), {}, {on_2764},
             chip_2764);
  m.terminal(f, "key-stops-verify-listing", then(start_2764, then(typed(p2764, {"V100,1FF\r "}), quit)), {},
             {on_2764}, chip_2764);
  m.terminal(f, "key-stops-blank-check", then(start_2764, then(typed(p2764, {"Z\rx"}), quit)), {}, {on_2764},
             chip_2764);
  m.terminal(f, "key-stops-write", then(start_2764, then(typed(p2764, {"F0,1FFF,0\r", "W0,1FFF\rx", "V0,F\r"}), quit)),
             {}, {on_2764}, chip_2764);
  m.terminal(f, "key-stops-write-of-a-lane",
             then(start_2764, then(typed(p2764, {"F0,3FFF,0,1\r", "W0,3FFF/B\rx"}), quit)), {}, {on_2764}, chip_2764);
  m.terminal(f, "ctrl-c-stops-read", then(start_2764, then(typed(p2764, {"Y0,1FFF\r\x03"}), quit)), {}, {on_2764},
             chip_2764);
  m.terminal(f, "arrow-key-stops-read", then(start_2764, then(typed(p2764, {"Y0,1FFF\r" + esc + "[A"}), quit)), {},
             {on_2764}, chip_2764);
  m.terminal(f, "key-stops-read-of-the-largest",
             {prompt(p256), send("X801\r"), prompt(p801), send("Y0,FFFFF\rx"), prompt(p801), send("Q\r")}, {"/E2"},
             {sim("chip=27801")});
  m.terminal(f, "keys-typed-after-a-stop",
             then(start_2764, {send("Y0,1FFF\rxD100,10F\r"), wait("000100  FF FF"), prompt(p2764), send("Q\r")}), {},
             {on_2764}, chip_2764);
  m.terminal(f, "ctrl-c-stops-dump", then({prompt(p256)}, then(typed(p256, {"D0,FFFF\r\x03", "D\r"}), quit)));
  m.terminal(f, "other-key-during-dump", then({prompt(p256)}, then(typed(p256, {"D0,2FF\rx"}), quit)));
  m.terminal(f, "ctrl-s-pauses-dump",
             {prompt(p256), send("F0,2FF,0,1\r"), prompt(p256), send("D0,2FF\r\x13"), wait("000000  00 01 02"),
              send(" "), prompt(p256), send("Q\r")});
  m.terminal(f, "ctrl-c-while-dump-paused",
             {prompt(p256), send("D0,2FF\r\x13"), wait("000000  FF"), send("\x03"), prompt(p256), send("Q\r")});
  m.terminal(f, "key-stops-compare",
             then({prompt(p256)}, then(typed(p256, {"F0,FF,0,1\r", "C0,FF,100\rx", "C0,FF,100\r"}), quit)));

  // The line editor.
  m.terminal(f, "backspace-erases",
             then({prompt(p256)},
                  then(typed(p256, {"D0,3FF\b\b\bF\r", "F0,F,7\x7f" "1\r", "D0,F\r", "\b", "D\b\b0,3\r"}), quit)));
  m.terminal(f, "backspace-erases-a-double-byte-character",
             then({prompt(p256)}, then(typed(p256, {"F0,F,41\r", "P デ\bータ.bin 0,F\r", "R ータ.bin 100\r", "D100,10F\r"}),
                                     quit)));
  m.terminal(f, "character-outside-cp932-dropped",
             then({prompt(p256)}, then(typed(p256, {"F0,F,42\r", "P a\xF0\x9F\x98\x80" "b.bin 0,F\r"}), quit)));
  m.terminal(f, "overlong-line-rings", then({prompt(p256)}, then(typed(p256, {"D" + std::string(300, '0') + "\r"}), quit)));
  m.terminal(f, "escape-cancels-each-line",
             then({prompt(p256)}, then(typed(p256, {"D" + esc, "F0,F" + esc, "M" + esc, "S" + esc, "C" + esc, "B" + esc,
                                                     "P x.bin" + esc, "R" + esc, "Y" + esc, "W" + esc, "V" + esc,
                                                     "Z" + esc, "X" + esc, "T" + esc, "A" + esc, "!" + esc, "Q" + esc}),
                                     quit)));
  // A special key at the prompt is passed over: the dump after it is the next command.
  m.terminal(f, "special-keys-dropped",
             {prompt(p256), send("D0," + esc + "[A" + esc + "OP" + esc + "[H" + esc + "[3~3F\r"), prompt(p256),
              send(esc + "[B" + esc + "[5~" + "D0,F\r"), wait("000000  FF"), prompt(p256), send("Q\r")});
  m.terminal(f, "set-memory-at-the-keyboard",
             then({prompt(p256)}, then(typed(p256, {"S100\r12\r\r34\r^\r5\b6\r.\r", "D100,10F\r"}), quit)));

  // The ways out at the keyboard.
  m.terminal(f, "ctrl-d-ends", {prompt(p256), send("\x04")});
  m.terminal(f, "ctrl-c-ends", {prompt(p256), send("\x03")});
  m.terminal(f, "quit-after-a-failure", {prompt(p256), send("H"), prompt(p256), send("Q\r")});
  m.terminal(f, "quit-escape-then-save", {prompt(p256), send("Q" + esc), prompt(p256), send("QS\r")});
  m.terminal(f, "start-up-error-goes-on", {prompt(p256), send("D0,F\r"), prompt(p256), send("Q\r")}, {"none.bin", "/X"});
  m.terminal(f, "terminate-signal-at-the-prompt", {prompt(p256), signal(15)});
  m.terminal(f, "interrupt-signal-at-the-prompt", {prompt(p256), signal(2)});
  m.terminal(f, "hang-up-signal-in-the-test-mode", {prompt(p256), send("*1"), prompt(test_prompt), signal(1)});
  m.terminal(f, "shell-command-shares-the-terminal",
             {prompt(p256), send("!echo hello\r"), prompt(p256), send("Q\r")}, {}, {"COMSPEC=/bin/sh"});
  m.terminal(f, "one-shot-at-a-terminal", {}, {"blank", "-t", "64"}, {sim("chip=2764")});

  // The hardware test mode at the keyboard.
  m.terminal(f, "test-mode-keys",
             then({prompt(p256), send("*"), prompt(test_prompt)},
                  then(typed(test_prompt, {"?", "Ix", "Ux", "T1000\rx", "A1234\r", "D55\r", "P85\r", "P84\r", "R\r",
                                           "R" + esc, "A" + esc, "1", "5", "6", "0", "Z", "\r"}),
                       {send(esc), prompt(p256), send("Q\r")})),
             {}, {sim("chip=none")});
  m.terminal(f, "test-mode-supplies-on-a-chip",
             then({prompt(p256), send("*"), prompt(test_prompt)},
                  then(typed(test_prompt, {"2", "8", "P85\r", "P8B\r", "Ix"}), {send(esc), prompt(p256), send("Q\r")})),
             {}, {sim("chip=2732")});

  // A key at some point of a running command: the stretch it varies is skipped.
  m.terminal(f, "key-stops-write-on-the-way",
             {prompt(p256), send("X801\r"), prompt(p801), send("F0,FFFFF,0\r"), prompt(p801), send("W0,FFFFF\r"),
              wait("\r000400"), send("x"), skip(), wait("--- break."), prompt(p801), send("V0,F\r"), prompt(p801),
              send("Q\r")},
             {"/E2"}, {sim("chip=27801")});
  m.terminal(f, "key-stops-verify-listing-on-the-way",
             {prompt(p256), send("F0,7FFF,0\r"), prompt(p256), send("V0,7FFF\r"), wait("000100:00 => FF"), send("x"),
              skip(), wait("--- break."), skip(), prompt(p256), send("Q\r")},
             {}, {sim("chip=none")});
  m.terminal(f, "key-stops-address-count-on-the-way",
             {prompt(p256), send("*"), prompt(test_prompt), send("U"), wait("\r000100"), send("x"), skip(),
              prompt(test_prompt), send(esc), prompt(p256), send("Q\r")});
  m.terminal(f, "key-stops-timer-test-on-the-way",
             {prompt(p256), send("*"), prompt(test_prompt), send("T100\r"), wait("\r  20"), send("x"), skip(),
              prompt(test_prompt), send(esc), prompt(p256), send("Q\r")});
}

}  // namespace zek::test::corpus
