// The built `pufkin` binary, run the way CI and QA run it: headless, with a fresh data folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using pk::test::RunPufkin;
using pk::test::RunResult;

// Starts the built program as a child process in a temporary folder and judges it by its exit
// code, its output and the files it leaves: the log, the saved store, state dumps and screenshots.
// The fixture gives each test its own folder, and Headless adds the flags shared by most runs,
// while tests about those flags or the window call RunPufkin directly. Exit code 0 is a good run,
// 1 a run that failed or could not start, and 2 a command line or script that was refused. The
// last test starts nothing and reads the shipped settings file.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  // A file that is missing or cannot be opened gives an empty string, not an error. The wait for
  // the log in the termination test relies on this while the file does not exist yet.
  s << f.rdbuf();
  return s.str();
}


// Mesa's GL drivers keep allocations past exit that LeakSanitizer would call leaks (asan preset).
const std::vector<std::pair<std::string, std::string>> kGlEnv{{"ASAN_OPTIONS", "detect_leaks=0"}};

// GoogleTest builds a new fixture object for each test, so no test sees the data folder of
// another.
class PufkinBinary : public ::testing::Test {
 protected:
  // `name` is relative to the test's folder, and folders in it are made as needed. The stream is a
  // temporary that closes at the end of its statement, so the text is on disk before the path is
  // returned.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir / name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The shared flags go in front of the test's own arguments. The program starts in the test's
  // folder, so relative names for dumps and screenshots land there.
  RunResult Headless(std::vector<std::string> args, const std::string& input = "",
                     const std::vector<std::pair<std::string, std::string>>& env = {}) {
    args.insert(args.begin(), {"--headless", "--data-dir", data});
    return RunPufkin(args, dir.path(), input, env);
  }

  // Must stay above `data`: members are initialised in the order they are declared, and `data` is
  // built from this path. `data` itself is only a name here; the folder is not created in advance.
  pk::test::TempDir dir{"pufkin-e2e"};
  std::string data = dir / "data";
};

TEST_F(PufkinBinary, HelpListsTheOptions) {
  RunResult r = RunPufkin({"--help"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  for (const char* option : {"--headless", "--script", "--frames", "--data-dir", "--screenshot", "--set", "--settings",
                             "--seed", "--content", "--clock"})
    EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

TEST_F(PufkinBinary, BadCommandLinesAreExplained) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each refusal must quote the offending word or option, point to --help and exit with 2.
  for (const Case& c : {Case{{"--bogus"}, "unknown option '--bogus'"},
                        Case{{"--frames", "ten"}, "--frames needs a whole number of frames, got 'ten'"},
                        Case{{"--frames"}, "--frames needs a value"},
                        Case{{"--script"}, "--script needs a value"},
                        Case{{"--set", "server.gameUrl"}, "--set needs KEY=VALUE"},
                        Case{{"--clock", "yesterday"}, "--clock needs Unix seconds (a whole number), got 'yesterday'"},
                        Case{{"--headless=yes"}, "--headless takes no value"},
                        Case{{"stray"}, "unexpected argument 'stray'"}}) {
    RunResult r = RunPufkin(c.args, dir.path());
    EXPECT_EQ(r.exitCode, 2) << c.message;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--help"), std::string::npos) << r.output;
  }
  EXPECT_FALSE(fs::exists(data));  // nothing started
}

TEST_F(PufkinBinary, ExampleScriptStartsWaitsAndDumpsTheMainScene) {
  // An absolute path, because the program runs in the temporary folder and not in the source tree.
  const std::string script = pk::test::SourceDir() + "/docs/examples/smoke.script";
  RunResult r = Headless({"--script", script});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The dump lands in the folder pufkin was started in.
  auto dump = nlohmann::json::parse(ReadFile(dir / "state.json"));
  ASSERT_TRUE(dump.is_object());
  bool main = false;
  // Other scenes may be loaded as well, so this looks for one that has both the name and build
  // index 0, wherever it is in the list.
  for (auto& s : dump["scenes"]) main = main || (s["name"] == "Main" && s["buildIndex"] == 0);
  EXPECT_TRUE(main) << dump["scenes"].dump();
  EXPECT_TRUE(dump["store"].is_object());
  EXPECT_TRUE(dump["objects"].is_array());
  EXPECT_GT(dump["frame"].get<int>(), 60);
  // The wall clock moved with game time and the script's hour.
  EXPECT_TRUE(dump["time"]["wallClockUnix"].is_number());
  EXPECT_TRUE(fs::exists(data + "/pufkin.log"));
}

TEST_F(PufkinBinary, AFixedClockAndSeedRepeatTheRunToTheLastField) {
  // What the cross build's check rests on: two runs of one script end in the same state.
  const std::string script = pk::test::SourceDir() + "/docs/examples/smoke.script";
  nlohmann::json dumps[2];
  for (int i = 0; i < 2; ++i) {
    // Each run gets its own folder. With a shared one the second run would start from the store
    // saved by the first, and the dumps could differ for that reason alone.
    const std::string run = dir / ("run" + std::to_string(i));
    fs::create_directories(run);
    // No server on these addresses: both runs meet the same refusal.
    RunResult r = RunPufkin({"--headless", "--data-dir", run + "/data", "--clock", "1798000000", "--script", script,
                             "--set", "server.gameUrl=http://127.0.0.1:1/game/", "--set",
                             "server.contentUrl=http://127.0.0.1:1/content/"},
                            run);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    dumps[i] = nlohmann::json::parse(ReadFile(run + "/state.json"));
    // libcurl's message carries its own timing ("after 0 ms"); the rest of the request repeats.
    ASSERT_FALSE(dumps[i]["net"]["recent"].empty());
    for (auto& request : dumps[i]["net"]["recent"]) request.erase("error");
    if (i == 0) usleep(1100000);  // a second of real time between them changes nothing
  }
  // 90 frames and the script's hour after the start.
  EXPECT_EQ(dumps[0]["time"]["wallClockUnix"], 1798000000 + 3600 + 1);
  EXPECT_EQ(dumps[0], dumps[1]);
}

TEST_F(PufkinBinary, FramesLimitQuits) {
  RunResult r = Headless({"--frames", "30"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string log = ReadFile(data + "/pufkin.log");
  EXPECT_NE(log.find("quits after 30 frames"), std::string::npos) << log;
  // Headless: no sound device is opened, and the saved store is in the data folder.
  EXPECT_NE(log.find("Audio output: none"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(data + "/store.db"));
}

TEST_F(PufkinBinary, TerminationEndsAnEndlessRunProperly) {
  // No frame limit and no script: the run goes on until it is told to stop.
  std::vector<std::string> words = pk::test::EmulatorPrefix();
  words.insert(words.end(), {pk::test::BinaryDir() + "/pufkin", "--headless", "--data-dir", data});
  std::vector<char*> argv;
  // These pointers lead into the strings held by `words`, so `words` must not change or go away
  // before execv. The null after them is the end mark that execv requires.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffered output that the
    // child copied from the test process.
    _exit(127);
  }
  const std::string logPath = data + "/pufkin.log";
  // Polls every 10 ms for at most 1000 rounds, about 10 s. Waiting for the scene line makes sure
  // the signal meets a running game and not one still starting up.
  for (int i = 0; i < 1000 && ReadFile(logPath).find("Loading scene 'Main'") == std::string::npos; ++i) usleep(10000);
  ASSERT_NE(ReadFile(logPath).find("Loading scene 'Main'"), std::string::npos);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // SIGTERM's default action would show here as death by signal. A normal exit with code 0 means
  // that the program caught it and shut itself down, which the log line below confirms.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(ReadFile(logPath).find("Pufkinland quits after"), std::string::npos);
}

TEST_F(PufkinBinary, HeadlessScreenshotsRenderOffscreen) {
  // Covers both ways to take a picture: the script command, with a path relative to the start
  // folder, and the --screenshot option.
  std::string script = Write("shots.script", "wait 0.2\nscreenshot shots/room.png\n");
  RunResult r = Headless({"--script", script, "--screenshot", dir / "end.png"}, "", kGlEnv);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const std::string& png : {dir / "shots/room.png", dir / "end.png"}) {
    std::string bytes = ReadFile(png);
    // Stops the test before substr, which throws if it starts past the end of the text. Bytes 1 to
    // 3 of a PNG file spell its name, after one non-text byte.
    ASSERT_GT(bytes.size(), 100u) << png;
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << png;
  }
}

TEST_F(PufkinBinary, WindowedRunsTheRealTimeLoopOrSaysWhyItCannot) {
  // SDL's offscreen driver stands in for a display here.
  RunResult r = RunPufkin({"--data-dir", data, "--frames", "3"}, dir.path(), "",
                          {{"SDL_VIDEODRIVER", "offscreen"}, kGlEnv[0]});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(ReadFile(data + "/pufkin.log").find("quits after 3 frames"), std::string::npos);

  // No display at all: a clear message instead of a crash or a silent invisible game.
  r = RunPufkin({"--data-dir", data, "--frames", "3"}, dir.path(), "",
                {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, kGlEnv[0]});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("the game window could not be opened"), std::string::npos) << r.output;
}

TEST_F(PufkinBinary, ScriptFromStandardInput) {
  // "-" as the script name means standard input. The dump comes right after two frames, so its
  // frame counter is exactly 2.
  RunResult r = Headless({"--script", "-"}, "frames 2\ndump from-stdin.json\n");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(nlohmann::json::parse(ReadFile(dir / "from-stdin.json"))["frame"], 2);
}

TEST_F(PufkinBinary, BadScriptLinesStopTheRunBeforeItStarts) {
  // Two bad lines after a good one: both must be reported with file name and line number, and the
  // good `wait` must not run either.
  std::string script = Write("bad.script", "wait 1\nfly away\nframes x\n");
  RunResult r = Headless({"--script", script});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find(script + ":2: unknown command 'fly'"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(script + ":3: frames"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("nothing was run"), std::string::npos);

  r = Headless({"--script", dir / "missing.script"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("cannot read the script"), std::string::npos) << r.output;
}

TEST_F(PufkinBinary, FailedCommandsLogAndFailTheRunWithoutCrashing) {
  std::string script = Write("missing.script", "wait 0.5\ntap Canvas/NoSuchButton\ndump after.json\n");
  RunResult r = Headless({"--script", script});
  // 1 and not 2: the script was well formed, but one of its commands failed while it ran.
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("no object at 'Canvas/NoSuchButton'"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(dir / "after.json"));  // the rest of the script still ran
}

TEST_F(PufkinBinary, DataFolderDefaultsToTheXdgDataHome) {
  // Called without Headless, since that would pass --data-dir and hide the default. The program
  // makes its own "pufkin" folder inside the given one.
  RunResult r = RunPufkin({"--headless", "--frames", "1"}, dir.path(), "", {{"XDG_DATA_HOME", dir / "xdg"}});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir / "xdg/pufkin/pufkin.log"));
}

TEST_F(PufkinBinary, SettingsLayerDefaultsUserFileEnvironmentAndCommandLine) {
  std::string content = dir / "content";
  Write("content/settings.json", R"({"server": {"gameUrl": "http://defaults/", "contentUrl": "http://c/"}, "x": 1})");
  Write("data/settings.json", R"({"server": {"gameUrl": "http://user/"}, "admin": {"token": "from-user-file"}})");
  // Returns the settings in effect as JSON. `extra` goes after the fixed arguments, and `env` is
  // set for the child process.
  auto show = [&](std::vector<std::string> extra, std::vector<std::pair<std::string, std::string>> env = {}) {
    std::vector<std::string> args{"--content", content, "--show-settings"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = Headless(args, "", env);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Log lines may come before the JSON on the same pipe.
    size_t begin = r.output.find('{'), end = r.output.rfind('}');
    EXPECT_NE(begin, std::string::npos) << r.output;
    return nlohmann::json::parse(r.output.substr(begin, end - begin + 1));
  };
  nlohmann::json s = show({});
  // Layers merge key by key. The user file has a "server" object with only gameUrl, so it replaces
  // that one value, while contentUrl still comes from the content folder.
  EXPECT_EQ(s["server"]["gameUrl"], "http://user/");
  EXPECT_EQ(s["server"]["contentUrl"], "http://c/");
  EXPECT_EQ(s["x"], 1);
  EXPECT_EQ(s["admin"]["token"], "(set)");  // never shown
  EXPECT_EQ(s["app"]["dataDir"], data);

  // The command line beats the user file for gameUrl and the shipped default for x. The value 2
  // arrives as a number, not as text.
  s = show({"--set", "server.gameUrl=http://cli/", "--set", "x=2"}, {{"PUFKIN_ADMIN_TOKEN", "from-env"}});
  EXPECT_EQ(s["server"]["gameUrl"], "http://cli/");
  EXPECT_EQ(s["x"], 2);

  // A user file chosen with --settings replaces the default one.
  std::string other = Write("other.json", R"({"server": {"gameUrl": "http://other/"}})");
  s = show({"--settings", other});
  EXPECT_EQ(s["server"]["gameUrl"], "http://other/");
  // The token was in data/settings.json alone. Its absence shows that the default user file was
  // not read at all, rather than merged underneath.
  EXPECT_FALSE(s.contains("admin"));
}

TEST_F(PufkinBinary, TheAdministratorTokenIsNeverLogged) {
  // Two different tokens, so that a failure tells which way in leaked, the option or the
  // environment.
  RunResult r = Headless({"--frames", "2", "--set", "admin.token=cli-secret-456"}, "",
                         {{"PUFKIN_ADMIN_TOKEN", "env-secret-123"}});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string log = ReadFile(data + "/pufkin.log");
  for (const std::string& text : {r.output, log}) {
    EXPECT_EQ(text.find("cli-secret-456"), std::string::npos);
    EXPECT_EQ(text.find("env-secret-123"), std::string::npos);
  }
  // The name of the overridden key may be logged, its value may not. Finding this line also proves
  // that the log was really read; an empty text would pass the two checks above.
  EXPECT_NE(log.find("Setting overridden: admin.token"), std::string::npos);
}

TEST_F(PufkinBinary, ATokenInAUserFileOthersCanReadIsWarnedAbout) {
  std::string file = Write("data/settings.json", R"({"admin": {"token": "file-secret-789"}})");
  // Replaces the file's whole mode: the owner reads and writes, others read. The warning must name
  // the problem without quoting the token.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  RunResult r = Headless({"--frames", "1"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("holds the administrator token and other users can read it"), std::string::npos);
  EXPECT_EQ(r.output.find("file-secret-789"), std::string::npos);

  // With owner-only access the same file and token give no warning, so it depends on the
  // permissions and not on the token being there.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  r = Headless({"--frames", "1"});
  EXPECT_EQ(r.output.find("other users can read it"), std::string::npos) << r.output;
}

TEST_F(PufkinBinary, VersionComesFromTheBuild) {
  RunResult r = RunPufkin({"--version"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  // rfind with start position 0 can only match at the very beginning, so this is a prefix test.
  EXPECT_EQ(r.output.rfind("pufkin ", 0), 0u) << r.output;
  EXPECT_NE(r.output.find('.'), std::string::npos) << r.output;
}

TEST_F(PufkinBinary, AMissingContentFolderStopsAtStart) {
  RunResult r = Headless({"--content", dir / "nowhere", "--frames", "5"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("is not a content folder"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--content"), std::string::npos) << r.output;
}

// Only looking: nothing is written, and the sound and window choices in effect are listed too.
TEST_F(PufkinBinary, ShowSettingsListsTheSoundAndWindowChoicesAndWritesNothing) {
  // The values after --set are read as JSON, which is why "tall" carries its own quotes. A zero
  // and a text are both refused as sizes, and each falls back to its own default, 540 and 960.
  RunResult r = Headless({"--show-settings", "--set", "window.width=0", "--set", "window.height=\"tall\""});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(fs::exists(data)) << "the data folder was made";
  const size_t begin = r.output.find('{');
  ASSERT_NE(begin, std::string::npos) << r.output;
  // With exceptions off, a parse error gives a discarded value, so the check below can print the
  // output instead of the test ending in a throw.
  const auto shown = nlohmann::json::parse(r.output.substr(begin, r.output.rfind('}') - begin + 1), nullptr, false);
  ASSERT_FALSE(shown.is_discarded()) << r.output;
  EXPECT_EQ(shown["audio"]["output"], "none");  // headless
  EXPECT_TRUE(shown["audio"].contains("waveFile"));
  EXPECT_TRUE(shown["audio"].contains("microphoneFile"));
  EXPECT_EQ(shown["window"]["width"], 540);
  EXPECT_EQ(shown["window"]["height"], 960);
  EXPECT_NE(r.output.find("window.width = 0 is not a window size"), std::string::npos) << r.output;
}

// The player's switches from the saved game are listed too, read without touching its files.
TEST_F(PufkinBinary, ShowSettingsListsTheSavedSwitchesAndLeavesTheSaveAlone) {
  auto saved = [&] {
    RunResult r = Headless({"--show-settings"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const size_t begin = r.output.find('{');
    auto shown = nlohmann::json::parse(r.output.substr(begin, r.output.rfind('}') - begin + 1), nullptr, false);
    EXPECT_FALSE(shown.is_discarded()) << r.output;
    return shown["saved"];
  };
  EXPECT_EQ(saved(), nlohmann::json({{"musicOn", true}, {"soundsOn", true}, {"subtitlesOn", true}}));  // no save yet
  // A real session that turns subtitles off through the settings window. The waits give each
  // window time to open and the change time to be saved.
  RunResult play = Headless({"--script", "-"},
                            "wait 0.5\ntap Canvas/WindowGameplay/SideButtons/SettingsButton\nwait 0.5\n"
                            "tap Canvas/WindowSettings/Panel/SubtitlesButton\nwait 0.2\n");
  ASSERT_EQ(play.exitCode, 0) << play.output;
  // Names and write times of the entries directly in the data folder, so a file added, removed or
  // rewritten changes the result. Sorted because directory order is unspecified.
  auto listing = [&] {
    std::vector<std::pair<std::string, fs::file_time_type>> files;
    for (const auto& e : fs::directory_iterator(data)) files.emplace_back(e.path().filename().string(), e.last_write_time());
    std::sort(files.begin(), files.end());
    return files;
  };
  // Has to be taken after the session has ended and before the next look at the settings, so that
  // only the look can account for a difference.
  const auto before = listing();
  EXPECT_EQ(saved(), nlohmann::json({{"musicOn", true}, {"soundsOn", true}, {"subtitlesOn", false}}));
  EXPECT_EQ(listing(), before) << "looking at the settings wrote to the data folder";
}

TEST_F(PufkinBinary, BadWindowSizesFallBackToTheDefault) {
  // Negative, too large, zero, text and fraction. Each is reported, and the run still goes on to a
  // normal end.
  for (const char* bad : {"-5", "100000", "0", "\"wide\"", "12.5"}) {
    RunResult r = Headless({"--frames", "2", "--set", std::string("window.width=") + bad});
    EXPECT_EQ(r.exitCode, 0) << bad << r.output;
    EXPECT_NE(r.output.find("is not a window size"), std::string::npos) << bad << r.output;
  }
}

TEST(ShippedSettings, HaveEveryServerUrlEndingInASlashAndNoBuiltInSecret) {
  auto s = nlohmann::json::parse(ReadFile(pk::test::SourceDir() + "/content/settings.json"));
  for (const char* key : {"gameUrl", "contentUrl"}) {
    std::string url = s["server"][key];
    // The shipped addresses point at the local machine, so a plain checkout talks to no outside
    // server until someone configures one.
    EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
    EXPECT_EQ(url.back(), '/') << url;
  }
  EXPECT_FALSE(s["admin"].contains("token"));
  EXPECT_TRUE(s["games"]["runnerBuildIndex"].is_number_integer());
  EXPECT_TRUE(s["games"]["catchBuildIndex"].is_number_integer());
}

}  // namespace
