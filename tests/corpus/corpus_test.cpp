// The replay of the recorded corpus (tests/corpus/sessions): every session,
// in each of its four variants, run again on the built program and compared
// byte for byte with what was recorded: standard output and error, the exit
// status, the board's command trace and the files left behind. A difference
// names the session and variant, the part that differs and where, with the
// recorded and the new bytes around it. One test case a family, so that
// ctest runs them side by side.
//
// The same program records the corpus: `corpus_tests --record DIR` (through
// tools/record-corpus) makes every session from the generator's tables and
// fixed seed, runs each variant twice, refuses one whose two runs differ or
// that could not be driven to its end, and writes the folders afresh; with a
// third argument, FAMILY or FAMILY/SESSION, only those sessions' folders. A
// change of behaviour made on purpose is recorded again and reviewed as the
// corpus's diff.
#include "corpus/corpus.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace zek::test::corpus {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> variant_env(const Variant& v) {
  return {std::string("ZEK_LANG=") + v.lang, std::string("ZEK_HINTS=") + v.hints};
}

// Every session inherits this process's environment: only what cannot
// change what the program shows is kept, with a fixed search path.
void keep_only_neutral_environment() {
  std::vector<std::pair<std::string, std::string>> kept;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "ZEK_BINARY" || name == "ZEK_TEST_DATA" || name.ends_with("SAN_OPTIONS"))
      kept.emplace_back(name, entry.substr(name.size() + 1));
  }
  clearenv();
  for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
  setenv("PATH", "/usr/bin:/bin", 1);
  // Each session starts the program from its own directory.
  if (const char* program = getenv("ZEK_BINARY")) setenv("ZEK_BINARY", fs::absolute(program).c_str(), 1);
}

size_t size_under(const fs::path& root) {
  size_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

// Whether the session is one of those named: a family, a family/session, or
// every session when nothing is named.
bool named(const Session& s, const std::string& only) {
  if (only.empty()) return true;
  const std::string full = s.family + "/" + s.name;
  return only == s.family || only == full;
}

int record(const std::string& dir, const std::string& only) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<Session> sessions = generate_sessions();
  std::set<std::string> seen;
  for (const Session& s : sessions) {
    if (std::find_if(families.begin(), families.end(), [&](const char* f) { return s.family == f; }) ==
        families.end()) {
      std::fprintf(stderr, "%s: no family %s\n", s.name.c_str(), s.family.c_str());
      return 1;
    }
    if (!seen.insert(s.family + "/" + s.name).second) {
      std::fprintf(stderr, "%s/%s: made twice\n", s.family.c_str(), s.name.c_str());
      return 1;
    }
  }
  std::erase_if(sessions, [&](const Session& s) { return !named(s, only); });
  if (sessions.empty()) {
    std::fprintf(stderr, "no session %s\n", only.c_str());
    return 1;
  }
  // Only the families' folders are made afresh, or the family's or session's named.
  for (const char* family : families)
    if (only.empty() || only == family) fs::remove_all(fs::path(dir) / family);
  for (const Session& s : sessions) fs::remove_all(fs::path(dir) / s.family / s.name);
  int refused = 0;
  size_t runs = 0;
  for (const Session& s : sessions) {
    const fs::path folder = fs::path(dir) / s.family / s.name;
    write_session(folder.string(), s);
    std::vector<std::pair<std::string, Record>> earlier;
    for (const Variant& v : variants) {
      const std::vector<std::string> env = variant_env(v);
      const Outcome first = run_session(s, env);
      const Outcome second = run_session(s, env);
      const Record kept = record_of(s, first);
      const std::string difference = first_difference(kept, record_of(s, second), second);
      const std::string where = s.family + "/" + s.name + "/" + v.dir;
      if (!first.problem.empty() || !difference.empty()) {
        std::fprintf(stderr, "%s: %s\n", where.c_str(),
                     first.problem.empty() ? ("two runs differ: " + difference).c_str() : first.problem.c_str());
        ++refused;
        continue;
      }
      write_entries((folder / v.dir / "env").string(), env);
      write_record((folder / v.dir).string(), kept, earlier);
      earlier.emplace_back(v.dir, kept);
      ++runs;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%zu sessions, %zu runs recorded in %.1f s; the corpus holds %zu bytes\n", sessions.size(), runs, seconds,
              size_under(dir));
  if (refused > 0) std::fprintf(stderr, "%d runs not recorded\n", refused);
  return refused > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------

class Replay : public testing::TestWithParam<const char*> {};

TEST_P(Replay, EverySessionGivesWhatWasRecorded) {
  const fs::path root = fs::path(ZEK_CORPUS_DIR) / GetParam();
  ASSERT_TRUE(fs::is_directory(root)) << root << " is missing: run tools/record-corpus";
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.is_directory()) folders.push_back(entry.path());
  std::sort(folders.begin(), folders.end());
  ASSERT_FALSE(folders.empty()) << root << " holds no session";
  for (const fs::path& folder : folders) {
    const Session s = read_session(folder.string(), GetParam(), folder.filename().string());
    for (const Variant& v : variants) {
      const fs::path outcome = folder / v.dir;
      const std::string where = std::string(GetParam()) + "/" + s.name + "/" + v.dir;
      if (!fs::is_directory(outcome)) {
        ADD_FAILURE() << where << ": not recorded";
        continue;
      }
      const Outcome now = run_session(s, read_entries((outcome / "env").string()));
      const std::string difference = first_difference(read_record(outcome.string()), record_of(s, now), now);
      EXPECT_TRUE(difference.empty()) << where << "\n" << difference;
    }
  }
}

std::string family_test_name(const testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Families, Replay, testing::ValuesIn(families), family_test_name);

}  // namespace

}  // namespace zek::test::corpus

int main(int argc, char** argv) {
  zek::test::corpus::keep_only_neutral_environment();
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--record") == 0)
    return zek::test::corpus::record(argv[2], argc == 4 ? argv[3] : "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
