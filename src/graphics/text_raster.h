// The text drawing command's rasteriser: lines of text rendered with FreeType into a 1-bit mask
// of the scene's size, which the command then paints in the pen colour.
//
// Fonts. The three named faces are stood in for by the metric-compatible Liberation 2 faces:
// "Arial" by Liberation Sans, "Times New Roman" by Liberation Serif, "Courier New" by
// Liberation Mono, each in its regular, bold, italic and bold italic file. The four stock fonts
// of the default case are the same faces at their fixed cell heights, with their natural
// widths: the ANSI variable font is Liberation Sans at 13 pixels, the system font Liberation
// Sans Bold at 16, the ANSI fixed font Liberation Mono at 10 and the system fixed font
// Liberation Mono Bold at 15. Font files are looked up in a fixed list of folders (Debian's
// /usr/share/fonts/truetype/liberation2 first), never through a font configuration, so that
// every machine with the same font package draws the same pixels.
//
// Sizes follow the platform font model: a font of height L has a cell (ascent + descent, from
// the face's Windows ascent and descent) of L pixels; a character width c scales the glyphs
// horizontally so that the face's average character width (the weighted average of the lower
// case letters and the space, the classic definition that the named faces carry) becomes c;
// a width of 0 keeps the face's own proportions. Advances are rounded to whole pixels per
// character, as the platform's text output does, and no kerning is applied.
//
// Rendering is deterministic: outlines are loaded unscaled and unhinted (FT_LOAD_NO_SCALE,
// which implies no hinting and no embedded bitmaps), scaled, rotated and placed here in double
// arithmetic, and filled by FreeType's monochrome rasteriser with high precision and smart
// dropout control set explicitly. So the pixels depend only on the font files and FreeType,
// not on a machine's hinting or font configuration.
//
// Limits: cells above kMaxCellHeight pixels and character widths above kMaxCharWidth are
// taken as those; every glyph is clipped to the mask, so any position is safe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/drawing.h"

namespace mokel::text {

inline constexpr int32_t kMaxCellHeight = 4096;
inline constexpr int32_t kMaxCharWidth = 16384;

enum class FontFamily : uint8_t { Sans, Serif, Mono };

// The text drawing command's parameters, positions already in pixels.
struct TextRequest {
  int32_t x = 0, y = 0;   // the lower-left corner of the first line, y from the bottom
  double angle = 0;       // radians, counter-clockwise
  double height = -0.5;   // line height in fields; negative values count by their size
  double width_factor = 1;
  bool bold = false, italic = false, underline = false, strike_out = false;
  bool serif = false, fixed = false;
};

// The font and the placement a request gives.
struct TextLayout {
  FontFamily family = FontFamily::Sans;
  bool bold = false, italic = false, underline = false, strike_out = false;
  bool stock = false;      // one of the four stock fonts of the default case
  int32_t cell_height = 0; // L: ascent + descent in pixels; 0 draws nothing
  int32_t char_width = 0;  // average character width; 0 keeps the face's proportions
  int32_t escapement = 0;  // tenths of a degree, counter-clockwise
  int64_t left = 0;        // line 0's reference point, the top-left corner of its cell: pixels
  int64_t top = 0;         //   from the left, and from the top of the scene
  int32_t line_step = 0;   // pixels from one line's top to the next line's, downwards
};

// The escapement of an angle in radians: tenths of a degree rounded to the nearest (ties to
// even), modulo 3600 (keeping the sign).
int32_t escapement_of(double angle);
// Chooses the font and places the first line in a scene of the given height.
TextLayout layout_text(const TextRequest& r, int32_t scene_height);

// The lines of a text: split at each CR LF pair, as many lines as the text's line count.
std::vector<std::string_view> split_lines(std::string_view text, int32_t line_count);

// One loaded font file.
struct FontFace;

// The FreeType library and the faces loaded from it (each file once). A missing or unreadable
// file is an error with a message naming it and the folders searched; nothing is rendered then.
class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The folders searched for font files, in order (replaces the default list; drops the
  // faces loaded so far).
  void set_search_dirs(std::vector<std::string> dirs);
  static std::vector<std::string> default_search_dirs();
  // The file name of a face: LiberationSans-Bold.ttf, ...
  static std::string file_name(FontFamily family, bool bold, bool italic);

  // ORs the lines into `mask` (line i's cell top at layout.top + i x line_step). The texts are
  // UTF-16 code units, one per character; a character the face lacks shows its missing-glyph
  // box. False, with error() set, when the face cannot be loaded.
  bool render(const TextLayout& layout, std::span<const std::u16string> lines, const draw::BitMask& mask);
  const std::string& error() const { return error_; }

 private:
  FontFace* face_for(FontFamily family, bool bold, bool italic);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

// The runtime's font library, made on first use.
FontLibrary& font_library();

}  // namespace mokel::text
