// Czech collation of code page 1250 texts.
#include <gtest/gtest.h>

#include "text/text.h"

namespace mokel {
namespace {

TEST(Collation, CzechOrder) {
  // Each pair is in order: first < second.
  struct Case {
    const char* a;
    const char* b;
  } ordered[] = {
      {"c", "\xE8"},                      // c < č
      {"cz", "\xE8"},                     // č is a letter of its own, after all of c
      {"\xE8", "d"},                      // č < d
      {"h", "ch"},                        // ch is one letter after h
      {"hz", "ch"},
      {"chl\xE9" "b", "ida"},             // chléb < ida
      {"hrad", "chl\xE9" "b"},
      {"r", "\xF8"},                      // r < ř < s
      {"\xF8", "s"},
      {"s", "\x9A"},                      // s < š
      {"z", "\x9E"},                      // z < ž
      {"e", "\xE9"},                      // e < é only as a secondary difference:
      {"\xE9" "a", "eb"},                 // éa < eb
      {"\xE1", "b"},                      // á < b
      {"a", "A"},                         // lower case first at equal letters
      {"A", "b"},
      {"", "a"},
      {"abc", "abcd"},
  };
  for (const auto& c : ordered) {
    EXPECT_LT(collate(c.a, c.b), 0) << c.a << " < " << c.b;
    EXPECT_GT(collate(c.b, c.a), 0) << c.b << " > " << c.a;
    EXPECT_TRUE(Text(c.a).less_or_equal(Text(c.b))) << c.a << " <= " << c.b;
    EXPECT_FALSE(Text(c.b).less_or_equal(Text(c.a))) << c.b << " <= " << c.a;
  }
}

TEST(Collation, EqualTextsAndLongTexts) {
  EXPECT_EQ(collate("", ""), 0);
  EXPECT_TRUE(Text("\x8Elu\x9Dou\xE8k\xFD").less_or_equal(Text("\x8Elu\x9Dou\xE8k\xFD")));
  // Longer than the stack buffers.
  std::string a(1000, 'c'), b(1000, 'c');
  a += "h";
  b += "\xE8";
  EXPECT_GT(collate(a, b), 0);  // ...ch > ...cč
}

}  // namespace
}  // namespace mokel
