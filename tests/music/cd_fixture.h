// A CD drive for the tests: the headless drive on a temporary folder of track files, with
// what it is asked recorded.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_cd.h"

namespace mokel::test {

// A silent 8-bit mono WAV file of `seconds` at `rate` frames a second.
inline void write_track(const std::string& path, double seconds, int rate = 100) {
  const uint32_t n = uint32_t(seconds * rate + 0.5);
  auto le = [](std::ofstream& f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f.put(char(v >> (8 * i)));
  };
  std::ofstream f(path, std::ios::binary);
  f.write("RIFF", 4);
  le(f, 36 + n, 4);
  f.write("WAVEfmt ", 8);
  le(f, 16, 4);
  le(f, 1, 2);
  le(f, 1, 2);
  le(f, uint32_t(rate), 4);
  le(f, uint32_t(rate), 4);
  le(f, 1, 2);
  le(f, 8, 2);
  f.write("data", 4);
  le(f, n, 4);
  for (uint32_t i = 0; i < n; ++i) f.put(char(0x80));
}

// A temporary folder that is removed again.
struct TempFolder {
  std::string path;
  TempFolder() {
    char tmpl[] = "/tmp/mokel-cd.XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // Track files 01.wav, 02.wav ... of these lengths in seconds.
  void tracks(const std::vector<double>& seconds) const {
    for (size_t i = 0; i < seconds.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      write_track(path + "/" + (n.size() < 2 ? "0" : "") + n + ".wav", seconds[i]);
    }
  }
};

// The headless drive with its commands and opens recorded.
struct RecordingCd : platform::HeadlessCd {
  using HeadlessCd::HeadlessCd;
  std::vector<std::string> log;
  int opens = 0, mode_queries = 0;
  std::optional<uint32_t> tmsf_answer;  // replaces the drive's TMSF position

  static std::string word(uint32_t w) {
    return std::to_string(platform::tmsf_track(w)) + ":" + std::to_string(platform::tmsf_minutes(w)) + ":" +
           std::to_string(platform::tmsf_seconds(w)) + ":" + std::to_string(platform::tmsf_frames(w));
  }
  bool cd_open() override {
    opens++;
    return HeadlessCd::cd_open();
  }
  bool cd_mode(platform::CdMode& out) override {
    mode_queries++;
    return HeadlessCd::cd_mode(out);
  }
  bool cd_position_tmsf(uint32_t& out) override {
    if (!tmsf_answer) return HeadlessCd::cd_position_tmsf(out);
    out = *tmsf_answer;
    return true;
  }
  bool cd_play_ms(int32_t from) override {
    log.push_back("play " + std::to_string(from));
    return HeadlessCd::cd_play_ms(from);
  }
  bool cd_play_tmsf(uint32_t from) override {
    log.push_back("play " + word(from));
    return HeadlessCd::cd_play_tmsf(from);
  }
  bool cd_seek_ms(int32_t to) override {
    log.push_back("seek " + std::to_string(to));
    return HeadlessCd::cd_seek_ms(to);
  }
  bool cd_seek_tmsf(uint32_t to) override {
    log.push_back("seek " + word(to));
    return HeadlessCd::cd_seek_tmsf(to);
  }
  bool cd_resume() override {
    log.push_back("resume");
    return HeadlessCd::cd_resume();
  }
  bool cd_pause() override {
    log.push_back("pause");
    return HeadlessCd::cd_pause();
  }
  bool cd_stop() override {
    log.push_back("stop");
    return HeadlessCd::cd_stop();
  }
  bool cd_door(bool open) override {
    log.push_back(open ? "door open" : "door closed");
    return HeadlessCd::cd_door(open);
  }
  // The log so far as one line, emptied.
  std::string taken() {
    std::string s;
    for (const std::string& l : log) s += (s.empty() ? "" : ", ") + l;
    log.clear();
    return s;
  }
};

}  // namespace mokel::test
