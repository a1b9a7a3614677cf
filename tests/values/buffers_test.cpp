#include "values/buffers.h"

#include <gtest/gtest.h>

#include <string>

#include "base/runtime_error.h"

namespace mokel {
namespace {

class BuffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    internal_error_log().reset();
    set_error_box([](std::string_view, std::string_view, BoxIcon) {});  // reports are checked
  }
  void TearDown() override {
    set_error_box(nullptr);
    internal_error_log().reset();
  }
  static void expect_report(const char* module, int line) {
    EXPECT_EQ(internal_error_log().count, 1);
    EXPECT_EQ(internal_error_log().last_file, module);
    EXPECT_EQ(internal_error_log().last_line, line);
    internal_error_log().reset();
  }
  static void expect_no_report() { EXPECT_EQ(internal_error_log().count, 0); }
};

// The four containers behave alike; each case runs one of them through the same checks.
template <class Buf, class T>
struct Subject {
  T value;         // a non-default element
  T fallback;      // the default element
  const char* module;
  int index_line;  // a checked access outside the buffer
  int remove_line; // remove_last below the smallest n
  int32_t bad_remove;
  int32_t step;
};

template <class Buf, class T>
void run_common_checks(const Subject<Buf, T>& s) {
  SCOPED_TRACE(std::string(s.module) + " line " + std::to_string(s.index_line));
  Buf buf;
  EXPECT_EQ(buf.get(0), s.fallback);
  EXPECT_EQ(buf.append_value(s.value), 0);
  EXPECT_EQ(buf.append_default(), 1);
  EXPECT_EQ(buf.get(1), s.fallback);
  // A copy of an element that does not exist yet, even the slot about to be added, is the
  // default element.
  EXPECT_EQ(buf.append_copy_of(2), 2);
  EXPECT_EQ(buf.get(2), s.fallback);
  EXPECT_EQ(buf.append_copy_of(0), 3);
  EXPECT_EQ(buf.get(3), s.value);
  // n below 1 still adds one element.
  EXPECT_EQ(buf.append_copies(0, 0), 4);
  EXPECT_EQ(buf.count(), 5);
  EXPECT_EQ(buf.get(4), s.value);
  EXPECT_EQ(buf.append_copies(-1, 3), 5);
  EXPECT_EQ(buf.count(), 8);
  EXPECT_EQ(buf.get(7), s.fallback);
  EXPECT_EQ(internal_error_log().count, 0);

  // Silent reads outside, including negative indexes, give the default.
  EXPECT_EQ(buf.get(-1), s.fallback);
  EXPECT_EQ(buf.get(8), s.fallback);
  EXPECT_EQ(internal_error_log().count, 0);

  // Checked access outside reports, reads the default and loses what is written to it.
  buf.at(8) = s.value;
  EXPECT_EQ(internal_error_log().last_file, s.module);
  EXPECT_EQ(internal_error_log().last_line, s.index_line);
  EXPECT_EQ(buf.at(-1), s.fallback);
  EXPECT_EQ(internal_error_log().count, 2);
  internal_error_log().reset();
  EXPECT_EQ(buf.count(), 8);
  EXPECT_FALSE(buf.set(8, s.value));
  EXPECT_TRUE(buf.set(1, s.value));
  EXPECT_EQ(buf.at(1), s.value);

  // Removing below the smallest n is reported and changes nothing; more than count empties.
  buf.remove_last(s.bad_remove);
  EXPECT_EQ(internal_error_log().last_file, s.module);
  EXPECT_EQ(internal_error_log().last_line, s.remove_line);
  internal_error_log().reset();
  EXPECT_EQ(buf.count(), 8);
  buf.remove_last(3);
  EXPECT_EQ(buf.count(), 5);
  buf.remove_last(100);
  EXPECT_EQ(buf.count(), 0);
  EXPECT_EQ(buf.capacity(), s.step);  // removing never frees

  // Growth by whole steps keeps every element.
  for (int32_t i = 0; i <= s.step; i++) buf.append_value(i % 2 ? s.value : s.fallback);
  EXPECT_EQ(buf.capacity(), 2 * s.step);
  EXPECT_EQ(buf.get(s.step - 1), (s.step - 1) % 2 ? s.value : s.fallback);
  EXPECT_EQ(buf.get(s.step), s.step % 2 ? s.value : s.fallback);
  buf.append_copies(1, s.step);
  EXPECT_EQ(buf.capacity(), 3 * s.step);
  EXPECT_EQ(buf.get(buf.count() - 1), s.value);
  buf.clear();
  EXPECT_EQ(buf.count(), 0);
  EXPECT_EQ(buf.capacity(), 0);
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(BuffersTest, CommonOperationsOfEveryContainer) {
  run_common_checks(Subject<RealBuf, double>{5.0, 0.0, "BufReal", 70, 94, 0, 512});
  run_common_checks(Subject<LogicBuf, uint8_t>{1, 0, "BufInt", 190, 415, 0, 4096});
  run_common_checks(Subject<IntBuf, int32_t>{-7, 0, "BufInt", 76, 177, -1, 1024});
  run_common_checks(Subject<ListTable, ListInfo>{{2, 5, -1}, {0, 1, 0}, "BufList", 81, 128, 0, 256});
}

TEST_F(BuffersTest, IntBufAcceptsRemovingNothing) {
  IntBuf buf;
  buf.append_value(1);
  buf.remove_last(0);
  expect_no_report();
  EXPECT_EQ(buf.count(), 1);
}

TEST_F(BuffersTest, LogicValuesAreStoredAsZeroOrOne) {
  LogicBuf buf;
  buf.append_value(true);
  buf.append_value(false);
  buf.append_value(static_cast<bool>(0x80));
  buf.set(1, true);
  EXPECT_EQ(buf.get(0), 1);
  EXPECT_EQ(buf.get(1), 1);
  EXPECT_EQ(buf.get(2), 1);
}

TEST_F(BuffersTest, CreateWithGivesZeroedElements) {
  LogicBuf logic;
  logic.append_value(true);
  logic.create_with(5000);
  EXPECT_EQ(logic.count(), 5000);
  EXPECT_EQ(logic.capacity(), 12288);  // 5000 + 8192 rounded down to 4096s
  EXPECT_EQ(logic.get(0), 0);
  EXPECT_EQ(logic.get(4999), 0);

  IntBuf ints;
  ints.append_value(9);
  ints.create_with(3);
  EXPECT_EQ(ints.count(), 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(ints.get(i), 0);
  ints.create_with(-2);
  EXPECT_EQ(ints.count(), 0);
}

TEST_F(BuffersTest, IntBufAsStackAndRemoveAt) {
  IntBuf buf;
  for (int v : {10, 11, 12, 13}) buf.append_value(v);
  EXPECT_EQ(buf.get(buf.count() - 1), 13);
  buf.remove_last(1);
  EXPECT_EQ(buf.get(buf.count() - 1), 12);
  buf.remove_at(0);  // the following elements move down
  EXPECT_EQ(buf.count(), 2);
  EXPECT_EQ(buf.get(0), 11);
  EXPECT_EQ(buf.get(1), 12);
  buf.remove_at(2);   // outside: nothing
  buf.remove_at(-1);
  EXPECT_EQ(buf.count(), 2);
  buf.remove_at(1);
  EXPECT_EQ(buf.count(), 1);
  EXPECT_EQ(buf.get(0), 11);
  expect_no_report();
}

TEST_F(BuffersTest, ListAccessMovesTheIndexAfterChoosingTheElement) {
  struct Case {
    ListInfo list;
    int reads;
    int expected[4];
    int32_t index_after;
  };
  const Case cases[] = {
      {{0, 1, 0}, 3, {0, 0, 0}, 0},     // size 1, no increment: a plain variable
      {{0, 3, 1}, 4, {0, 1, 2, 0}, 1},  // wraps after the last element
      {{0, 5, -1}, 2, {0, 4}, 3},       // backwards from 0 goes to size - 1
      {{2, 4, 0}, 2, {2, 2}, 2},        // no increment, the index stays
      {{1, 3, 7}, 2, {1, 2}, 0},        // 1 + 7 = 8 -> 2, 2 + 7 = 9 -> 0
      {{3, 4, 2147483647}, 1, {3}, 2},  // sums beyond int32 wrap correctly: 2147483650 mod 4
      {{0, 4, -2147483647 - 1}, 1, {0}, 0},
  };
  for (const Case& c : cases) {
    ListInfo list = c.list;
    for (int r = 0; r < c.reads; r++) {
      EXPECT_EQ(list_access(list), c.expected[r]) << "size " << c.list.size << " step "
                                                  << c.list.auto_increment << " read " << r;
    }
    EXPECT_EQ(list.index, c.index_after);
    EXPECT_EQ(list.size, c.list.size);
  }
}

}  // namespace
}  // namespace mokel
