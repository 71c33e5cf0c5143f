#pragma once
// The administrator token: from PUFKIN_ADMIN_TOKEN or a file. With none configured every
// administrator request is refused.
#include <optional>
#include <string>
#include <string_view>

namespace pk::server {

class AdminAuth {
 public:
  AdminAuth() = default;
  explicit AdminAuth(std::string token);
  // The file wins over the variable when both are given. Throws when the file cannot be read.
  static AdminAuth FromFileOrEnvironment(const std::string& tokenFile);

  bool Configured() const { return !token_.empty(); }
  // True for "Bearer <token>" with exactly the configured token (compared in constant time).
  bool Allows(std::string_view authorizationHeader) const;

 private:
  std::string token_;
};

// Equal texts, in time that depends only on the lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace pk::server
