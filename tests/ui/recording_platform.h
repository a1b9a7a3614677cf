// A platform of three parts that records what the runtime asks of its console, main window
// texts and message boxes, and feeds console input from a list of lines. Every other part is
// the inert one.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/null_parts.h"

namespace mokel {

struct Recorder : platform::Backend, platform::NullDisplay, platform::Console, platform::Dialogs {
  struct Write {
    std::string text;
    bool to_error;
  };
  std::vector<Write> writes;
  std::deque<std::string> input;  // lines as the terminal delivers them
  std::vector<int32_t> read_limits;
  std::vector<bool> shown;        // show_main_window calls
  std::vector<std::string> captions, statuses;
  int opens = 0;
  struct Box {
    std::string caption, text;
    platform::Buttons buttons;
    BoxIcon icon;
    int32_t default_button;
  };
  std::vector<Box> boxes;
  platform::Answer answer = platform::Answer::No;

  const char* name() const override { return "recorder"; }
  platform::Parts parts() override { return {.display = this, .dialogs = this, .console = this}; }

  void console_write(std::string_view text, bool to_error) override { writes.push_back({std::string(text), to_error}); }
  bool console_read_line(std::string& line, int32_t max_bytes) override {
    read_limits.push_back(max_bytes);
    if (input.empty()) {
      line.clear();
      return false;
    }
    line = input.front();
    input.pop_front();
    return true;
  }
  bool console_open() override {
    ++opens;
    return true;
  }
  void console_close() override {}
  std::string console_write_error() override { return {}; }
  std::vector<std::string> titles;
  void console_title(std::string_view title) override { titles.emplace_back(title); }

  void show_main_window(bool visible) override { shown.push_back(visible); }
  void set_caption(std::string_view text) override { captions.emplace_back(text); }
  void set_status_text(std::string_view text) override { statuses.emplace_back(text); }

  platform::Answer message_box(std::string_view caption, std::string_view text, platform::Buttons buttons,
                               BoxIcon icon, int32_t default_button) override {
    boxes.push_back({std::string(caption), std::string(text), buttons, icon, default_button});
    return answer;
  }
  std::vector<platform::InputDialogTexts> dialogs;
  std::vector<std::string> dialog_start_texts;
  bool dialog_ok = true;          // the input dialog's OK (else Storno) ...
  std::string dialog_typed;       // ... after the user typed this
  bool input_dialog(const platform::InputDialogTexts& texts, std::string& text) override {
    dialogs.push_back(texts);
    dialog_start_texts.push_back(text);
    text = dialog_typed;  // what is in the field when a button is pressed
    return dialog_ok;
  }
};

}  // namespace mokel
