// The chat's normalisation, shared with pufkin-server (common/text.h). Kept in a file of its own:
// common/text.h and the engine's rich-text header both name UTF-8 helpers, so no file includes
// both.
#include "common/text.h"
#include "game/online/window_chat.h"

namespace pufkin {

std::string WindowChat::StringToNormal(std::string_view text) { return pk::StringToNormal(text); }

}  // namespace pufkin
