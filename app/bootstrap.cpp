#include "app/bootstrap.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/automation/fixed_loop.h"
#include "engine/automation/script.h"
#include "engine/automation/script_runner.h"
#include "engine/core/log.h"
#include "engine/core/platform.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics3d.h"
#include "engine/platform/headless_platform.h"
#include "engine/platform/sdl_platform.h"
#include "engine/core/frame_pacing.h"
#include "engine/render/renderer.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/ui_service.h"
#include "game/content/content_dir.h"
#include "game/scenes/scenes.h"
#include "game/ui/app_links.h"
#include "game/state/save_manager.h"

namespace pufkin {
namespace fs = std::filesystem;

std::atomic<bool> Game::stopRequested{false};

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Keys the app fills in at start so that game code can find its folders.
constexpr const char* kDataDirKey = "app.dataDir";
constexpr const char* kContentDirKey = pufkin::content::kContentDirKey;
constexpr const char* kGeneratedDirKey = "app.generatedDir";
constexpr const char* kHeadlessKey = "app.headless";
// The chat administrator's token: a secret, so it has no built-in value, comes from the user
// file, the environment or the command line, and is never logged.
constexpr const char* kAdminTokenKey = "admin.token";
constexpr const char* kAdminTokenEnv = "PUFKIN_ADMIN_TOKEN";

// A window side from the settings: a whole number of pixels from 200 to 8192; anything else (0,
// negative, huge, text) is refused with a warning and the default is used.
int WindowSide(const pk::Settings& settings, std::string_view key, int fallback) {
  const nlohmann::json* v = settings.GetJson(key);
  if (!v) return fallback;
  if (v->is_number_integer()) {
    const int64_t n = v->get<int64_t>();
    if (n >= 200 && n <= 8192) return static_cast<int>(n);
  }
  pk::Log::Warning("Setting ", key, " = ", v->dump(), " is not a window size (200 to 8192 pixels); using ", fallback);
  return fallback;
}

std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return (fs::path(xdg) / "pufkin").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (fs::path(home) / ".local" / "share" / "pufkin").string();
  return {};
}

// An installed game keeps its data beside itself: <prefix>/bin/pufkin and
// <prefix>/share/pufkin/{content,generated}. A build in a checkout finds the checkout's folders.
fs::path InstalledShareDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  const fs::path share = exe.parent_path().parent_path() / "share" / "pufkin";
  return fs::is_directory(share / "content", ec) ? share : fs::path();
}

std::string DefaultContentDir() {
  const fs::path share = InstalledShareDir();
  return share.empty() ? pufkin::content::BuiltInDir() : (share / "content").string();
}

std::string GeneratedDir() {
  const fs::path share = InstalledShareDir();
  if (!share.empty()) return (share / "generated").string();
#ifdef PUFKIN_GENERATED_DIR
  return PUFKIN_GENERATED_DIR;
#else
  return "generated";
#endif
}

bool ReadScript(const std::string& path, std::string& text) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  text = s.str();
  return true;
}

// Headless runs must not touch a sound card or a display even when a library starts up: SDL and
// OpenAL get their do-nothing drivers (SDL's offscreen video still renders screenshots). A caller
// that set one on purpose (a test feeding the microphone from a file) keeps it.
void ChooseHeadlessDrivers() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
}

// Settings whose names say they are secret are shown only as "(set)".
nlohmann::json MaskSecrets(const nlohmann::json& in) {
  if (!in.is_object()) return in;
  nlohmann::json out = nlohmann::json::object();
  for (auto it = in.begin(); it != in.end(); ++it) {
    std::string key = it.key();
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool secret = lower.find("token") != std::string::npos || lower.find("password") != std::string::npos ||
                  lower.find("secret") != std::string::npos;
    out[key] = secret && !it->is_object() ? nlohmann::json("(set)") : MaskSecrets(*it);
  }
  return out;
}

}  // namespace

Game::Game(AppOptions options) : options_(std::move(options)) {}

Game::~Game() {
  // The platform detaches its GL context from the world's renderer, so it goes first.
  platform_.reset();
  world_.reset();
}

bool Game::PrepareDataDir(bool create) {
  dataDir_ = options_.dataDir.empty() ? DefaultDataDir() : options_.dataDir;
  if (dataDir_.empty()) {
    std::fprintf(stderr, "pufkin: no HOME or XDG_DATA_HOME to keep the saved game in; use --data-dir DIR\n");
    return false;
  }
  if (!create) return true;  // only looking (--show-settings): nothing is written
  std::error_code ec;
  fs::create_directories(dataDir_, ec);
  if (ec || !fs::is_directory(dataDir_)) {
    std::fprintf(stderr, "pufkin: cannot use the data folder '%s': %s\n", dataDir_.c_str(),
                 ec ? ec.message().c_str() : "not a folder");
    return false;
  }
  pk::Log::OpenFile((fs::path(dataDir_) / "pufkin.log").string());
  return true;
}

// A content folder that is not there would run a game without its settings, catalogues or
// tuning: stop at once and say so.
bool Game::CheckContentDir() {
  const std::string dir = options_.contentDir.empty() ? DefaultContentDir() : options_.contentDir;
  std::error_code ec;
  if (fs::is_directory(dir, ec) && fs::is_regular_file(fs::path(dir) / "settings.json", ec)) return true;
  std::fprintf(stderr, "pufkin: '%s' is not a content folder (no settings.json in it)%s\n", dir.c_str(),
               options_.contentDir.empty() ? "" : "; check --content");
  return false;
}

namespace {

// The player's own switches from the saved game, read without writing anything: a store closed
// cleanly is read as an immutable file (no journal or lock files made); one with a journal beside
// it (the game running, or stopped by a crash) through a read-only connection, which uses the
// journal's index files that are already there. Absent keys and no saved game read as on.
nlohmann::json SavedSwitches(const std::string& storeFile) {
  static constexpr const char* kSwitches[] = {"musicOn", "soundsOn", "subtitlesOn"};
  nlohmann::json out = nlohmann::json::object();
  for (const char* key : kSwitches) out[key] = true;
  std::error_code ec;
  if (!fs::is_regular_file(storeFile, ec)) return out;
  const bool journal = fs::exists(storeFile + "-wal", ec) || fs::exists(storeFile + "-shm", ec);
  sqlite3* db = nullptr;
  int rc = SQLITE_ERROR;
  if (journal) {
    rc = sqlite3_open_v2(storeFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  } else {
    // Percent-encode the path for the URI form, so '?' or '#' in a folder name stay part of it.
    std::string uri = "file:";
    for (unsigned char c : fs::absolute(storeFile, ec).string()) {
      if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
        uri += static_cast<char>(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        uri += hex;
      }
    }
    uri += "?immutable=1";
    rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  }
  sqlite3_stmt* st = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = ?1 AND type = 1", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    for (const char* key : kSwitches) {
      sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
      if (sqlite3_step(st) == SQLITE_ROW) out[key] = sqlite3_column_int64(st, 0) == 1;  // a flag is exactly 1
      sqlite3_reset(st);
    }
  } else {
    pk::Log::Warning("The saved game at ", storeFile, " could not be read for its switches");
  }
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return out;
}

}  // namespace

// What --show-settings prints: the settings in effect, with the sound choices the audio service
// would take (they come from the environment or built-in defaults unless a file sets them), and
// the switches the player saved on the settings screen.
nlohmann::json Game::EffectiveSettings() const {
  nlohmann::json all = settings_.all();
  pk::AudioOptions audio = pk::AudioOptions::FromSettings(settings_);
  if (options_.headless && !settings_.Has("audio.output") && !std::getenv("PUFKIN_AUDIO"))
    audio.output = pk::AudioOptions::Output::None;
  const char* output = "device";
  switch (audio.output) {
    case pk::AudioOptions::Output::Device: output = "device"; break;
    case pk::AudioOptions::Output::Null: output = "null"; break;
    case pk::AudioOptions::Output::Wave: output = "wave"; break;
    case pk::AudioOptions::Output::None: output = "none"; break;
  }
  all["audio"]["output"] = output;
  all["audio"]["waveFile"] = audio.waveFile;
  all["audio"]["microphoneFile"] = audio.microphoneFile;
  all["window"]["width"] = WindowSide(settings_, "window.width", 540);
  all["window"]["height"] = WindowSide(settings_, "window.height", 960);
  all["saved"] = SavedSwitches((fs::path(dataDir_) / "store.db").string());
  return all;
}

void Game::LoadSettings() {
  contentDir_ = options_.contentDir.empty() ? DefaultContentDir() : options_.contentDir;
  const std::string defaults = (fs::path(contentDir_) / "settings.json").string();
  if (!settings_.MergeFile(defaults))
    pk::Log::Error("Default settings not found at ", defaults, "; is --content right?");
  const std::string user =
      options_.settingsFile.empty() ? (fs::path(dataDir_) / "settings.json").string() : options_.settingsFile;
  if (settings_.Has(kAdminTokenKey)) {
    // Shipped settings are read by everybody who has the game: a token there is no secret.
    pk::Log::Warning("The shipped settings hold an administrator token; it is ignored");
    settings_.Set(kAdminTokenKey, nullptr);
  }
  auto hasToken = [this] {
    const nlohmann::json* t = settings_.GetJson(kAdminTokenKey);
    return t && t->is_string() && !t->get<std::string>().empty();
  };
  if (settings_.MergeFile(user)) {
    pk::Log::Info("User settings read from ", user);
    std::error_code ec;
    const auto perms = fs::status(user, ec).permissions();
    const auto othersRead = fs::perms::group_read | fs::perms::others_read;
    if (hasToken() && !ec && (perms & othersRead) != fs::perms::none)
      pk::Log::Warning("User settings file ", user,
                       " holds the administrator token and other users can read it; make it private (chmod 600)");
  } else if (!options_.settingsFile.empty()) pk::Log::Warning("User settings file ", user, " not read");
  if (const char* token = std::getenv(kAdminTokenEnv); token && *token) settings_.Set(kAdminTokenKey, std::string(token));
  for (const auto& assignment : options_.overrides) {
    settings_.Override(assignment);
    // The value may be a secret; only the key goes to the log.
    pk::Log::Info("Setting overridden: ", assignment.substr(0, assignment.find('=')));
  }
  settings_.Set(kDataDirKey, dataDir_);
  settings_.Set(kContentDirKey, contentDir_);
  settings_.Set(kGeneratedDirKey, GeneratedDir());
  settings_.Set(kHeadlessKey, options_.headless);
  settings_.Set("app.version", std::string(PUFKIN_VERSION));  // shown on the settings screen
}

void Game::CreateServices() {
  // Order matters: later services may look up earlier ones when they are made.
  //   1. the saved store   2. audio   3. physics   4. renderer   5. UI
  pk::World& world = *world_;

  auto* store = world.AddService(std::make_unique<pk::KeyValueStore>((fs::path(dataDir_) / "store.db").string()));
  SaveManager::SetStore(store);

  // Headless runs have no sound device at all, unless the caller chose an output (the wave
  // writer, to check what was heard).
  pk::Settings& settings = world.settings();
  if (options_.headless && !settings.Has("audio.output") && !std::getenv("PUFKIN_AUDIO"))
    settings.Set("audio.output", "none");
  AddServices(world);
}

bool Game::CreatePlatform(bool needsRendering) {
  pk::PlatformOptions po;
  po.width = WindowSide(world_->settings(), "window.width", po.width);
  po.height = WindowSide(world_->settings(), "window.height", po.height);
  if (options_.headless && !needsRendering) {
    platform_ = pk::CreateHeadlessPlatform(*world_, po);
    return true;
  }
  // Headless runs that want pictures render into an offscreen GL context: no window, no X server.
  po.offscreen = options_.headless;
  platform_ = pk::CreateSdlPlatform(*world_, po);
  if (platform_) return true;
  if (options_.headless) {
    // The rest of the run is still worth having (its dumps); each screenshot then fails.
    pk::Log::Error("No offscreen GL context; this run renders nothing and takes no screenshots");
    platform_ = pk::CreateHeadlessPlatform(*world_, po);
    return true;
  }
  std::fprintf(stderr,
               "pufkin: the game window could not be opened (see the log above); is there a display?\n"
               "Run with --headless for a run without a window.\n");
  return false;
}

int64_t Game::RunRealTimeLoop() {
  using Clock = std::chrono::steady_clock;
  // A frame longer than this (a debugger stop, a suspended laptop) counts as this long, so the
  // game does not leap ahead; the wall clock still tells the needs how long it really was.
  constexpr int64_t kMaxFrameMicros = 250000;
  int64_t frames = 0;
  auto last = Clock::now();
  // From the second second on (the first holds the start), for the line at the end.
  constexpr int64_t kPacingFrom = 60;
  pk::FramePacing pacing;
  while (!stopRequested.load()) {
    const auto start = Clock::now();
    if (!platform_->PumpEvents(*world_)) break;
    int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(start - last).count();
    last = start;
    if (frames == 0) us = 0;
    if (frames > kPacingFrom) pacing.Add(us);
    world_->Frame(std::min(us, kMaxFrameMicros));
    platform_->Present(*world_);
    ++frames;
    if (world_->quitRequested()) break;
    if (options_.frames >= 0 && frames >= options_.frames) break;
    // Vsync usually paces us; without it (or on a faster screen) sleep to the scene's frame rate.
    const int fps = std::clamp(world_->device().targetFrameRate, 10, 240);
    const auto due = start + std::chrono::microseconds(pk::kMicrosPerSecond / fps);
    if (Clock::now() < due) std::this_thread::sleep_until(due);
  }
  if (pacing.count() > 0)
    pk::Log::Info("Frame pacing over ", pacing.count(), " frames after the first second: frame to frame median ",
                  pacing.PercentileMs(0.5), " ms, 99th percentile ", pacing.PercentileMs(0.99), " ms, longest ",
                  pacing.longestMs(), " ms");
  return frames;
}

int Game::Run() {
  // The script is read first: a typo fails in a moment, before anything has started.
  pk::automation::Script script;
  const bool scripted = !options_.scriptPath.empty();
  if (scripted) {
    std::string text;
    if (!ReadScript(options_.scriptPath, text)) {
      std::fprintf(stderr, "pufkin: cannot read the script '%s'\n", options_.scriptPath.c_str());
      return kExitUsage;
    }
    script = pk::automation::ParseScript(text);
    if (!script.ok()) {
      for (const auto& e : script.errors)
        std::fprintf(stderr, "%s:%d: %s\n", options_.scriptPath.c_str(), e.line, e.message.c_str());
      std::fprintf(stderr, "pufkin: the script has %zu bad line(s); nothing was run\n", script.errors.size());
      return kExitUsage;
    }
  }

  if (!PrepareDataDir(!options_.showSettings)) return kExitFailed;
  if (!CheckContentDir()) return kExitFailed;
  if (options_.headless) ChooseHeadlessDrivers();
  LoadSettings();
  if (options_.showSettings) {
    std::printf("%s\n", MaskSecrets(EffectiveSettings()).dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return kExitOk;
  }
  pk::Log::Info("Pufkinland starting", options_.headless ? " (headless)" : "", ", data in ", dataDir_);

  // Headless and scripted runs get frames of exactly 1/60 s; their wall clock starts at the real
  // time (or --clock) and moves with game time (and with the script's `clock` jumps).
  const bool fixedFrames = options_.headless || scripted;
  const uint64_t seed = options_.seed ? *options_.seed
                        : options_.headless
                            ? 1
                            : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  world_ = std::make_unique<pk::World>(seed);
  world_->settings() = settings_;  // game code reads them from the world
  world_->SetScreenSize({static_cast<float>(WindowSide(settings_, "window.width", 540)),
                         static_cast<float>(WindowSide(settings_, "window.height", 960))});
  if (fixedFrames) {
    pk::SystemClock real;
    clock_ = std::make_unique<pk::ManualClock>(options_.clockStart ? *options_.clockStart * pk::kMicrosPerSecond
                                                                   : real.NowUnixMicros());
    world_->SetClock(clock_.get());
  } else if (options_.clockStart) {
    pk::Log::Warning("--clock applies to headless and scripted runs only; the real clock is used");
  }

  CreateServices();
  const bool wantsPicture = !options_.screenshot.empty() || script.NeedsRendering();
  if (!CreatePlatform(wantsPicture)) return kExitFailed;
  // Links and photos go through the platform; the game reaches them without knowing it.
  auto* links = world_->AddService(std::make_unique<AppLinks>(*world_));
  links->openUrl = [this](const std::string& url) { platform_->OpenUrl(url); };
  links->saveScreenshot = [this](const std::string& path) { return platform_->SaveScreenshot(*world_, path); };
  RegisterScenes(*world_);
  StartGame(*world_);

  int failures = 0;
  int64_t frames = 0;
  if (fixedFrames) {
    std::unique_ptr<pk::automation::ScriptRunner> runner;
    if (scripted) {
      pk::automation::ScriptRunner::Options ro;
      ro.clock = clock_.get();
      ro.platform = platform_.get();
      runner = std::make_unique<pk::automation::ScriptRunner>(*world_, std::move(script), ro);
    }
    pk::automation::FixedLoopOptions lo;
    lo.maxFrames = options_.frames;
    lo.clock = clock_.get();
    lo.platform = platform_.get();
    lo.script = runner.get();
    lo.stop = &stopRequested;
    lo.realTime = !options_.headless;
    frames = pk::automation::RunFixedLoop(*world_, lo);
    if (runner) failures += runner->errorCount();
  } else {
    frames = RunRealTimeLoop();
  }

  if (!options_.screenshot.empty() && !platform_->SaveScreenshot(*world_, options_.screenshot)) {
    pk::Log::Error("Could not save the screenshot ", options_.screenshot);
    ++failures;
  }
  world_->ApplicationQuit();
  pk::Log::Info("Pufkinland quits after ", frames, " frames", failures ? " with errors" : "");
  if (failures) std::fprintf(stderr, "pufkin: %d command(s) failed; see the log above\n", failures);
  return failures ? kExitFailed : kExitOk;
}

}  // namespace pufkin
