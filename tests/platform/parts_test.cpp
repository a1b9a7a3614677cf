// The registry of platform parts: a backend provides some parts, the rest are inert.
#include <gtest/gtest.h>

#include <memory>

#include "platform/backend.h"
#include "platform/headless/headless_platform.h"
#include "platform/null_parts.h"
#include "platform/platform.h"

namespace mokel::platform {
namespace {

// A fake of two parts: console and dialogs.
struct ConsoleAndDialogs : Backend, NullConsole, NullDialogs {
  std::string written;
  // Points to a flag owned by the test, so the destruction can still be observed once this object
  // is gone.
  bool* destroyed = nullptr;
  ~ConsoleAndDialogs() override {
    if (destroyed) *destroyed = true;
  }
  const char* name() const override { return "console and dialogs"; }
  // Names two parts and leaves the others unset. The registry then answers for those with its
  // inert parts.
  Parts parts() override { return {.dialogs = this, .console = this}; }
  void console_write(std::string_view text, bool) override { written.append(text); }
  // Retry differs from the inert answer None, which shows who answered.
  Answer message_box(std::string_view, std::string_view, Buttons, BoxIcon, int32_t) override { return Answer::Retry; }
};

class Parts : public ::testing::Test {
 protected:
  // The installed backend is global state. Removing it here keeps it from serving the next test.
  void TearDown() override { install(nullptr); }
};

// Every part's inert answers: failure, nothing, and a wait that ends instead of blocking.
void expect_inert_parts() {
  Message m;
  EXPECT_FALSE(display().peek_message(m));
  // The inert wait delivers Quit, so a message loop running without a display ends by itself.
  display().wait_message(m);
  EXPECT_EQ(m.kind, MessageKind::Quit);
  EXPECT_FALSE(display().start_timer(1, 55));
  EXPECT_FALSE(display().create_main_window(480, 320));
  EXPECT_FALSE(display().main_window_exists());
  EXPECT_FALSE(widgets().create_widget({}));
  EXPECT_FALSE(wave_output().wave_open(22050, 2, 16));
  EXPECT_TRUE(wave_output().wave_block_done(0));  // a waiting mixer is never stuck
  EXPECT_FALSE(sequencer().music_open({}));
  EXPECT_FALSE(cd_audio().cd_open());
  // Starts with one byte so that the check for empty proves the failed read clears the buffer.
  std::vector<uint8_t> bytes{1};
  std::string error;
  EXPECT_FALSE(files().read_whole_file("/etc/passwd", bytes, error));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(host().own_executable_path(), "");
  EXPECT_EQ(host().version(), kNtVersionWord);
}

TEST_F(Parts, WithNoBackendEveryPartIsInert) {
  EXPECT_FALSE(installed());
  expect_inert_parts();
  // Filled beforehand for the same reason: a failed read must leave the line empty, not unchanged.
  std::string line = "stale";
  EXPECT_FALSE(console().console_open());
  EXPECT_FALSE(console().console_read_line(line, 10));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(console().console_write_failed());
  EXPECT_EQ(dialogs().message_box("c", "t", Buttons::Ok, BoxIcon::None), Answer::None);
}

TEST_F(Parts, APartialBackendServesItsPartsAndTheRestStayInert) {
  auto fake = std::make_unique<ConsoleAndDialogs>();
  // Taken before the move, because install() takes ownership. The pointer stays valid while this
  // backend is installed.
  ConsoleAndDialogs* f = fake.get();
  install(std::move(fake));
  EXPECT_EQ(installed_backend(), f);
  console().console_write("abc", false);
  current().console_write("def", false);  // the forwarding object reaches the same part
  EXPECT_EQ(f->written, "abcdef");
  EXPECT_EQ(dialogs().message_box("c", "t", Buttons::RetryCancel, BoxIcon::None), Answer::Retry);
  // The fake supplies none of the parts checked here, so the answers must equal those given with
  // no backend.
  expect_inert_parts();
}

TEST_F(Parts, InstallingReplacesAndDestroysThePreviousBackend) {
  bool destroyed = false;
  auto fake = std::make_unique<ConsoleAndDialogs>();
  // The flag is a local of the test and outlives the backend that writes to it.
  fake->destroyed = &destroyed;
  install(std::move(fake));
  install(std::make_unique<HeadlessPlatform>());
  // The old backend is destroyed during the second install(), not at teardown.
  EXPECT_TRUE(destroyed);
  EXPECT_STREQ(installed_backend()->name(), "headless");
  EXPECT_TRUE(display().create_main_window(480, 320));
  EXPECT_TRUE(display().main_window_exists());
  EXPECT_NE(host().own_executable_path(), "");
  // Installing null removes the backend, and the display falls back to its inert answers.
  install(nullptr);
  EXPECT_FALSE(installed());
  EXPECT_FALSE(display().main_window_exists());
}

}  // namespace
}  // namespace mokel::platform
