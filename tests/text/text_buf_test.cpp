// The text store: sharing entries, growth, removal at the end and reads outside it.
#include <gtest/gtest.h>

#include "base/runtime_error.h"
#include "text/text.h"

namespace mokel {
namespace {

class TextBufTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_error_box([](std::string_view, std::string_view, BoxIcon) {});
    internal_error_log().reset();
  }
  void TearDown() override {
    buf.clear();
    set_error_box(nullptr);
  }
  TextBuf buf;
};

int refs(const Text& t) { return t.block()->refcount; }

TEST_F(TextBufTest, AppendsShareAndReturnTheFirstNewIndex) {
  Text value("hodnota");
  EXPECT_EQ(buf.append_value(value), 0);
  EXPECT_EQ(buf.append_wide(u"čas"), 1);
  EXPECT_EQ(buf.append_copy_of(0), 2);
  EXPECT_EQ(buf.append_copy_of(3), 3);   // not below count: empty
  EXPECT_EQ(buf.append_copy_of(-1), 4);  // negative: empty, never read before the array
  EXPECT_EQ(buf.append_copies(1, 3), 5);
  EXPECT_EQ(buf.append_copies(0, 0), 8);  // at least one entry
  EXPECT_EQ(buf.append_copies(99, -4), 9);
  ASSERT_EQ(buf.count(), 10);

  EXPECT_EQ(refs(value), 4);  // value, entries 0, 2 and 8
  EXPECT_TRUE(buf.get(2).shares_block_with(value));
  EXPECT_EQ(buf.get(1), "\xE8" "as");
  for (int i : {5, 6, 7}) EXPECT_TRUE(buf.get(i).shares_block_with(buf.get(1)));
  for (int i : {3, 4, 9}) EXPECT_TRUE(buf.get(i).empty());
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(TextBufTest, RemoveLastReleasesFromTheEnd) {
  Text value("x");
  buf.append_copies(-1, 2);
  buf.append_value(value);
  buf.append_value(value);
  EXPECT_EQ(refs(value), 3);
  EXPECT_EQ(buf.remove_last(1), 3);
  EXPECT_EQ(refs(value), 2);
  EXPECT_EQ(buf.remove_last(-2), 3);
  EXPECT_EQ(buf.remove_last(100), 0);  // cut to the count
  EXPECT_EQ(refs(value), 1);
  EXPECT_EQ(buf.append_value(value), 0);  // slots are reused from the end
}

TEST_F(TextBufTest, ReadsOutsideGiveAnEmptyTextThatWritesCannotChange) {
  buf.append_value(Text("a"));
  for (int i : {-1, 1, 1000}) {
    EXPECT_TRUE(buf.get(i).empty());
    buf.get(i).assign("lost");  // writing past the end stores nothing
    EXPECT_TRUE(buf.get(i).empty());
  }
  EXPECT_EQ(buf.count(), 1);
  EXPECT_EQ(internal_error_log().count, 0);

  EXPECT_TRUE(buf.entry(1).empty());
  EXPECT_EQ(internal_error_log().count, 1);
  EXPECT_EQ(internal_error_log().last_file, "BufText");
  EXPECT_EQ(internal_error_log().last_line, 431);
  EXPECT_EQ(buf.entry(0), "a");
  EXPECT_EQ(internal_error_log().count, 1);
}

TEST_F(TextBufTest, GrowsBy1024AndKeepsEntriesWhenTheArrayMoves) {
  for (int i = 0; i < 1024; ++i) buf.append_value(Text::from_int(i));
  EXPECT_EQ(buf.capacity(), 1024);
  // The source is an entry of the full store: it must survive the array moving.
  EXPECT_EQ(buf.append_value(buf.get(7)), 1024);
  EXPECT_EQ(buf.append_copy_of(8), 1025);
  EXPECT_EQ(buf.capacity(), 2048);
  EXPECT_EQ(buf.get(1024), "7");
  EXPECT_EQ(buf.get(1025), "8");
  EXPECT_EQ(buf.get(1023), "1023");
  buf.append_copies(0, 3000);
  EXPECT_EQ(buf.capacity(), 4096);  // 4026 entries, in steps of 1024
  EXPECT_EQ(buf.get(4025), "0");
}

TEST_F(TextBufTest, ClearReleasesEverything) {
  Text value("v");
  buf.append_copies(-1, 5);
  buf.append_value(value);
  buf.clear();
  EXPECT_EQ(buf.count(), 0);
  EXPECT_EQ(buf.capacity(), 0);
  EXPECT_EQ(refs(value), 1);
  EXPECT_EQ(buf.append_value(value), 0);
}

TEST(TextStore, IsOneGlobalStore) {
  TextBuf& store = text_buf();
  EXPECT_EQ(&store, &text_buf());
  const int first = store.append_value(Text("g"));
  EXPECT_EQ(text_buf().get(first), "g");
  store.remove_last(1);
}

}  // namespace
}  // namespace mokel
