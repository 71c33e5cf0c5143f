/*
 * Holds one administrator token and decides whether an Authorization header carries it. The token
 * is trimmed once on construction, and Allows then strips the scheme and outer spaces from the
 * header before comparing the rest.
 */
#include "admin_auth.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pk::server {
namespace {

std::string Trim(std::string s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isSpace(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  return s.substr(i);
}

}  // namespace

AdminAuth::AdminAuth(std::string token) : token_(Trim(std::move(token))) {}

AdminAuth AdminAuth::FromFileOrEnvironment(const std::string& tokenFile) {
  if (!tokenFile.empty()) {
    std::ifstream in(tokenFile, std::ios::binary);
    // A named file that cannot be opened is an error; the environment variable is not tried
    // instead.
    if (!in) throw std::runtime_error("cannot read the admin token file " + tokenFile);
    std::ostringstream ss;
    ss << in.rdbuf();
    return AdminAuth(ss.str());
  }
  const char* env = std::getenv("PUFKIN_ADMIN_TOKEN");
  return AdminAuth(env ? env : "");
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Walks the longer length and pads the shorter text with zeros; differing lengths already set
  // diff, so padding cannot make them equal.
  size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

bool AdminAuth::Allows(std::string_view header) const {
  // Without this test, "Bearer" followed by two spaces would be trimmed to an empty token and
  // match an empty configured one.
  if (token_.empty()) return false;
  constexpr std::string_view kScheme = "bearer ";
  if (header.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = header[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  std::string_view presented = header.substr(kScheme.size());
  while (!presented.empty() && presented.front() == ' ') presented.remove_prefix(1);
  while (!presented.empty() && presented.back() == ' ') presented.remove_suffix(1);
  return ConstantTimeEquals(presented, token_);
}

}  // namespace pk::server
