// A program image decoded into plain records: what the tools (assembler, disassembler, tests)
// build and read. The runtime's loader reads the image bytes directly through image_reader.h;
// this form is for writing images and for printing them back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image_format.h"

namespace mokel {

struct IconRecord {  // a 32x32 icon
  std::vector<uint8_t> packed;  // compressed pixels
  bool operator==(const IconRecord&) const = default;
};
struct MapCell {
  int32_t icon = -1;    // index into the icons, -1 or out of range: the empty icon
  uint32_t param = 0;   // the cell parameter word
  bool operator==(const MapCell&) const = default;
};
struct MapRecord {
  int32_t width = 1, height = 1;
  std::vector<MapCell> cells;  // width x height, cell (x, y) at x + y * width
  bool operator==(const MapRecord&) const = default;
};
struct PictureRecord {  // a picture of any size ("background")
  int32_t width = 1, height = 1;
  std::vector<uint8_t> packed;
  bool operator==(const PictureRecord&) const = default;
};
struct SpriteRecord {
  int32_t phases = 1, directions = 1, rest_phases = 1;
  int16_t width = 32, height = 32;
  int32_t delay = 55, level = 1000;
  double steps = 8.0;
  std::vector<std::vector<uint8_t>> pictures;  // phases x directions, p + d * phases, compressed
  bool operator==(const SpriteRecord&) const;  // steps compared bit for bit
};
struct SoundRecord {
  int32_t rate = 22050;
  int16_t format = 1;  // 1 = PCM
  uint8_t channels = 1, bits = 8;
  std::vector<uint8_t> data;
  bool operator==(const SoundRecord&) const = default;
};
struct MusicRecord {
  std::vector<uint8_t> data;  // a MIDI (or RMID) file
  bool operator==(const MusicRecord&) const = default;
};
struct RawSection {  // CLASS and STRUC: never read by the runtime, kept byte for byte
  int32_t count = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const RawSection&) const = default;
};

struct ProgramImage {
  std::vector<std::string> imports;  // code page 1250 names of built-in elements
  RawSection class_section, struc_section;
  std::vector<ItemRecord> global, local, program;
  std::vector<double> reals;
  std::vector<std::u16string> texts;
  std::vector<uint8_t> bools;  // 0 = false, other = true (kept as stored)
  std::vector<IconRecord> icons;
  std::vector<MapRecord> maps;
  std::vector<PictureRecord> pictures;
  std::vector<SpriteRecord> sprites;
  std::vector<SoundRecord> sounds;
  std::vector<MusicRecord> music;
  std::vector<uint32_t> palette;  // words of blue, green, red, 0 (low byte blue)
  bool operator==(const ProgramImage&) const;  // numbers compared bit for bit
};

// Serialises the image: header, directory and the sections back to back. The record layout
// is always self-consistent: a map gets exactly grid_count(width, height) cells and a sprite
// grid_count(phases, directions) pictures (missing ones written empty, extra ones dropped), an
// import name is cut to 255 bytes. Sections are assumed to stay below 2 GiB in all.
std::vector<uint8_t> write_image(const ProgramImage& image);

// Decodes image bytes for the tools. Never reads outside `bytes`; on a damaged image it
// returns false with a readable message in `error`, one line per problem found (and `out`
// holds what could be read). Bytes after the last section are allowed: an image taken from an
// executable section may carry padding.
bool decode_image(std::span<const uint8_t> bytes, ProgramImage& out, std::string& error);

}  // namespace mokel
