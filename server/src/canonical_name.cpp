#include "canonical_name.h"

#include <unicode/locid.h>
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

icu::UnicodeString Skeleton(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString skeleton;
  uspoof_getSkeletonUnicodeString(&Checker(), 0, text, skeleton, &status);
  return U_FAILURE(status) ? text : skeleton;  // never refuse a name over the look-alike table
}

}  // namespace

// Case and look-alikes have to be merged together: Cyrillic В looks like Latin B, and в is its
// lower case, so "Вася", "Bася" and "вася" are one name although в and b look nothing alike.
// Most look-alikes between scripts are capitals, so the first pass maps the upper case; a second
// pass on the folded result catches the lower-case ones ("rn" and "m").
std::string CanonicalName(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  text = CollapseSpaces(text);
  text.toUpper(icu::Locale::getRoot());
  text = Skeleton(text).foldCase();
  text = CollapseSpaces(Skeleton(text).foldCase());
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace pk::server
