#include "canonical_name.h"

#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <memory>
#include <stdexcept>

namespace pk::server {
namespace {

struct SpoofCloser {
  void operator()(USpoofChecker* c) const { uspoof_close(c); }
};

// A configured checker only reads its data, so one instance serves every thread.
const USpoofChecker& Checker() {
  static const std::unique_ptr<USpoofChecker, SpoofCloser> checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USpoofChecker, SpoofCloser> c(uspoof_open(&status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU spoof checker: ") + u_errorName(status));
    return c;
  }();
  return *checker;
}

icu::UnicodeString CollapseSpaces(const icu::UnicodeString& in) {
  icu::UnicodeString out;
  bool pendingSpace = false;
  for (int32_t i = 0; i < in.length();) {
    UChar32 c = in.char32At(i);
    i += U16_LENGTH(c);
    if (u_isUWhiteSpace(c)) {
      pendingSpace = !out.isEmpty();
      continue;
    }
    if (pendingSpace) out.append(UChar32(' '));
    pendingSpace = false;
    out.append(c);
  }
  return out;
}

}  // namespace

std::string CanonicalName(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  text = CollapseSpaces(text.foldCase());
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString skeleton;
  uspoof_getSkeletonUnicodeString(&Checker(), 0, text, skeleton, &status);
  if (U_FAILURE(status)) skeleton = text;  // never refuse a name over the look-alike table
  // The skeleton of a lower-case letter can be an upper-case one (0 -> O): fold once more.
  skeleton = CollapseSpaces(skeleton.foldCase());
  std::string out;
  skeleton.toUTF8String(out);
  return out;
}

}  // namespace pk::server
