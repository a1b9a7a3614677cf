// Music: a complete Standard MIDI File or RIFF RMID file as bytes. One pointer to a shared,
// reference-counted MusicData record with copy-on-write, like Sound. The empty music is a static
// record of no bytes whose count starts at 1 on behalf of nobody; music of the program image
// points into the image and carries kImageRefBias.
//
// Checks, reported as "BufMus": 20 release of a record whose count is 0 or less,
// 22 a negative length (taken as 0).
#pragma once

#include <cstdint>

#include "values/handle_buf.h"
#include "values/ref_handle.h"

namespace mokel {

struct MusicData {
  int32_t ref_count;
  int32_t size;       // bytes
  uint32_t reserved;  // 0 when created, copied along, never interpreted
  uint8_t* data;      // size bytes; null when size is 0
};

struct MusicRefTraits {
  using Record = MusicData;
  static constexpr const char* kModule = "BufMus";
  static constexpr int kBadRelease = 20;
  static MusicData* empty_record();
  static void free_payload(MusicData* d) { mokel::release(d->data); }
};
extern template class RefHandle<MusicRefTraits>;

class Music {
 public:
  // The empty music. Copies share the record; a move leaves the source empty.
  Music() noexcept = default;

  // Music whose `size` bytes stay in the program image at `data`.
  static Music from_image(const uint8_t* data, int32_t size);

  void make_empty() { d_.make_empty(); }
  // New private music of `length` bytes (undefined contents).
  void new_music(int32_t length);
  // Before any change: a record and data held by this handle alone.
  void make_unique();

  const MusicData* record() const { return d_.get(); }
  bool same_record(const Music& other) const { return d_.get() == other.d_.get(); }
  bool is_empty() const { return d_.is_empty(); }
  int32_t size() const { return d_->size; }
  const uint8_t* data() const { return d_->data; }
  // The bytes for writing (after make_unique).
  uint8_t* writable_data();

 private:
  explicit Music(MusicData* d) noexcept : d_(d) {}

  RefHandle<MusicRefTraits> d_;
};

struct MusicBufTraits {
  static constexpr const char* kModule = "BufMus";
  static const Music& copy_of(const Music& v) { return v; }
};
using MusicBuf = HandleBuf<Music, MusicBufTraits>;

}  // namespace mokel
