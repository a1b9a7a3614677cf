// Text: the runtime's string value, and TextBuf: the store of texts addressed by index.
//
// A Text is one pointer to a TextData block: a reference count, a length and the characters
// (code page 1250 bytes) followed by a 0 byte. Copying a Text shares the block; a text is
// changed only through a block it alone holds, so every mutating operation first makes its
// block private (copy-on-write). Blocks come from the memory manager, sized header + length + 1
// when made; appends to a private block grow it geometrically, so building a text piece by
// piece costs amortised constant time per byte. Default and cleared texts share one static
// empty block whose count starts at 1 on behalf of nobody, so it is never freed.
//
// Texts may carry 0 bytes copied in by length-based operations; the operations documented as
// stopping at the first 0 byte (find_char, trim_left, case mapping, line_count) treat such a
// byte as the end. Reference counts are plain integers: texts belong to the one runtime thread.
//
// Broken invariants are reported as module "BufText" with these numbers:
//   40 copy from a handle with no block      48 release of a handle with no block
//   49 release of a block with count <= 0    63 block of negative length requested
//   76 write to a block still shared         77 negative length set or reached
//   242 at() outside the text                431 store entry read outside the store
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/runtime_error.h"

namespace mokel {

inline constexpr const char* kTextModule = "BufText";

// Header of a text block; the characters follow it directly.
struct TextData {
  int32_t refcount;
  int32_t length;

  char* chars() { return reinterpret_cast<char*>(this + 1); }
  const char* chars() const { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(sizeof(TextData) == 8, "a block is length + 9 bytes");

namespace detail {
struct EmptyTextData {
  TextData head;
  char terminator;
};
extern EmptyTextData empty_text_data;
inline TextData* empty_block() { return &empty_text_data.head; }
void release_last(TextData* d);  // count was 1 or less
}  // namespace detail

class Text {
 public:
  // The shared empty text.
  Text() noexcept : d_(detail::empty_block()) { ++d_->refcount; }
  Text(const Text& other) noexcept : d_(share(other.d_)) {}
  // Leaves `other` empty (it then shares the empty block), never without a block.
  Text(Text&& other) noexcept : d_(other.d_) {
    other.d_ = detail::empty_block();
    ++other.d_->refcount;
  }
  // The n bytes at s; n < 0 (or s null) means "up to the first 0 byte" (null counts as
  // empty). An empty result shares the empty block.
  explicit Text(const char* s, int n = -1);
  explicit Text(std::string_view s);
  // UTF-16 converted to code page 1250, one byte per unit, '?' for a unit with no mapping;
  // n < 0 means "up to the first 0 unit".
  explicit Text(const char16_t* s, int n = -1);
  explicit Text(std::u16string_view s);
  ~Text() { release(d_); }

  // A private block of n characters whose contents the caller writes (through data()).
  // A negative n is reported (63) and taken as 0.
  static Text with_length(int n);

  Text& operator=(const Text& other) noexcept {
    assign(other);
    return *this;
  }
  Text& operator=(Text&& other) noexcept;

  // Shares other's block; assigning a text to itself changes nothing.
  void assign(const Text& other) noexcept {
    TextData* d = share(other.d_);
    release(d_);
    d_ = d;
  }
  void assign(const char* s);          // 0-terminated; null counts as empty
  void assign(const char* s, int n);   // n bytes, 0 bytes included
  void assign(std::string_view s) { assign(s.data(), int(s.size())); }
  void assign(char c);                 // one character
  // Back to the shared empty block.
  void clear() noexcept;

  int length() const { return d_->length; }
  bool empty() const { return d_->length == 0; }
  // The characters, always followed by a 0 byte.
  const char* c_str() const { return d_->chars(); }
  const char* begin() const { return d_->chars(); }
  const char* end() const { return d_->chars() + d_->length; }
  std::string_view view() const { return {d_->chars(), size_t(d_->length)}; }
  // The character at i; outside 0..length-1 reported (242) and 0 returned.
  char at(int i) const {
    if (i < 0 || i >= d_->length) [[unlikely]] return at_outside();
    return d_->chars()[i];
  }
  // Writable characters 0..length-1 (the block is made private first; an empty text has
  // none to write).
  char* data() {
    make_unique();
    return d_->chars();
  }

  // Copy-on-write: a block shared with another handle is copied so this handle owns one.
  void make_unique() {
    if (d_->refcount > 1) copy_block();
  }
  // New length n (negative reported as 77 and taken as 0); kept characters stay, new ones
  // are undefined until written; a 0 byte follows position n.
  void set_length(int n);

  void append(const Text& t);
  void append(const char* s);  // 0-terminated; null counts as empty
  void append(char c);
  void append_bytes(const void* p, int n);  // n <= 0 does nothing
  // Two decimal digits of v (0..99, clamped): 7 gives "07".
  void append_digits2(int v);
  // As append_digits2 with a leading zero shown as a space: 7 gives " 7".
  void append_digits2_padded(int v);
  // Four digits of v (0..9999, clamped): 987 gives "0987".
  void append_digits4(int v);

  // Collation order of the user's locale (Czech): true when this text sorts before `other`
  // or equal to it. Case-sensitive; lower case sorts before upper case.
  bool less_or_equal(const Text& other) const;

  // Position of sub (byte for byte), 0 for an empty sub, -1 when absent.
  int find(const Text& sub) const;
  // Position of the first c before the first 0 byte; -1 when absent (always for c = 0).
  int find_char(char c) const;
  // Position of the last c within the length; -1 when absent.
  int find_last_char(char c) const;
  // Lines are separated by CR LF (a lone CR or LF is an ordinary character).
  int line_count() const;
  // Line n (from 0) without its CR LF; a negative n gives line 0, an n past the end "".
  Text line(int n) const;

  // Sub-texts: counts and positions are clamped to the text.
  Text left(int n) const;
  Text right(int n) const;
  Text mid(int pos, int n) const;
  void remove(int pos, int n);
  void trim_left();   // leading codes 1..32, stopping at a 0 byte
  void trim_right();  // trailing codes 0..32
  void to_upper();    // code page case mapping, up to the first 0 byte
  void to_lower();

  // Decimal digits of v, with "-" before them when v is negative.
  static Text from_int(int32_t v);
  // Exactly 8 upper-case hexadecimal digits, most significant first: 31 gives "0000001F".
  static Text hex8(uint32_t v);

  // The block itself, for tests and diagnostics.
  const TextData* block() const { return d_; }
  bool shares_block_with(const Text& other) const { return d_ == other.d_; }

 private:
  static TextData* share(TextData* d) {
    if (d == nullptr) [[unlikely]] return share_missing();
    ++d->refcount;
    return d;
  }
  static void release(TextData* d) {
    if (d == nullptr) [[unlikely]] {
      internal_error(kTextModule, 48);
      return;
    }
    if (d->refcount > 1) [[likely]] {
      --d->refcount;
      return;
    }
    detail::release_last(d);
  }
  static TextData* share_missing();
  static char at_outside();
  void copy_block();
  bool owns_block();
  void grow_by(int n, const char* src);
  void replace_block(TextData* d) {
    release(d_);
    d_ = d;
  }

  TextData* d_;
};

Text operator+(const Text& a, const Text& b);
Text operator+(const Text& a, const char* b);

// Equal when the lengths and all bytes are equal; a null pointer counts as empty.
inline bool operator==(const Text& a, const Text& b) {
  return a.shares_block_with(b) || a.view() == b.view();
}
bool operator==(const Text& a, const char* b);
inline bool operator==(const Text& a, char c) { return a.length() == 1 && a.c_str()[0] == c; }

// Collation of code page 1250 texts under the Czech locale: <0, 0 or >0, like CompareStringA.
int collate(std::string_view a, std::string_view b);

// The store of texts addressed by index. Entries are added at the end and only the last ones
// are removed, so an index stays valid until the store shrinks below it. The array comes
// from the memory manager and grows by 1024 entries at a time.
class TextBuf {
 public:
  TextBuf() = default;
  TextBuf(const TextBuf&) = delete;
  TextBuf& operator=(const TextBuf&) = delete;
  ~TextBuf();

  int count() const { return count_; }
  int capacity() const { return capacity_; }

  // Each append returns the index of the first entry it added.
  int append_value(const Text& t);
  int append_wide(const char16_t* s, int n);
  int append_wide(std::u16string_view s) { return append_wide(s.data(), int(s.size())); }
  // A new entry sharing entry index, or an empty one when index is not below count.
  int append_copy_of(int index);
  // max(n, 1) entries, each sharing entry index (empty when index is not below count).
  int append_copies(int index, int n);
  // Releases the last n entries (n cut to count), last first; returns the new count.
  int remove_last(int n);
  // Entry index; outside the store a reference to an empty scratch text (writes to it are
  // lost and it reads empty again on the next call). Nothing is reported. A reference into
  // the store is valid until the next append (the array may move).
  Text& get(int index) {
    if (index >= 0 && index < count_) [[likely]] return items_[index];
    return outside();
  }
  const Text& get(int index) const { return const_cast<TextBuf*>(this)->get(index); }
  // As get, for handlers: an index outside the store is reported (431).
  Text& entry(int index) {
    if (index >= 0 && index < count_) [[likely]] return items_[index];
    return entry_outside();
  }
  // Releases every entry and the array.
  void clear();

 private:
  void reserve_for(int n);
  Text* add_slots(int n);
  Text& outside();
  Text& entry_outside();

  Text* items_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};

// The runtime's one text store.
TextBuf& text_buf();

}  // namespace mokel
