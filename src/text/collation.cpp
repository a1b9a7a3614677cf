// Collation of code page 1250 texts in the Czech order the runtime's programs expect from the
// system's locale comparison: letters with háček sort after their base letter ("č" after
// "c"), "ch" is one letter after "h", and at equal letters lower case comes first.
//
// The texts go through UTF-16 (on the stack when short) into ICU's Czech collator, which is
// opened once. Without it the comparison falls back to bytes.
#include <unicode/ucol.h>

#include <cstring>
#include <string>

#include "text/codepage.h"
#include "text/text.h"

namespace mokel {
namespace {

UCollator* czech_collator() {
  static UCollator* const coll = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("cs", &status);
    return U_FAILURE(status) ? nullptr : c;
  }();
  return coll;
}

int sign(int v) { return (v > 0) - (v < 0); }

int compare_bytes(std::string_view a, std::string_view b) { return sign(a.compare(b)); }

// UTF-16 of a code page text, in `small` when it fits.
class Utf16Buffer {
 public:
  explicit Utf16Buffer(std::string_view s) {
    UChar* out = s.size() <= kSmall ? small_ : (large_.resize(s.size()), large_.data());
    for (size_t i = 0; i < s.size(); ++i) {
      out[i] = cp1250_char_to_utf16(static_cast<unsigned char>(s[i]));
    }
    data_ = out;
    size_ = int32_t(s.size());
  }
  const UChar* data() const { return data_; }
  int32_t size() const { return size_; }

 private:
  static constexpr size_t kSmall = 256;
  UChar small_[kSmall];
  std::u16string large_;
  const UChar* data_;
  int32_t size_;
};

}  // namespace

int collate(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  UCollator* coll = czech_collator();
  if (coll == nullptr) return compare_bytes(a, b);
  Utf16Buffer ua(a), ub(b);
  switch (ucol_strcoll(coll, ua.data(), ua.size(), ub.data(), ub.size())) {
    case UCOL_LESS: return -1;
    case UCOL_GREATER: return 1;
    default: return 0;
  }
}

}  // namespace mokel
