// Text values: construction, sharing and copy-on-write, edits, searching, lines, case mapping
// and the internal error reports of broken handles.
#include "text/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <new>
#include <string>

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {
namespace {

// Pins down the reference-counted text value byte by byte: which handles share a block, when a
// change makes a copy, and what null pointers, odd ranges and embedded 0 bytes give. Contents are
// compared over their full length, so a 0 byte cannot hide a difference, while sharing is judged
// by the block and its count. Most tests run a table of cases through one loop. The error log is
// global and reset before each test, so a report counted there belongs to the test, or to the case
// that last reset it.
std::string bytes(const Text& t) { return std::string(t.view()); }
// Counts the handles on the block, t included: 1 means that t is the sole owner.
int refs(const Text& t) { return t.block()->refcount; }
// The temporary holds the empty block too while it is read, so its own reference is taken off.
// Other empty texts alive in the process are counted as well, so only differences between two
// calls mean anything.
int empty_refs() { return Text().block()->refcount - 1; }

// Keeps the error boxes quiet and the log clean for every test.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the box is silenced; reports still reach the log, which the tests read.
    set_error_box([](std::string_view, std::string_view, BoxIcon) {});
    internal_error_log().reset();
  }
  // The box handler is global and must not outlast the test.
  void TearDown() override { set_error_box(nullptr); }
  void expect_no_reports() { EXPECT_EQ(internal_error_log().count, 0); }
};

TEST_F(TextTest, ConstructionFromBytes) {
  struct Case {
    const char* s;
    int n;
    // A std::string, since a plain pointer could not show the 0 byte expected in the third case.
    std::string want;
  } cases[] = {
      {"abc", -1, "abc"},
      {"abc", 2, "ab"},
      {"a\0b", 3, std::string("a\0b", 3)},  // a length keeps 0 bytes
      {"a\0b", -1, "a"},                    // no length stops at the first one
      {nullptr, 5, ""},
      {"", -1, ""},
  };
  for (const auto& c : cases) {
    Text t(c.s, c.n);
    // Streaming a null char pointer is undefined, so the null case gets a printable name.
    EXPECT_EQ(bytes(t), c.want) << (c.s ? c.s : "(null)") << " " << c.n;
    // The terminator belongs at length(), not at the first 0 byte: for "a\0b" taken with length 3,
    // index 3 is checked.
    EXPECT_EQ(t.c_str()[t.length()], 0);
  }
  expect_no_reports();
}

TEST_F(TextTest, ConstructionFromUtf16ConvertsOneBytePerUnit) {
  Text czech(u"Žluťoučký kůň");
  EXPECT_EQ(bytes(czech), "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2");
  // Four units give four bytes: the euro sign has a byte of its own, while the Japanese character
  // and the lone surrogate each become '?'.
  EXPECT_EQ(bytes(Text(u"€日\xD800x", 4)), "\x80??x");
  EXPECT_EQ(bytes(Text(u"abcdef", 3)), "abc");
  // The cast selects the UTF-16 constructor, as a bare nullptr names no character type.
  EXPECT_TRUE(Text(static_cast<const char16_t*>(nullptr)).empty());
}

TEST_F(TextTest, EmptyTextsShareTheStaticBlock) {
  // Empty texts may already exist elsewhere, so the counts are compared with this starting value,
  // not with fixed numbers.
  const int before = empty_refs();
  {
    // The five texts live in an inner scope, so that the last check sees them destroyed. A count
    // still above the start would mean a lost release.
    Text a, b;
    Text c("xyz");
    c.clear();
    Text d = Text("abc").left(0);
    Text e("");
    for (const Text* t : {&a, &b, &c, &d, &e}) {
      EXPECT_EQ(t->length(), 0);
      EXPECT_TRUE(t->shares_block_with(a));
    }
    EXPECT_EQ(empty_refs(), before + 5);
  }
  EXPECT_EQ(empty_refs(), before);
}

TEST_F(TextTest, CopiesShareUntilOneChanges) {
  Text a("sdileny");
  Text b(a);
  Text c;
  c = a;
  EXPECT_TRUE(b.shares_block_with(a));
  EXPECT_EQ(refs(a), 3);
  // The write makes b leave the shared block: the count there falls from 3 to 2, and b starts its
  // own at 1.
  b.append('!');
  EXPECT_EQ(bytes(a), "sdileny");
  EXPECT_EQ(bytes(b), "sdileny!");
  EXPECT_EQ(refs(a), 2);
  EXPECT_EQ(refs(b), 1);
  c.assign(c);  // itself: nothing changes
  EXPECT_EQ(refs(a), 2);
  // A move hands over the reference of c instead of adding one, so the count stays at 2, now for a
  // and moved.
  Text moved(std::move(c));
  EXPECT_TRUE(moved.shares_block_with(a));
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(refs(a), 2);
}

// Every mutating operation leaves the other holders of a shared block untouched.
TEST_F(TextTest, MutationsOfASharedTextLeaveTheOriginal) {
  // The "data" case writes through a raw pointer, which the text cannot notice. The copy must
  // therefore be separated inside data(), before the pointer is handed out.
  struct Case {
    const char* name;
    std::function<void(Text&)> change;
    // Holds a 0 byte in the "append bytes" case: the 6 bytes of the original plus 2 make 8.
    std::string want;
  } cases[] = {
      {"append text", [](Text& t) { t.append(Text("+")); }, " Abc \t+"},
      {"append chars", [](Text& t) { t.append("++"); }, " Abc \t++"},
      {"append char", [](Text& t) { t.append('+'); }, " Abc \t+"},
      {"append bytes", [](Text& t) { t.append_bytes("\0+", 2); }, std::string(" Abc \t\0+", 8)},
      {"set_length", [](Text& t) { t.set_length(3); }, " Ab"},
      {"remove", [](Text& t) { t.remove(1, 2); }, " c \t"},
      {"trim_left", [](Text& t) { t.trim_left(); }, "Abc \t"},
      {"trim_right", [](Text& t) { t.trim_right(); }, " Abc"},
      {"to_upper", [](Text& t) { t.to_upper(); }, " ABC \t"},
      {"to_lower", [](Text& t) { t.to_lower(); }, " abc \t"},
      {"data", [](Text& t) { t.data()[1] = 'X'; }, " Xbc \t"},
      {"assign", [](Text& t) { t.assign("z"); }, "z"},
  };
  for (auto& c : cases) {
    Text original(" Abc \t");
    Text copy(original);
    c.change(copy);
    EXPECT_EQ(bytes(copy), c.want) << c.name;
    EXPECT_EQ(bytes(original), " Abc \t") << c.name;
    // Equal bytes would not reveal a reference that the copy forgot to give back; a count of 1
    // does.
    EXPECT_EQ(refs(original), 1) << c.name;
  }
  expect_no_reports();
}

// Operations that change nothing keep sharing instead of copying.
TEST_F(TextTest, NoCopyWhenNothingChanges) {
  Text a("ABC");
  Text b(a);
  b.remove(1, 0);
  // Position 5 lies behind the end of the three characters, so nothing is removed.
  b.remove(5, 2);
  b.trim_left();
  b.trim_right();
  b.to_upper();
  b.append("");
  b.append_bytes("x", 0);
  EXPECT_TRUE(b.shares_block_with(a));
  EXPECT_TRUE(a.left(3).shares_block_with(a));
  // The start is moved to 0 and the count cut to 3, which makes this the whole text.
  EXPECT_TRUE(a.mid(-2, 10).shares_block_with(a));
  EXPECT_TRUE((Text() + a).shares_block_with(a));
  Text joined;
  joined.append(a);  // appending to an empty text shares
  EXPECT_TRUE(joined.shares_block_with(a));
}

TEST_F(TextTest, AppendingFromItself) {
  Text a("ab");
  // Source and target are one object, so the length to add must be the one from before the growth,
  // and the old bytes must stay readable until they are copied.
  a.append(a);
  EXPECT_EQ(bytes(a), "abab");
  a.append(a.c_str() + 1);  // a pointer into its own block, which the append moves
  EXPECT_EQ(bytes(a), "abab" "bab");
  a.append_bytes(a.c_str(), a.length());
  EXPECT_EQ(bytes(a), "ababbab" "ababbab");
  Text shared(a);
  // Here the block has two holders, so a moves to a new one of 14 + 14 characters and shared keeps
  // its 14.
  a.append(shared);
  EXPECT_EQ(a.length(), 28);
  EXPECT_EQ(bytes(shared), "ababbabababbab");
  // Kept aside because the assignment replaces the very characters it reads from.
  const std::string before = bytes(a);
  a.assign(a.c_str() + 20);  // assigning from its own characters
  EXPECT_EQ(bytes(a), before.substr(20));
}

TEST_F(TextTest, SetLengthKeepsCharactersAndTerminates) {
  Text t("abcdef");
  t.set_length(3);
  EXPECT_EQ(bytes(t), "abc");
  EXPECT_EQ(t.c_str()[3], 0);
  t.set_length(5);
  EXPECT_EQ(t.length(), 5);
  // Growing promises nothing about the two added characters, so only the kept ones and the
  // terminator are checked.
  EXPECT_EQ(t.view().substr(0, 3), "abc");
  EXPECT_EQ(t.c_str()[5], 0);
  Text e;
  // Growth has to leave the static block, since writing into it would change every other empty
  // text.
  e.set_length(2);
  EXPECT_EQ(e.length(), 2);
  EXPECT_FALSE(e.shares_block_with(Text()));
  e.set_length(0);
  EXPECT_TRUE(e.shares_block_with(Text()));
  Text w = Text::with_length(4);
  EXPECT_EQ(refs(w), 1);
  EXPECT_EQ(w.c_str()[4], 0);
  expect_no_reports();
}

TEST_F(TextTest, SubTexts) {
  const Text s("abcdef");
  // A negative count acts as 0 and a large one is cut to what is left. A negative start becomes 0
  // without shortening the count, so mid(-3, 2) gives "ab". A start at or behind the end gives an
  // empty text.
  struct Case {
    Text got;
    const char* want;
  } cases[] = {
      {s.left(2), "ab"},     {s.left(-1), ""},        {s.left(100), "abcdef"},
      {s.right(2), "ef"},    {s.right(0), ""},        {s.right(9), "abcdef"},
      {s.mid(2, 100), "cdef"}, {s.mid(-3, 2), "ab"},  {s.mid(6, 1), ""},
      {s.mid(9, 1), ""},     {s.mid(1, -4), ""},      {s.mid(2, 3), "cde"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytes(c.got), c.want);
}

TEST_F(TextTest, RemoveAndTrim) {
  struct Case {
    // The start is corrected as in mid: remove(-1, 2) takes two characters from position 0 and
    // leaves "cdef".
    int pos, n;
    const char* want;
  } removes[] = {
      {1, 2, "adef"}, {-1, 2, "cdef"}, {4, 10, "abcd"}, {0, 6, ""}, {6, 1, "abcdef"}, {2, -1, "abcdef"},
  };
  for (const auto& c : removes) {
    Text t("abcdef");
    t.remove(c.pos, c.n);
    EXPECT_EQ(bytes(t), c.want) << c.pos << "," << c.n;
    EXPECT_EQ(t.c_str()[t.length()], 0);
  }

  // The length is given because the 0 byte would otherwise end the text after the tab. All five
  // bytes behind "ab" are trimmed.
  Text r("ab \t\0\x01\x20", 7);
  r.trim_right();  // 0 bytes and control characters go too
  EXPECT_EQ(bytes(r), "ab");
  Text l(" \t\x1Fx y ");
  l.trim_left();
  EXPECT_EQ(bytes(l), "x y ");
  Text z(" \0 a", 4);
  z.trim_left();  // stops at the 0 byte
  EXPECT_EQ(bytes(z), std::string("\0 a", 3));
  Text blank(" \r\n ");
  // Trimming everything away must lead back to the shared empty block, not to a private one of
  // length 0.
  blank.trim_right();
  EXPECT_TRUE(blank.shares_block_with(Text()));
  // As a signed char 0xA0 is negative, so a signed comparison with 32 would wrongly trim it.
  Text high("\xA0x\xA0");  // no-break space is above 32: kept
  high.trim_left();
  high.trim_right();
  EXPECT_EQ(bytes(high), "\xA0x\xA0");
}

TEST_F(TextTest, Searching) {
  const Text s("abcabc");
  const Text z("ab\0c", 4);
  // An empty search text is found at 0. The two directions treat a 0 byte differently: in "ab\0c"
  // find_char stops there and misses 'c', while find_last_char covers the whole length and finds
  // it at 3.
  struct Case {
    int got, want;
  } cases[] = {
      {s.find(Text()), 0},
      {s.find(Text("bc")), 1},
      {s.find(Text("cab")), 2},
      {s.find(Text("abcabcx")), -1},
      {s.find(Text("x")), -1},
      {s.find(Text("c")), 2},
      {Text().find(Text("a")), -1},
      {z.find(Text("c")), -1},              // one character: stops at the 0 byte
      {z.find(Text("\0c", 2)), 2},          // longer ones compare bytes over the length
      {z.find_char('c'), -1},
      {z.find_char('b'), 1},
      {s.find_char(0), -1},
      {s.find_last_char('a'), 3},
      {z.find_last_char('c'), 3},
      {s.find_last_char('x'), -1},
      {Text("a\xE8").find_char('\xE8'), 1},  // bytes above 127
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

TEST_F(TextTest, LineCount) {
  // Only the pair "\r\n" ends a line; a single '\r' or '\n', or the two reversed, is ordinary
  // text. A break at the very end opens no further line, so "a\r\n" has one line and "a\r\nb" two.
  struct Case {
    std::string s;
    int want;
  } cases[] = {
      {"", 0},           {"a", 1},           {"a\r\n", 1},    {"a\r\nb", 2},
      {"\r\n\r\n", 2},   {"a\rb\nc", 1},     {"\n\r", 1},     {"a\r\n\r\nb", 3},
      {std::string("a\r\n\0b\r\n", 7), 1},  // counting stops at the 0 byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.s).line_count(), c.want) << c.s;
  }
}

TEST_F(TextTest, Lines) {
  const Text three("a\r\nbb\r\nc");
  struct Case {
    Text text;
    int n;
    const char* want;
  } cases[] = {
      {three, 0, "a"},   {three, 1, "bb"},  {three, 2, "c"},   {three, 3, ""},
      {three, 5, ""},    {three, -1, "a"},  {Text("a\r\n"), 1, ""},
      {Text("a\r\n"), 0, "a"},    {Text("a\rb\nc"), 0, "a\rb\nc"},
      {Text("\r\n\r\nx"), 1, ""}, {Text("\r\n\r\nx"), 2, "x"},
      {Text("a\r"), 0, "a\r"},    {Text(), 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bytes(c.text.line(c.n)), c.want) << bytes(c.text) << " line " << c.n;
  }
}

TEST_F(TextTest, CaseMappingOfTheCodePage) {
  // Lower and upper case pairs of the code page: Czech, Slovak and Polish letters.
  const char lower[] = "abz\xE1\xE8\xEF\xE9\xEC\xED\xF2\xF3\xF8\x9A\x9D\xFA\xF9\xFD\x9E"
                       "\xBE\xE5\xE0\xF4\xE4\xB9\x9C\x9F\xB3\xBF\xEA\xF1";
  // Matches lower position by position. The distance between partners varies (0xE1 to 0xC1 is 32,
  // 0x9A to 0x8A is 16, 0xB9 to 0xA5 is 20), so no single offset can do the mapping.
  const char upper[] = "ABZ\xC1\xC8\xCF\xC9\xCC\xCD\xD2\xD3\xD8\x8A\x8D\xDA\xD9\xDD\x8E"
                       "\xBC\xC5\xC0\xD4\xC4\xA5\x8C\x8F\xA3\xAF\xCA\xD1";
  Text t(lower);
  t.to_upper();
  EXPECT_EQ(bytes(t), upper);
  t.to_lower();
  EXPECT_EQ(bytes(t), lower);

  // No case partner in the code page, or no letter at all: unchanged both ways.
  const char fixed[] = "\xDF\xB5\xD7\xF7\xA7 09?@[`{\x80\xA0";
  // '@', '[', '`' and '{' sit directly beside the ranges A-Z and a-z, where a bound wrong by one
  // would show.
  Text f(fixed);
  f.to_upper();
  EXPECT_EQ(bytes(f), fixed);
  f.to_lower();
  EXPECT_EQ(bytes(f), fixed);

  Text z("ab\0cd", 5);
  z.to_upper();  // stops at the first 0 byte
  EXPECT_EQ(bytes(z), std::string("AB\0cd", 5));
}

TEST_F(TextTest, EqualityIsByteForByte) {
  struct Case {
    Text a;
    Text b;
    bool equal;
  } cases[] = {
      {Text("abc"), Text("abc"), true},
      {Text("abc"), Text("abC"), false},
      {Text("ab"), Text("abc"), false},
      {Text("a\0b", 3), Text("a\0c", 3), false},
      {Text("a\0b", 3), Text("a"), false},
      {Text(), Text(""), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << bytes(c.a) << " vs " << bytes(c.b);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
  EXPECT_TRUE(Text("abc") == "abc");
  // The pointer side ends at its 0 byte and has length 1 against 3, so the equal beginning is not
  // enough.
  EXPECT_FALSE(Text("a\0b", 3) == "a");
  EXPECT_TRUE(Text() == static_cast<const char*>(nullptr));
  EXPECT_TRUE(Text("x") == 'x');
  EXPECT_FALSE(Text("xx") == 'x');
  // Comparing with a character needs a length of exactly 1. An empty text therefore differs from
  // '\0', although its terminator is a 0 byte.
  EXPECT_TRUE(Text("\0", 1) == '\0');
  EXPECT_FALSE(Text() == '\0');
}

TEST_F(TextTest, JoiningAndAssigning) {
  EXPECT_EQ(bytes(Text("ab") + Text("cd")), "abcd");
  EXPECT_EQ(bytes(Text("ab") + "cd"), "abcd");
  EXPECT_EQ(bytes(Text("ab") + static_cast<const char*>(nullptr)), "ab");
  Text t("old");
  t.assign('q');
  EXPECT_EQ(bytes(t), "q");
  t.assign(static_cast<const char*>(nullptr));
  EXPECT_TRUE(t.empty());
  t.assign("a\0b", 3);
  EXPECT_EQ(t.length(), 3);
}

TEST_F(TextTest, NumbersAsDigits) {
  // INT_MIN is listed because its magnitude does not fit an int, so simply negating it before
  // taking digits would overflow.
  struct Case {
    Text got;
    const char* want;
  } cases[] = {
      {Text::from_int(0), "0"},
      {Text::from_int(-1), "-1"},
      {Text::from_int(1999), "1999"},
      {Text::from_int(INT_MAX), "2147483647"},
      {Text::from_int(INT_MIN), "-2147483648"},
      {Text::hex8(31), "0000001F"},
      {Text::hex8(0xFFFFFFFFu), "FFFFFFFF"},
      {Text::hex8(0xDEADBEEFu), "DEADBEEF"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytes(c.got), c.want);

  Text d;
  // The plain forms fill with zeros and the padded one with a blank: 7 gives "07" here and " 7"
  // below, and 987 gives "0987".
  d.append_digits2(7);
  d.append_digits2(42);
  d.append_digits2_padded(7);
  d.append_digits2_padded(10);
  d.append_digits4(1999);
  d.append_digits4(987);
  d.append_digits4(5);
  EXPECT_EQ(bytes(d), "0742" " 710" "199909870005");
}

TEST_F(TextTest, AtReadsInsideAndReportsOutside) {
  Text t("ab");
  EXPECT_EQ(t.at(1), 'b');
  expect_no_reports();
  // Index 2 is the terminator: it exists in memory but is outside the text, so reading it is
  // reported like any other bad index.
  for (int i : {2, -1, INT_MAX}) {
    internal_error_log().reset();
    EXPECT_EQ(t.at(i), 0) << i;
    EXPECT_EQ(internal_error_log().count, 1);
    EXPECT_EQ(internal_error_log().last_file, "BufText");
    EXPECT_EQ(internal_error_log().last_line, 242);
  }
}

// A handle whose storage was never constructed, as found in zeroed memory.
struct NullHandle {
  // Zeroed bytes stand in for a handle without a block. As a plain array it gets no Text
  // destructor at the end of the scope, which would add a second report.
  alignas(Text) unsigned char raw[sizeof(Text)] = {};
  Text& text() { return *std::launder(reinterpret_cast<Text*>(raw)); }
};

TEST_F(TextTest, BrokenHandlesAreReported) {
  struct Case {
    const char* name;
    // The line number the report must carry; it tells apart checks that all report under the same
    // file name.
    int line;
    std::function<void()> action;
  } cases[] = {
      {"copy from no block", 40,
       [] {
         NullHandle h;
         Text copy(h.text());
         EXPECT_TRUE(copy.empty());
       }},
      {"assign from no block", 40,
       [] {
         NullHandle h;
         Text t("x");
         // The old content must go as well: t ends up empty and does not keep "x".
         t = h.text();
         EXPECT_TRUE(t.empty());
       }},
      {"release of no block", 48, [] { NullHandle h; h.text().~Text(); }},
      {"release at count 0", 49,
       [] {
         // Raw storage lets the test run the destructor by hand exactly once, with no automatic
         // second call.
         alignas(Text) unsigned char raw[sizeof(Text)];
         Text* t = new (raw) Text("abc");
         auto* d = const_cast<TextData*>(t->block());
         d->refcount = 0;
         t->~Text();  // reported, and the block is not freed
         // Reading the count here relies on the destructor having left the block allocated.
         EXPECT_EQ(d->refcount, 0);
         // The refused release leaves the block to the test, which gives it back itself.
         release(d);
       }},
      {"negative length", 63, [] { EXPECT_TRUE(Text::with_length(-3).empty()); }},
      {"append to a miscounted block", 76,
       [] {
         Text t("abc");
         auto* d = const_cast<TextData*>(t.block());
         d->refcount = 0;
         t.append("x");  // the block is not ours: nothing is written
         EXPECT_EQ(t.length(), 3);
         // Restored so that the destructor of t releases the block normally; at 0 it would add a
         // second report and break the count of one.
         d->refcount = 1;
       }},
      {"negative set_length", 77,
       [] {
         Text t("abc");
         t.set_length(-5);
         EXPECT_TRUE(t.empty());
       }},
  };
  for (auto& c : cases) {
    // Each case starts from a clean log, so the exact count of 1 also rules out follow-up reports
    // from its own cleanup.
    internal_error_log().reset();
    c.action();
    EXPECT_EQ(internal_error_log().count, 1) << c.name;
    EXPECT_EQ(internal_error_log().last_file, "BufText") << c.name;
    EXPECT_EQ(internal_error_log().last_line, c.line) << c.name;
  }
}

}  // namespace
}  // namespace mokel
