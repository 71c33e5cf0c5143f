/*
 * Turns parsed script commands into input, world calls and waits. BeforeFrame first works through
 * the queued steps, and only when none are left hands the next command to Execute, which acts at
 * once or queues steps of its own. Commands that queue nothing therefore run back to back before
 * the same frame. The pointer state is shared between commands, so a press stays down until a
 * later pointer command ends it. BuildDump and WriteDump stand apart and need only a world.
 */
#include "engine/automation/script_runner.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/platform.h"
#include "engine/core/world.h"
#include "engine/automation/script_calls.h"

namespace pk::automation {
namespace {

// Why the world found no screen point for an object, for the error line.
std::string NoScreenPointReason(const World& world, const Object& object) {
  const Camera* camera = Camera::Main(world);
  if (!camera) return "there is no camera to find '" + object.Path() + "' on the screen";
  // Written as !(z > 0) so that a NaN depth counts as behind too, as does a point level with the
  // camera.
  if (!(camera->WorldToScreenPoint(object.position()).z > 0)) return "'" + object.Path() + "' is behind the camera";
  return "'" + object.Path() + "' has no place on the screen";
}

bool OnScreen(const World& world, Vec2 px) {
  Vec2 size = world.screenSize();
  return px.x >= 0 && px.y >= 0 && px.x <= size.x && px.y <= size.y;
}

bool IsWholeNumber(const std::string& s) {
  // At most eight digits, so std::stoi in Load cannot overflow an int: 99999999 passes, while a
  // nine-digit word is looked up as a scene name.
  return !s.empty() && s.size() < 9 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

ScriptRunner::ScriptRunner(World& world, Script script, Options options)
    : world_(world), script_(std::move(script)), options_(std::move(options)) {}

bool ScriptRunner::ScreenPoint(const World& world, const Target& target, Vec2& outPx, std::string& error) {
  Vec2 size = world.screenSize();
  // A point needs no object and is not tested against the screen's edges. On a 1000 by 2000 screen
  // `@0.5,0.9` becomes (500, 200).
  if (target.kind == Target::Kind::Point) {
    // Scripts count from the top left like people do; the engine's pixels start bottom left.
    outPx = {target.fraction.x * size.x, (1 - target.fraction.y) * size.y};
    return true;
  }
  const Object* object = world.Find(target.path);
  if (!object) {
    error = "no object at '" + target.path + "'";
    return false;
  }
  if (!object->activeInHierarchy()) {
    error = "'" + target.path + "' is not active";
    return false;
  }
  // The services answer for what they draw (the UI for its controls); other objects are
  // projected through the main camera.
  Vec2 px;
  if (!world.ScreenPointOf(*object, px)) {
    error = NoScreenPointReason(world, *object);
    return false;
  }
  if (!OnScreen(world, px)) {
    error = "'" + target.path + "' is off the screen";
    return false;
  }
  outPx = px;
  return true;
}

bool ScriptRunner::BeforeFrame() {
  if (finished_) return false;
  for (;;) {
    if (!steps_.empty()) {
      // This reference stays valid while the action appends steps, because push_back on a deque
      // moves no existing element.
      Step& step = steps_.front();
      if (step.action) {
        // Taken out of the step before it runs, so a step that spans several frames acts only
        // before its first one.
        auto action = std::move(step.action);
        step.action = nullptr;
        action();
        if (finished_) return false;
      }
      if (step.frames > 0) {
        // The step is dropped before its last frame runs, so the next call starts on whatever
        // follows. A count of 3 makes three calls return true.
        if (--step.frames == 0) steps_.pop_front();
        return true;
      }
      // A step of zero frames, like a screenshot's, lets the loop carry on before the same frame.
      steps_.pop_front();
      continue;
    }
    if (next_ >= script_.commands.size()) {
      finished_ = true;
      return false;
    }
    Execute(script_.commands[next_++]);
    if (finished_) return false;
  }
}

void ScriptRunner::Fail(const Command& cmd, const std::string& message) {
  ++errors_;
  Log::Error("Script line ", cmd.line, " (", CommandName(cmd.type), "): ", message);
}

std::string ScriptRunner::Resolve(const std::string& file) const {
  std::filesystem::path p(file);
  if (p.is_absolute() || options_.baseDir.empty()) return p.string();
  return (std::filesystem::path(options_.baseDir) / p).string();
}

bool ScriptRunner::Resolve(const Command& cmd, const Target& target, Vec2& px) {
  std::string error;
  if (ScreenPoint(world_, target, px, error)) return true;
  Fail(cmd, error);
  return false;
}

void ScriptRunner::QueueDragMove(Vec2 from, Vec2 to, int64_t i, int64_t n) {
  // Runs while its own step is the last one queued (commands expand only into an empty queue),
  // so what it queues comes right after it.
  steps_.push_back({[this, from, to, i, n] {
                      // i runs from 1 to n, so k ends at 1 and the last move reaches the end
                      // point; the release gets a step and a frame of its own after it. With n =
                      // 30 the first move covers 1/30 of the way.
                      const float k = static_cast<float>(static_cast<double>(i) / static_cast<double>(n));
                      world_.input().PushPointerMove(from + (to - from) * k);
                      if (i < n) QueueDragMove(from, to, i + 1, n);
                      else steps_.push_back({[this, to] { world_.input().PushPointerUp(to); }, 1});
                    },
                    1});
}

void ScriptRunner::Execute(const Command& cmd) {
  Input& input = world_.input();
  switch (cmd.type) {
    case CommandType::Frames:
      steps_.push_back({nullptr, cmd.frames});
      break;
    case CommandType::Wait:
      steps_.push_back({nullptr, FramesForSeconds(cmd.seconds)});
      break;
    case CommandType::Tap: {
      Vec2 p;
      // Resolved before any input is pushed, so a bad target leaves a held press as it was.
      if (!Resolve(cmd, cmd.from, p)) break;
      if (pressed_) input.PushPointerUp(pointer_);  // a tap starts a fresh touch
      input.PushPointerDown(p);
      pointer_ = p;
      // The release queued below ends this touch, so a `release` command right after a tap is an
      // error.
      pressed_ = false;
      steps_.push_back({nullptr, 1});
      steps_.push_back({[&input, p] { input.PushPointerUp(p); }, 1});
      break;
    }
    case CommandType::Press: {
      Vec2 p;
      if (!Resolve(cmd, cmd.from, p)) break;
      if (pressed_) input.PushPointerUp(pointer_);
      input.PushPointerDown(p);
      pointer_ = p;
      pressed_ = true;
      break;
    }
    case CommandType::Release:
      if (!pressed_) {
        Fail(cmd, "the pointer is not pressed");
        break;
      }
      input.PushPointerUp(pointer_);
      pressed_ = false;
      break;
    case CommandType::Drag: {
      Vec2 a, b;
      // Both ends are resolved up front: a bad end point sends no input at all, and an object that
      // moves during the drag is not followed.
      if (!Resolve(cmd, cmd.from, a) || !Resolve(cmd, cmd.to, b)) break;
      if (pressed_) input.PushPointerUp(pointer_);
      input.PushPointerDown(a);
      pressed_ = false;
      pointer_ = b;
      steps_.push_back({nullptr, 1});
      // At least one move, since QueueDragMove divides by n. A 0.5 s drag makes 30 moves and takes
      // 32 frames, counting the one after the press and the one after the release.
      QueueDragMove(a, b, 1, std::max<int64_t>(1, FramesForSeconds(cmd.seconds)));
      break;
    }
    case CommandType::Type:
      input.PushText(cmd.text);
      break;
    case CommandType::Key:
      input.PushKey(cmd.key, cmd.down);
      break;
    case CommandType::Clock:
      if (!options_.clock) {
        Fail(cmd, "the wall clock can only be moved in headless or scripted runs");
        break;
      }
      options_.clock->Advance(SecondsToMicros(cmd.seconds));
      Log::Info("Script: wall clock moved by ", cmd.seconds, " s");
      break;
    case CommandType::Dump:
      // WriteDump logs its own failures, so only the count is raised here.
      if (!WriteDump(world_, Resolve(cmd.text))) ++errors_;
      break;
    case CommandType::Screenshot: {
      if (!options_.platform || !options_.platform->rendersFrames()) {
        Fail(cmd, "this run renders nothing, so there is no screenshot to take");
        break;
      }
      // A screenshot shows a rendered frame, so the very first command cannot take one yet.
      if (world_.time().frameCount == 0) steps_.push_back({nullptr, 1});
      std::string path = Resolve(cmd.text);
      Command copy = cmd;
      // The path and command are captured by value because the step runs after this function has
      // returned.
      steps_.push_back({[this, path, copy] {
                          if (!options_.platform->SaveScreenshot(world_, path))
                            Fail(copy, "could not save the screenshot '" + path + "'");
                        },
                        0});
      break;
    }
    case CommandType::Quit:
      finished_ = true;
      break;
    case CommandType::Log:
      Log::Info("Script: ", cmd.text);
      break;
    case CommandType::Load: {
      int index = IsWholeNumber(cmd.text) ? std::stoi(cmd.text) : world_.SceneBuildIndex(cmd.text);
      if (index < 0 || !world_.HasScene(index)) {
        Fail(cmd, "no scene '" + cmd.text + "'");
        break;
      }
      world_.LoadScene(index);
      break;
    }
    case CommandType::Pause:
      world_.ApplicationPause(cmd.down);
      break;
    case CommandType::Expect: {
      const Object* o = world_.Find(cmd.text);
      bool ok = false;
      switch (cmd.expectation) {
        case Expectation::Exists: ok = o != nullptr; break;
        case Expectation::Missing: ok = o == nullptr; break;
        case Expectation::Active: ok = o && o->activeInHierarchy(); break;
        case Expectation::Inactive: ok = o && !o->activeInHierarchy(); break;
      }
      if (!ok) {
        // Indexed by the Expectation value, so the order here must match the enum.
        static constexpr const char* kWanted[] = {"to exist", "to be missing", "to be active", "to be inactive"};
        Fail(cmd, "expected '" + cmd.text + "' " + kWanted[static_cast<int>(cmd.expectation)] + ", but it " +
                      (!o ? "does not exist" : o->activeInHierarchy() ? "is active" : "is inactive"));
      }
      break;
    }
    case CommandType::Call: {
      const CallHandler* handler = FindCall(cmd.text);
      if (!handler) {
        Fail(cmd, "no call named '" + cmd.text + "' (known: " + KnownCalls() + ")");
        break;
      }
      std::string error;
      if (!(*handler)(world_, cmd.args, error)) Fail(cmd, cmd.text + ": " + (error.empty() ? "failed" : error));
      break;
    }
  }
}

void BuildDump(const World& world, nlohmann::json& out) {
  out = nlohmann::json::object();
  world.Dump(out);
  // Outside tools read these keys whatever the game registered.
  if (!out.contains("scenes")) out["scenes"] = nlohmann::json::array();
  if (!out.contains("store")) out["store"] = nlohmann::json::object();
  if (!out.contains("objects")) out["objects"] = nlohmann::json::array();
  const Time& t = world.time();
  // Set after World::Dump, so these two replace any keys of the same name that it wrote.
  out["frame"] = t.frameCount;
  out["time"] = {
      {"time", t.time},
      {"unscaledTime", t.unscaledTime},
      {"realtimeSinceStartup", t.realtimeSinceStartup},
      {"timeScale", t.timeScale},
      {"wallClockUnix", world.clock().NowUnixSeconds()},
  };
}

bool WriteDump(const World& world, const std::string& path) {
  nlohmann::json dump;
  BuildDump(world, dump);
  // Player-typed text may hold broken UTF-8; a dump must still come out.
  std::string text = dump.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';

  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(path);
  // The error code is not looked at here: if the directory is still missing, opening the temporary
  // file fails and that is logged.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  fs::path temp = target;
  temp += ".part";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << text;
    // Closed before the test so that a failed flush, on a full disk for example, shows in the
    // stream's state.
    f.close();
    if (!f) {
      Log::Error("Cannot write the state dump ", path);
      fs::remove(temp, ec);
      return false;
    }
  }
  // The temporary file sits beside the target, so the rename stays within one directory, and a
  // write that failed earlier has left the old dump untouched.
  fs::rename(temp, target, ec);
  if (ec) {
    // Logged before the clean-up, because remove overwrites ec.
    Log::Error("Cannot write the state dump ", path, ": ", ec.message());
    fs::remove(temp, ec);
    return false;
  }
  Log::Info("State dump written to ", path);
  return true;
}

}  // namespace pk::automation
