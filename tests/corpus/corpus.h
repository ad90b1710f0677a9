// A corpus of recorded zek sessions: each session's keys, arguments,
// environment and input files, and, for each language and hint setting, what
// the built program gave back: its standard output and error, its exit
// status, the board's command trace and the files it left in its working
// directory. The corpus is plain text under tests/corpus/sessions, one folder
// a session, so that a change of behaviour shows as a diff to review; the
// replay runs every session again and compares every byte.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zek::test::corpus {

// A language and hint setting; every session runs under each of the four.
struct Variant {
  const char* dir;    // the folder of its outcome in the session's folder
  const char* lang;   // ZEK_LANG
  const char* hints;  // ZEK_HINTS
};
inline constexpr std::array<Variant, 4> variants = {{
    {.dir = "ja", .lang = "ja", .hints = "0"},
    {.dir = "ja-hints", .lang = "ja", .hints = "1"},
    {.dir = "en-no-hints", .lang = "en", .hints = "0"},
    {.dir = "en", .lang = "en", .hints = "1"},
}};

// The families of sessions: each is one test case of the replay, so that
// ctest runs them side by side.
inline constexpr std::array<const char*, 14> families = {
    "memory",   "files",  "rom-read",   "rom-write", "large-chips", "split",  "startup",
    "settings", "faults", "lost-board", "test-mode", "oneshot",     "random", "terminal",
};

struct File {
  std::string name;  // relative to the session's working directory
  std::string bytes;
};

// One step of a session at the terminal.
struct Step {
  enum class Kind {
    wait,    // until the screen shows `text` after what the last wait found
    prompt,  // the same, for a text shown while the program waits for a key,
             // when the trace it wrote out so far is complete
    send,    // types `text`
    skip,    // the screen from the last text found to the next one, and the
             // trace from the last prompt to the next, are left out: what a
             // key typed into a running command stops there varies
    signal,  // sends the signal numbered `text`
  };
  Kind kind;
  std::string text;
};

struct Session {
  std::string family;
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> env;  // NAME=value; each variant adds its language and hints
  std::vector<File> files;       // put in the working directory before the start
  bool at_terminal = false;      // under a pseudo-terminal, driven by `steps`
  std::string keys;              // otherwise the whole of standard input
  std::vector<Step> steps;
};

// What one run gave.
struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
  bool traced = false;
  std::string trace;
  std::vector<File> left;  // every file in the working directory at the end, but the trace
  std::string problem;     // what went wrong in driving the session, if anything
};

// An outcome as the corpus holds it: the name of each file of the variant's
// folder and its text.
using Record = std::map<std::string, std::string>;

// Every session, made from fixed tables and a fixed seed.
std::vector<Session> generate_sessions();

// Runs the session on the built program (ZEK_BINARY) in a fresh directory,
// with the variant's entries (its language and hints) after the session's.
Outcome run_session(const Session& session, const std::vector<std::string>& variant_env);

// The stored form of an outcome.
Record record_of(const Session& session, const Outcome& outcome);

// Where a stored record and a new one first differ, with some context;
// empty when they are the same.
std::string first_difference(const Record& stored, const Record& now, const Outcome& outcome);

// The corpus's folders.
void write_session(const std::string& dir, const Session& session);
// A file of entries (arguments, NAME=value) one a line, in line form; none
// when it is missing.
void write_entries(const std::string& path, const std::vector<std::string>& entries);
std::vector<std::string> read_entries(const std::string& path);
Session read_session(const std::string& dir, const std::string& family, const std::string& name);
// An item the same as one of an earlier variant (its folder's name and its
// record) is stored as a reference to it.
void write_record(const std::string& dir, const Record& record,
                  const std::vector<std::pair<std::string, Record>>& earlier);
Record read_record(const std::string& dir);

// Text forms. A byte that is not printable ASCII nor part of a UTF-8
// character is escaped (\r \t \a \b \e \\ \xNN); a line feed stays one in
// `text` form, and becomes \n in `line` form, whose own line breaks are
// only for the eye; `keys` is the line form with a break after each
// carriage return and line feed, so that a script reads a command a line.
enum class Form { text, line, keys };
std::string escape(std::string_view bytes, Form form);
std::string unescape(std::string_view text, Form form);
uint64_t fnv1a64(std::string_view bytes);

}  // namespace zek::test::corpus
