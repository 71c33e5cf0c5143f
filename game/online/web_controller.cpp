/*
 * Sends small GET requests to the game server, each in a routine that waits for its answer while
 * the game goes on. SendMessageWeb and LoadInfo only start a routine; the routine builds the
 * address from the base URL, waits, and then adds to finished_, so a request that failed counts as
 * well. The information request alone looks at what came back.
 */
#include "game/online/web_controller.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/text.h"
#include "game/online/www_helper.h"

namespace pufkin {

void WebController::Awake() { Instance = this; }

const std::string& WebController::GameUrl() const { return WWWHelper::GameURL(); }

void WebController::SendMessageWeb(const std::string& message) { StartRoutine(ISendMessage(message)); }

pk::Routine WebController::ISendMessage(std::string message) {
  pk::HttpRequest request = pk::HttpClient::Of(world()).Get(GameUrl() + "send.php?message=" + WWWHelper::Escape(message));
  co_await pk::WaitFor(request);
  ++finished_;
}

pk::Routine WebController::ICheckIfRecord() {
  pk::HttpRequest request = pk::HttpClient::Of(world()).Get(GameUrl() + "isRecordEnabled.txt");
  co_await pk::WaitFor(request);
  ++finished_;
}

void WebController::LoadInfo(pk::Text* infoTextObject) { StartRoutine(ILoadInfo(infoTextObject)); }

pk::Routine WebController::ILoadInfo(pk::Handle<pk::Text> infoTextObject) {
  pk::HttpRequest request = pk::HttpClient::Of(world()).Get(GameUrl() + "infoText.txt");
  co_await pk::WaitFor(request);
  ++finished_;
  if (!request.error().empty()) {
    pk::Log::Warning("info not loaded:", request.error());
    co_return;
  }
  pk::Log::Warning("info loaded");
  // The text may have gone during the wait, so its handle is resolved only now.
  if (pk::Text* text = infoTextObject.Get()) text->SetText(request.text());
}

void WebController::Dump(nlohmann::json& out) const {
  out["GameUrl"] = GameUrl();
  out["finishedRequests"] = finished_;
}

}  // namespace pufkin
