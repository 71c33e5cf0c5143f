#pragma once
// The room's own three game-server requests: a message to the developers, the record flag and
// the information text that the information screen shows.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/routine.h"

namespace pk {
class Text;
}

namespace pufkin {

class WebController final : public pk::Component {
 public:
  static inline pk::Handle<WebController> Instance;

  // "send.php?message=" + the escaped message; the answer is not read.
  void SendMessageWeb(const std::string& message);
  // "infoText.txt": on success the whole body becomes the given text, unchanged; on failure
  // the text keeps what it shows and the log says why.
  void LoadInfo(pk::Text* infoTextObject);
  pk::Routine ILoadInfo(pk::Handle<pk::Text> infoTextObject);

  std::string TypeName() const override { return "WebController"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;

 private:
  const std::string& GameUrl() const;
  pk::Routine ISendMessage(std::string message);
  // Nothing starts it; kept with the server's record flag.
  pk::Routine ICheckIfRecord();
  int finished_ = 0;  // requests answered, for the dump
};

}  // namespace pufkin
