// The engine tests' fixture: every case starts from empty buffers, an empty ExecArray and
// fresh registers, and has a few probe rows that let a program report what happened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tree_program.h"

namespace mokel::test {

// Probe func codes (no real element has these).
inline constexpr int32_t kTrace = 9001;     // command, number operand: appended to traced()
inline constexpr int32_t kSnapshot = 9002;  // command: the buffer counts, appended to snapshots()
inline constexpr int32_t kTick = 9003;      // number: counts its evaluations, returns the count
inline constexpr int32_t kQuit = 9004;      // command: sets the quit bit
inline constexpr int32_t kTraceText = 9005; // command, text operand: appended to traced_texts()

Node trace(Node value);
Node trace_text(Node value);
Node snapshot();
Node tick();
Node quit();

// Element counts of every value buffer and of the ListTable.
struct Counts {
  int32_t real, text, logic, icon, map, picture, sprite, sound, music, lists;
  bool operator==(const Counts&) const = default;
};
Counts buffer_counts();
void PrintTo(const Counts& c, std::ostream* os);

std::vector<double>& traced();
std::vector<std::string>& traced_texts();
std::vector<Counts>& snapshots();
int32_t& ticks();

// Puts every subsystem back to its state before start-up (the subsystem table's resets)
// and clears what the probes recorded.
void reset_engine_state();

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TreeProgram p;
};

}  // namespace mokel::test
