// Text blocks: allocation, copy-on-write, editing and searching.
//
// A block is exactly header + length + 1 bytes when it is made; appending to a private block
// grows it geometrically (the memory manager's block then has room beyond the 0 byte), and
// shortening edits (remove, trim) only lower the length. Results that equal an existing text
// (a whole-text left/right/mid, appending to an empty text, an empty result) share a block
// instead of copying, since a shared block is never written.
#include "text/text.h"

#include <climits>
#include <cstring>
#include <new>

#include "memory/memory.h"
#include "text/codepage.h"

namespace mokel {

namespace detail {

constinit EmptyTextData empty_text_data = {{1, 0}, 0};

void release_last(TextData* d) {
  if (d->refcount <= 0) {
    internal_error(kTextModule, 49);
    return;
  }
  --d->refcount;
  if (d != empty_block()) release(d);
}

}  // namespace detail

namespace {

constexpr int64_t kHeader = int64_t(sizeof(TextData)) + 1;  // header and the final 0

// A private block of n > 0 characters, terminated.
TextData* new_block(int n) {
  auto* d = static_cast<TextData*>(allocate(kHeader + n));
  d->refcount = 1;
  d->length = n;
  d->chars()[n] = 0;
  return d;
}

TextData* shared_empty() {
  TextData* e = detail::empty_block();
  ++e->refcount;
  return e;
}

// A block holding the n bytes at s (n <= 0 gives the shared empty block).
TextData* block_of(const char* s, int n) {
  if (n <= 0) return shared_empty();
  TextData* d = new_block(n);
  std::memcpy(d->chars(), s, size_t(n));
  return d;
}

int length_of(const char* s) { return s ? int(std::strlen(s)) : 0; }

// The size to ask resize for when a private block must hold `need` bytes. A block that has
// to grow at least doubles, so appending to the same text again and again costs amortised
// constant time instead of a move of the whole text each time; a heap block that has room
// is asked for all of its room, which keeps it where it is (asking for `need` would shrink
// it). Pool blocks stay in place by themselves while the request fits.
constexpr int64_t kLargestRequest = 0x7fffffef;
int64_t growth_request(const TextData* d, int64_t need) {
  const bool pooled = in_region(d);
  const int64_t room = pooled ? pool_block_size(d) : heap_block_size(d);
  if (need > room) {
    const int64_t doubled = room < kLargestRequest / 2 ? 2 * room : kLargestRequest;
    return need > doubled ? need : doubled;
  }
  return pooled ? need : room;
}

bool points_into(const char* p, const TextData* d) {
  auto a = reinterpret_cast<uintptr_t>(p), lo = reinterpret_cast<uintptr_t>(d->chars());
  return a >= lo && a <= lo + uintptr_t(d->length);
}

}  // namespace

// ---- construction and assignment ----

Text::Text(const char* s, int n) {
  if (s == nullptr) n = 0;
  else if (n < 0) n = length_of(s);
  d_ = block_of(s, n);
}

Text::Text(std::string_view s) : d_(block_of(s.data(), int(s.size()))) {}

Text::Text(const char16_t* s, int n) {
  if (s == nullptr) {
    n = 0;
  } else if (n < 0) {
    n = 0;
    while (s[n] != 0) ++n;
  }
  if (n == 0) {
    d_ = shared_empty();
    return;
  }
  d_ = new_block(n);
  char* out = d_->chars();
  for (int i = 0; i < n; ++i) out[i] = utf16_unit_to_cp1250(s[i]);
}

Text::Text(std::u16string_view s) : Text(s.data(), int(s.size())) {}

Text Text::with_length(int n) {
  Text t;
  if (n < 0) {
    internal_error(kTextModule, 63);
    return t;
  }
  if (n > 0) t.replace_block(new_block(n));
  return t;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    release(d_);
    d_ = other.d_;
    other.d_ = shared_empty();
  }
  return *this;
}

void Text::assign(const char* s) { replace_block(block_of(s, length_of(s))); }

void Text::assign(const char* s, int n) {
  if (s == nullptr) n = 0;
  else if (n < 0) n = length_of(s);
  replace_block(block_of(s, n));  // built before the old block goes: s may point into it
}

void Text::assign(char c) { replace_block(block_of(&c, 1)); }

void Text::clear() noexcept {
  if (d_ == detail::empty_block()) return;
  replace_block(shared_empty());
}

TextData* Text::share_missing() {
  internal_error(kTextModule, 40);
  return shared_empty();
}

char Text::at_outside() {
  internal_error(kTextModule, 242);
  return 0;
}

// ---- copy-on-write and length ----

void Text::copy_block() {
  TextData* old = d_;
  d_ = block_of(old->chars(), old->length);
  --old->refcount;  // others still hold it
}

// After make_unique the block must be ours alone; anything else is a broken count.
bool Text::owns_block() {
  if (d_->refcount == 1) return true;
  internal_error(kTextModule, 76);
  return false;
}

void Text::set_length(int n) {
  if (n < 0) {
    internal_error(kTextModule, 77);
    n = 0;
  }
  const int old = d_->length;
  if (n == 0) {
    clear();
    return;
  }
  if (d_ == detail::empty_block() || d_->refcount > 1) {
    // Copy only what survives into a block of the new size.
    TextData* d = new_block(n);
    std::memcpy(d->chars(), d_->chars(), size_t(n < old ? n : old));
    replace_block(d);
    return;
  }
  if (!owns_block()) return;
  d_ = static_cast<TextData*>(resize(d_, kHeader + n));
  d_->length = n;
  d_->chars()[n] = 0;
}

// ---- appending ----

// Adds n > 0 bytes from src, which may point into this text's own block.
void Text::grow_by(int n, const char* src) {
  const int old = d_->length;
  const int64_t total = int64_t(old) + n;
  if (total > INT_MAX) {
    internal_error(kTextModule, 77);
    clear();
    return;
  }
  if (old == 0) {
    replace_block(block_of(src, n));
    return;
  }
  if (d_->refcount > 1) {
    // The old block stays alive in its other holders, so src stays valid.
    TextData* d = new_block(int(total));
    std::memcpy(d->chars(), d_->chars(), size_t(old));
    std::memcpy(d->chars() + old, src, size_t(n));
    replace_block(d);
    return;
  }
  if (!owns_block()) return;
  const bool inside = points_into(src, d_);
  const ptrdiff_t offset = inside ? src - d_->chars() : 0;
  d_ = static_cast<TextData*>(resize(d_, growth_request(d_, kHeader + total)));
  if (inside) src = d_->chars() + offset;
  std::memmove(d_->chars() + old, src, size_t(n));
  d_->length = int(total);
  d_->chars()[total] = 0;
}

void Text::append(const Text& t) {
  if (t.empty()) return;
  if (empty()) {
    assign(t);
    return;
  }
  grow_by(t.length(), t.c_str());
}

void Text::append(const char* s) {
  int n = length_of(s);
  if (n > 0) grow_by(n, s);
}

void Text::append(char c) { grow_by(1, &c); }

void Text::append_bytes(const void* p, int n) {
  if (n > 0 && p != nullptr) grow_by(n, static_cast<const char*>(p));
}

namespace {
int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

void Text::append_digits2(int v) {
  v = clamp(v, 0, 99);
  const char d[2] = {char('0' + v / 10), char('0' + v % 10)};
  grow_by(2, d);
}

void Text::append_digits2_padded(int v) {
  v = clamp(v, 0, 99);
  const char d[2] = {v < 10 ? ' ' : char('0' + v / 10), char('0' + v % 10)};
  grow_by(2, d);
}

void Text::append_digits4(int v) {
  v = clamp(v, 0, 9999);
  const char d[4] = {char('0' + v / 1000), char('0' + v / 100 % 10), char('0' + v / 10 % 10),
                     char('0' + v % 10)};
  grow_by(4, d);
}

Text operator+(const Text& a, const Text& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  Text r(a);
  r.append(b);
  return r;
}

Text operator+(const Text& a, const char* b) {
  Text r(a);
  r.append(b);
  return r;
}

bool operator==(const Text& a, const char* b) {
  const size_t n = b ? std::strlen(b) : 0;
  return size_t(a.length()) == n && std::memcmp(a.c_str(), b ? b : "", n) == 0;
}

bool Text::less_or_equal(const Text& other) const { return collate(view(), other.view()) <= 0; }

// ---- searching and lines ----

int Text::find(const Text& sub) const {
  const int n = sub.length();
  if (n == 0) return 0;
  if (n == 1) return find_char(sub.c_str()[0]);
  if (n > length()) return -1;
  size_t p = view().find(sub.view());
  return p == std::string_view::npos ? -1 : int(p);
}

int Text::find_char(char c) const {
  if (c == 0) return -1;
  const char* p = std::strchr(c_str(), c);  // stops at the first 0 byte
  return p ? int(p - c_str()) : -1;
}

int Text::find_last_char(char c) const {
  size_t p = view().rfind(c);
  return p == std::string_view::npos ? -1 : int(p);
}

int Text::line_count() const {
  const char* s = c_str();
  int pairs = 0;
  for (int i = 0; s[i] != 0; ++i) {
    if (s[i] == '\r' && s[i + 1] == '\n') {
      ++pairs;
      ++i;
    }
  }
  const int n = length();
  const bool ends_with_crlf = n >= 2 && s[n - 2] == '\r' && s[n - 1] == '\n';
  return pairs + (n > 0 && !ends_with_crlf ? 1 : 0);
}

Text Text::line(int n) const {
  const char* s = c_str();
  const int len = length();
  int start = 0, i = 0;
  for (; i < len; ++i) {
    if (s[i] == '\r' && i < len - 1 && s[i + 1] == '\n') {
      if (--n < 0) break;
      ++i;
      start = i + 1;
    }
  }
  if (n > 0) start = i;
  return mid(start, i - start);
}

// ---- sub-texts and edits ----

Text Text::left(int n) const { return mid(0, n); }

Text Text::right(int n) const {
  n = clamp(n, 0, length());
  return mid(length() - n, n);
}

Text Text::mid(int pos, int n) const {
  const int len = length();
  pos = clamp(pos, 0, len);
  n = clamp(n, 0, len - pos);
  if (n == len) return *this;
  Text t;
  if (n > 0) t.replace_block(block_of(c_str() + pos, n));
  return t;
}

void Text::remove(int pos, int n) {
  const int len = length();
  pos = clamp(pos, 0, len);
  n = clamp(n, 0, len - pos);
  if (n == 0) return;
  if (n == len) {
    clear();
    return;
  }
  make_unique();
  char* s = d_->chars();
  std::memmove(s + pos, s + pos + n, size_t(len - pos - n + 1));  // the final 0 moves too
  d_->length = len - n;
}

void Text::trim_left() {
  const auto* s = reinterpret_cast<const unsigned char*>(c_str());
  int k = 0;
  while (s[k] >= 1 && s[k] <= 32) ++k;  // the terminating 0 stops it too
  if (k == 0) return;
  const int len = length();
  if (k == len) {
    clear();
    return;
  }
  make_unique();
  std::memmove(d_->chars(), d_->chars() + k, size_t(len - k + 1));
  d_->length = len - k;
}

void Text::trim_right() {
  const auto* s = reinterpret_cast<const unsigned char*>(c_str());
  int n = length();
  while (n > 0 && s[n - 1] <= 32) --n;
  if (n == length()) return;
  if (n == 0) {
    clear();
    return;
  }
  make_unique();
  d_->length = n;
  d_->chars()[n] = 0;
}

namespace {

// Maps characters up to the first 0 byte; the block is unshared only when one changes.
void map_case(Text& t, const char* map) {
  const auto* s = reinterpret_cast<const unsigned char*>(t.c_str());
  int i = 0;
  while (s[i] != 0 && map[s[i]] == char(s[i])) ++i;
  if (s[i] == 0) return;
  auto* w = reinterpret_cast<unsigned char*>(t.data());
  for (; w[i] != 0; ++i) w[i] = static_cast<unsigned char>(map[w[i]]);
}

}  // namespace

void Text::to_upper() { map_case(*this, cp1250_upper_table()); }
void Text::to_lower() { map_case(*this, cp1250_lower_table()); }

// ---- numbers ----

Text Text::from_int(int32_t v) {
  char buf[12];
  char* p = buf + sizeof buf;
  int64_t m = v < 0 ? -int64_t(v) : int64_t(v);
  do {
    *--p = char('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (v < 0) *--p = '-';
  return Text(p, int(buf + sizeof buf - p));
}

Text Text::hex8(uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  for (int i = 7; i >= 0; --i, v >>= 4) buf[i] = kDigits[v & 15];
  return Text(buf, 8);
}

// ---- the text store ----

TextBuf::~TextBuf() {
  // At process exit the memory manager may already be gone; its heap goes with it.
  if (memory_started()) clear();
}

void TextBuf::reserve_for(int n) {
  const int64_t needed = int64_t(count_) + n;
  if (needed <= capacity_) return;
  const int64_t cap = (needed + 1023) / 1024 * 1024;
  if (cap > INT_MAX) return;  // indexes are 32-bit; the caller adds nothing
  // A Text is a bare pointer, so the entries move with the array byte for byte.
  const int64_t bytes = cap * int64_t(sizeof(Text));
  items_ = static_cast<Text*>(items_ ? resize(items_, bytes) : allocate(bytes));
  capacity_ = int(cap);
}

// Room for n more entries; null when the store cannot grow that far.
Text* TextBuf::add_slots(int n) {
  reserve_for(n);
  if (int64_t(count_) + n > capacity_) return nullptr;
  Text* first = items_ + count_;
  count_ += n;
  return first;
}

int TextBuf::append_value(const Text& t) {
  Text value(t);  // t may be an entry here, and the array may move
  const int index = count_;
  if (Text* slot = add_slots(1)) new (slot) Text(std::move(value));
  return index;
}

int TextBuf::append_wide(const char16_t* s, int n) {
  Text value(s, n);
  return append_value(value);
}

int TextBuf::append_copy_of(int index) { return append_copies(index, 1); }

int TextBuf::append_copies(int index, int n) {
  if (n < 1) n = 1;
  Text value = (index >= 0 && index < count_) ? items_[index] : Text();
  const int first = count_;
  if (Text* slot = add_slots(n)) {
    for (int k = 0; k < n; ++k) new (slot + k) Text(value);
  }
  return first;
}

int TextBuf::remove_last(int n) {
  n = clamp(n, 0, count_);
  while (n-- > 0) items_[--count_].~Text();
  return count_;
}

void TextBuf::clear() {
  remove_last(count_);
  release(items_);
  items_ = nullptr;
  capacity_ = 0;
}

Text& TextBuf::outside() {
  static Text scratch;
  scratch.clear();
  return scratch;
}

Text& TextBuf::entry_outside() {
  internal_error(kTextModule, 431);
  return outside();
}

namespace {
constinit TextBuf g_text_store;
}  // namespace

TextBuf& text_buf() { return g_text_store; }

}  // namespace mokel
