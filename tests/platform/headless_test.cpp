/*
 * Checks how the headless platform hands out messages and timer ticks, how its virtual clock
 * follows them, and what its wave device, message box and console give back. Each test builds its
 * own HeadlessPlatform, so no state is shared. Where time matters, a test starts a timer first and
 * then waits, since a wait is what brings the next tick and moves the clock.
 */
#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"

namespace mokel::platform {
namespace {

TEST(Headless, WaitingDeliversTheNextTickAtOnceAndAdvancesVirtualTime) {
  HeadlessPlatform p;
  Message m;
  EXPECT_FALSE(p.peek_message(m));
  p.start_timer(543, 55);
  EXPECT_TRUE(p.timer_message_queued());
  for (int i = 1; i <= 3; ++i) {
    p.wait_message(m);
    EXPECT_EQ(m.kind, MessageKind::Timer);
    EXPECT_EQ(m.code, 543);
    EXPECT_EQ(p.clock_ms(), 55 * i);
  }
  // Asking timer_message_queued above cost no tick of its own: three waits make three ticks, at
  // 55, 110 and 165 ms.
  EXPECT_EQ(p.ticks(), 3);
}

TEST(Headless, PostedMessagesComeBeforeTicksInOrder) {
  HeadlessPlatform p;
  p.start_timer(543, 55);
  p.post_message({MessageKind::KeyDown, 0, 65});
  p.post_message({MessageKind::Char, 0, 'a'});
  Message m;
  p.wait_message(m);
  EXPECT_EQ(m.kind, MessageKind::KeyDown);
  p.wait_message(m);
  EXPECT_EQ(m.kind, MessageKind::Char);
  p.wait_message(m);
  EXPECT_EQ(m.kind, MessageKind::Timer);
}

TEST(Headless, MaxTicksClosesTheWindowOnceThenTimeGoesOn) {
  HeadlessOptions o;
  // Waits one and two give ticks, the third gives Close in place of a tick, and the fourth gives a
  // tick again, so a program may ignore the Close.
  o.max_ticks = 2;
  HeadlessPlatform p(o);
  p.start_timer(543, 55);
  Message m;
  p.wait_message(m);
  p.wait_message(m);
  EXPECT_EQ(m.kind, MessageKind::Timer);
  p.wait_message(m);
  EXPECT_EQ(m.kind, MessageKind::Close);
  p.wait_message(m);
  EXPECT_EQ(m.kind, MessageKind::Timer);
}

TEST(Headless, WaitingWithNoTimerAndNothingQueuedEndsTheRunInsteadOfHanging) {
  HeadlessPlatform p;
  Message m;
  p.wait_message(m);
  EXPECT_EQ(m.kind, MessageKind::Quit);
}

TEST(Headless, LocalTimeStartsWhereToldAndMovesWithTicks) {
  HeadlessOptions o;
  o.start_time_ms = 0;  // 1601-01-01 00:00, a Monday
  HeadlessPlatform p(o);
  LocalTime t = p.local_time();
  EXPECT_EQ(t.year, 1601);
  EXPECT_EQ(t.day_of_week, 1);
  p.start_timer(1, 1000);
  Message m;
  // 61 ticks of 1000 ms are 61 seconds, which the clock shows as 00:01:01.
  for (int i = 0; i < 61; ++i) p.wait_message(m);
  t = p.local_time();
  EXPECT_EQ(t.minute, 1);
  EXPECT_EQ(t.second, 1);
}

TEST(Headless, WaveBlocksFinishAfterTheNextTick) {
  HeadlessPlatform p;
  p.start_timer(543, 55);
  uint8_t data[16] = {};
  ASSERT_TRUE(p.wave_write(0, data, sizeof data));
  EXPECT_FALSE(p.wave_block_done(0));
  Message m;
  p.wait_message(m);
  EXPECT_TRUE(p.wave_block_done(0));
}

TEST(Headless, MessageBoxGoesToStandardErrorInUtf8AndAnswersTheDefault) {
  HeadlessPlatform p;
  testing::internal::CaptureStderr();
  // The arguments are code page 1250 bytes, for example \xEC for "ě". With no default button
  // given, the first one answers.
  Answer a = p.message_box("Nedostatek pam\xECti", "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2", Buttons::YesNo, BoxIcon::Error);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a, Answer::Yes);
  struct Case { Buttons buttons; int32_t default_button; Answer answer; };
  // Buttons count from 1, so 2 of YesNo is No; 9 is out of range and falls back to the first.
  const Case cases[] = {{Buttons::YesNo, 2, Answer::No}, {Buttons::YesNoCancel, 3, Answer::Cancel},
                        {Buttons::AbortRetryIgnore, 2, Answer::Retry}, {Buttons::OkCancel, 9, Answer::Ok}};
  testing::internal::CaptureStderr();
  for (const Case& c : cases) EXPECT_EQ(p.message_box("c", "t", c.buttons, BoxIcon::None, c.default_button), c.answer);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[Nedostatek paměti] Žluťoučký kůň\n");
}

TEST(Headless, ConsoleWritesUtf8) {
  HeadlessPlatform p;
  testing::internal::CaptureStdout();
  p.console_write("P\xF8\xEDli\x9A", false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Příliš");
}

}  // namespace
}  // namespace mokel::platform

namespace mokel::platform {
namespace {

TEST(Headless, ABusyProgramThatAsksForTicksGetsOnePerQuestion) {
  HeadlessPlatform p;
  p.start_timer(543, 55);
  Message m;
  EXPECT_FALSE(p.peek_message(m));  // nobody asked: nothing is due
  EXPECT_TRUE(p.timer_message_queued());
  // The question above made one tick due, and this peek takes it. The next peek finds nothing, so
  // a loop that peeks until empty comes to an end.
  ASSERT_TRUE(p.peek_message(m));
  EXPECT_EQ(m.kind, MessageKind::Timer);
  EXPECT_FALSE(p.peek_message(m));  // draining ends
  EXPECT_EQ(p.ticks(), 1);
}

}  // namespace
}  // namespace mokel::platform
