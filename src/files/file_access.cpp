/*
 * Serves reads from a cached window of one file and gathers writes in a buffer for another, with
 * both kept in the single state that files_state returns. Byte access first makes sure the file is
 * open, which also restarts the idle countdown, and then turns the file position into an index in
 * the window. An index outside it leads to refill on the read side and to flush_output on the
 * write side. close_files flushes before it closes, while reset_files throws pending bytes away.
 */
#include "files/file_access.h"

#include <algorithm>
#include <cstring>

#include "files/paths.h"
#include "memory/memory.h"

namespace mokel {
namespace {

platform::Files& fs() { return platform::files(); }

uint8_t* window_block() { return static_cast<uint8_t*>(allocate(kFileWindow)); }

// Opens `name` in `mode`; kNoFile, with the error flag set, when it cannot.
platform::FileHandle open_named(const Text& name, platform::OpenMode mode) {
  if (name.empty()) {
    set_file_error();
    return platform::kNoFile;
  }
  const std::string host = host_path(name.view());
  const platform::FileHandle h = host.empty() ? platform::kNoFile : fs().open_file(host, mode);
  if (h == platform::kNoFile) set_file_error();
  return h;
}

// Refills the cache around `at`: from 15 KiB before it (at least 0) up to kFileWindow bytes.
// Returns the bytes read; a failed read sets the error flag and leaves the cache empty.
int32_t refill(int32_t at) {
  InputFile& in = files_state().input;
  in.cache_len = 0;
  in.cache_start = std::max(0, at - kFileKeepBehind);
  const int64_t got = fs().read_file_at(in.handle, in.cache_start, in.cache, kFileWindow);
  if (got < 0) {
    set_file_error();
    return 0;
  }
  in.cache_len = static_cast<int32_t>(std::min<int64_t>(got, kFileWindow));
  return in.cache_len;
}

// The cache index of file offset `at`, or -1 when the cache does not hold it.
int32_t cache_index(const InputFile& in, int32_t at) {
  // The unsigned difference tests both ends at once, because an offset before the cache wraps to a
  // huge number. With cache_start 1000 and cache_len 500, offset 1200 gives 200, while 990 gives
  // 4294967286 and 1500 gives 500, both outside.
  const uint32_t d = uint32_t(at) - uint32_t(in.cache_start);
  return d < uint32_t(in.cache_len) ? static_cast<int32_t>(d) : -1;
}

// write_byte, telling whether the byte was taken.
bool put_byte(uint8_t b) {
  if (!open_output()) return false;
  OutputFile& out = files_state().output;
  const uint32_t d = uint32_t(out.pos) - uint32_t(out.buffer_start);
  // A byte may overwrite the run or extend it by one, but may not leave a gap. With buffer_start
  // 100 and pending 5, positions 100 to 104 overwrite, 105 appends, and 99 or 106 flushes the run
  // first.
  if (d > uint32_t(out.pending) || d >= uint32_t(kFileWindow)) {
    if (!flush_output()) return false;
    out.buffer[0] = b;  // flush_output started the buffer at the position
    out.pending = 1;
    out.pos = advanced(out.pos, 1);
    return true;
  }
  out.buffer[d] = b;
  out.pending = std::max(out.pending, static_cast<int32_t>(d) + 1);
  out.pos = advanced(out.pos, 1);
  return true;
}

}  // namespace

FilesState& files_state() {
  static FilesState state;
  return state;
}

void reset_files() {
  FilesState& s = files_state();
  if (s.input.handle != platform::kNoFile) fs().close_file(s.input.handle);
  if (s.output.handle != platform::kNoFile) fs().close_file(s.output.handle);
  release(s.input.cache);
  release(s.output.buffer);
  s = FilesState{};
  reset_paths();
}

bool open_input() {
  FilesState& s = files_state();
  s.file_idle = kFileIdleTicks;
  InputFile& in = s.input;
  if (in.handle != platform::kNoFile) return true;
  in.handle = open_named(in.name, platform::OpenMode::Read);
  if (in.handle == platform::kNoFile) return false;
  if (in.cache == nullptr) in.cache = window_block();
  // The file may have changed while it was closed, so bytes cached before then are not reused.
  in.cache_len = 0;
  return true;
}

bool open_output() {
  FilesState& s = files_state();
  OutputFile& out = s.output;
  // With nothing pending the run may begin anywhere, so it begins at the current position. With
  // bytes pending the start must stay, because flush_output calls this before writing them there.
  if (out.pending == 0) out.buffer_start = out.pos;
  s.file_idle = kFileIdleTicks;
  if (out.handle != platform::kNoFile) return true;
  out.handle = open_named(out.name, platform::OpenMode::Write);
  if (out.handle == platform::kNoFile) return false;
  if (out.buffer == nullptr) out.buffer = window_block();
  return true;
}

uint8_t read_byte() {
  const int32_t b = next_byte();
  return b < 0 ? 0 : static_cast<uint8_t>(b);
}

int32_t next_byte() {
  if (!open_input()) return kNoInput;
  InputFile& in = files_state().input;
  const int32_t at = in.pos;
  int32_t i = cache_index(in, at);
  if (i < 0) {
    refill(at);
    i = cache_index(in, at);
  }
  in.pos = advanced(at, 1);
  if (i >= 0) return in.cache[i];
  set_file_error();  // past the end of the file
  return kPastEnd;
}

int32_t read_block(uint8_t* out, int32_t n) {
  if (n <= 0) return 0;
  int32_t done = 0;
  if (open_input()) {
    InputFile& in = files_state().input;
    if (n < kFileWindow) {
      // The rounds are limited because refill can return bytes that do not reach the position: in
      // a 100-byte file at position 200 it reads all 100 from offset 0, and the index stays -1.
      // Three rounds are enough for the largest n when reads come back full, since a refill then
      // gives at least 46080 bytes from the position on.
      for (int round = 0; round < 4 && done < n; ++round) {
        const int32_t i = cache_index(in, in.pos);
        if (i >= 0) {
          const int32_t k = std::min(in.cache_len - i, n - done);
          std::memcpy(out + done, in.cache + i, size_t(k));
          done += k;
          in.pos = advanced(in.pos, k);
          if (done == n) break;
        }
        if (refill(in.pos) == 0) break;  // the end of the file
      }
    } else {
      const int64_t got = fs().read_file_at(in.handle, in.pos, out, n);
      if (got < 0) {
        set_file_error();
      } else {
        done = static_cast<int32_t>(std::min<int64_t>(got, n));
        in.pos = advanced(in.pos, n);
      }
    }
  }
  std::memset(out + done, 0, size_t(n - done));
  return done;
}

bool peek_input(int32_t max_bytes, std::vector<uint8_t>& out) {
  out.clear();
  if (!open_input()) return false;
  const InputFile& in = files_state().input;
  const int64_t size = fs().file_size(in.handle);
  if (size < 0) {
    set_file_error();
    return false;
  }
  const int64_t n = std::clamp<int64_t>(size - in.pos, 0, std::max(0, max_bytes));
  out.resize(size_t(n));
  const int64_t got = n == 0 ? 0 : fs().read_file_at(in.handle, in.pos, out.data(), n);
  if (got < 0) {
    out.clear();
    set_file_error();
    return false;
  }
  out.resize(size_t(got));
  return true;
}

void write_byte(uint8_t b) { put_byte(b); }

void write_block(const uint8_t* data, int32_t n) {
  OutputFile& out = files_state().output;
  for (int32_t i = 0; i < n;) {
    // put_byte opens the file and flushes when needed, so the copy below only fills the room left.
    // From an empty run at position 0, 100000 bytes go as 1 + 61439, a flush, then 1 + 38559. A
    // refused byte is skipped and the next one tried.
    if (!put_byte(data[i++])) continue;
    // The byte just taken lies in the buffer; the bytes after it go straight behind it, as far
    // as the buffer reaches.
    const int32_t d = out.pos - out.buffer_start;
    const int32_t k = std::min({kFileWindow - d, n - i, INT32_MAX - out.pos});
    if (k <= 0) continue;
    std::memcpy(out.buffer + d, data + i, size_t(k));
    out.pending = std::max(out.pending, d + k);
    out.pos += k;
    i += k;
  }
}

bool flush_output() {
  FilesState& s = files_state();
  OutputFile& out = s.output;
  bool ok = true;
  if (out.pending > 0) {
    // A short write counts as a failure. The run is dropped either way, so a failed flush is not
    // repeated with the same bytes.
    ok = open_output() && fs().write_file_at(out.handle, out.buffer_start, out.buffer, out.pending) == out.pending;
    if (!ok) set_file_error();
    // What the input cache holds of the file may just have changed.
    s.input.cache_len = 0;
  }
  out.pending = 0;
  out.buffer_start = out.pos;
  return ok;
}

void close_files() {
  FilesState& s = files_state();
  if (s.input.handle != platform::kNoFile) {
    if (!fs().close_file(s.input.handle)) set_file_error();
    s.input.handle = platform::kNoFile;
    s.input.cache_len = 0;
  }
  if (s.output.handle != platform::kNoFile) {
    // The handle must still be set here, or the flush would open the file again.
    flush_output();
    if (!fs().close_file(s.output.handle)) set_file_error();
    s.output.handle = platform::kNoFile;
  }
}

void file_tick() {
  FilesState& s = files_state();
  // Zero means the countdown is stopped. If close_files has pending bytes to write, open_output
  // restarts the countdown, and without further use a second close ten ticks later finds nothing
  // open.
  if (s.file_idle > 0 && --s.file_idle == 0) close_files();
}

}  // namespace mokel
