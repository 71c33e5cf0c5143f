/*
 * Gives tests a temporary folder, a way to run the game binary and capture what it prints, and
 * readers for the files it leaves behind. A script run is an ordinary run with the script as
 * standard input. The dumps such a run writes are parsed by one helper and searched by two others,
 * which answer with null JSON or false when the object is absent.
 */
#include "tests/support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace pk::test {

TempDir::TempDir(const std::string& prefix) {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / (prefix + "-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns false when the name already exists, so a folder is never shared
    // with another test; a new random name is tried instead.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate.string();
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty() && !std::getenv("PUFKIN_KEEP_TEMP")) std::filesystem::remove_all(path_, ec);
}

std::string BinaryDir() { return PUFKIN_BINARY_DIR; }
std::string SourceDir() { return PUFKIN_SOURCE_DIR; }

RunResult RunPufkin(const std::vector<std::string>& args, const std::string& cwd, const std::string& input,
                    const std::vector<std::pair<std::string, std::string>>& env) {
  const std::string binary = BinaryDir() + "/pufkin";
  int out[2], in[2];
  // A default RunResult has exit code -1, which tells a run that never started from one that
  // failed.
  if (pipe(out) != 0) return {};
  if (pipe(in) != 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    // The child must drop its copy of in[1] too, or its standard input would never reach its end.
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    // 127 marks a child that could not enter `cwd` or could not execute the binary.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    unsetenv("PUFKIN_ADMIN_TOKEN");
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (!input.empty()) {
    ssize_t written = write(in[1], input.data(), input.size());
    (void)written;
  }
  // Closing the write end is what lets a child reading its script to the end stop waiting for
  // more.
  close(in[1]);
  RunResult r;
  char buf[4096];
  // Output is drained before waitpid: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported the way shells do it: SIGABRT, number 6, gives 134.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

RunResult RunHeadlessScript(const std::string& cwd, const std::string& dataDir, const std::string& script) {
  return RunPufkin({"--headless", "--data-dir", dataDir, "--script", "-"}, cwd, script);
}

nlohmann::json ReadJsonFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return nullptr;
  // With exceptions off, malformed text yields a discarded value; is_object() is false for it, so
  // the lookups below treat it as holding nothing.
  return nlohmann::json::parse(in, nullptr, false);
}

// The result refers into `dump`, which must outlive it, so don't pass a temporary. The static null
// gives the absent case something lasting to refer to.
const nlohmann::json& DumpedComponent(const nlohmann::json& dump, const std::string& path, const std::string& type) {
  static const nlohmann::json kNone;
  if (!dump.is_object() || !dump.contains("objects")) return kNone;
  for (const auto& o : dump["objects"])
    if (o["path"] == path && o["components"].contains(type)) return o["components"][type];
  return kNone;
}

bool ActiveInDump(const nlohmann::json& dump, const std::string& path) {
  if (!dump.is_object() || !dump.contains("objects")) return false;
  for (const auto& o : dump["objects"])
    if (o["path"] == path) return o["activeInHierarchy"].get<bool>();
  return false;
}

std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // 8 signature bytes, 4 of chunk length and 4 of chunk type come first, so width starts at byte
  // 16 and height at 20.
  unsigned char h[24];
  if (!f.read(reinterpret_cast<char*>(h), 24)) return {0, 0};
  if (h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  // PNG stores numbers with the highest byte first: 00 00 01 2C reads as 1 * 256 + 44 = 300.
  auto be = [&](int i) { return (uint32_t{h[i]} << 24) | (uint32_t{h[i + 1]} << 16) | (uint32_t{h[i + 2]} << 8) | h[i + 3]; };
  return {be(16), be(20)};
}

}  // namespace pk::test
