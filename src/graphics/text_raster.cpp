#include "graphics/text_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <type_traits>

namespace mokel::text {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A double truncated toward zero into 64 bits; NaN gives 0, values beyond the range its ends.
int64_t trunc64(double v) {
  constexpr double kFar = 9.0e18;
  if (!(v == v)) return 0;
  if (v >= kFar) return static_cast<int64_t>(kFar);
  if (v <= -kFar) return static_cast<int64_t>(-kFar);
  return static_cast<int64_t>(v);
}

// One stock font of the default case.
struct StockFont {
  FontFamily family;
  bool bold;
  int32_t cell;    // its fixed cell and line height
  int32_t offset;  // how much lower than a 16-pixel cell its first line is drawn
};
constexpr StockFont kSystemFixed{FontFamily::Mono, true, 15, 1};
constexpr StockFont kAnsiFixed{FontFamily::Mono, false, 10, 6};
constexpr StockFont kSystem{FontFamily::Sans, true, 16, 0};
constexpr StockFont kAnsiVariable{FontFamily::Sans, false, 13, 3};

// The classic average character width weights (lower case letters a .. z, then the space),
// per thousand characters of text.
constexpr int kAverageWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                                     56, 17, 4,  49, 56, 71,  31, 10, 18, 3,  18, 2, 166};

using Contour = std::remove_pointer_t<decltype(FT_Outline::contours)>;
using PointCount = decltype(FT_Outline::n_points);

}  // namespace

struct FontFace {
  FT_Face face = nullptr;
  int32_t units_per_em = 2048;
  int32_t ascent = 0, descent = 0;      // the Windows ascent and descent, font units
  double average_width = 0;             // font units
  int32_t underline_top = 0, underline_size = 0;
  int32_t strike_top = 0, strike_size = 0;
  double extent = 0;                    // how far any glyph reaches from its origin, font units
};

struct FontLibrary::Impl {
  FT_Library library = nullptr;
  std::vector<std::string> dirs = FontLibrary::default_search_dirs();
  std::map<std::string, std::unique_ptr<FontFace>> faces;
  std::vector<FT_Vector> points;  // a transformed outline
  std::vector<uint8_t> band;      // a glyph's own bitmap before it is ORed into the mask

  ~Impl() {
    drop_faces();
    if (library) FT_Done_FreeType(library);
  }
  void drop_faces() {
    for (auto& [name, f] : faces)
      if (f->face) FT_Done_Face(f->face);
    faces.clear();
  }
};

namespace {

void measure(FontFace& f) {
  FT_Face face = f.face;
  f.units_per_em = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    f.ascent = os2->usWinAscent, f.descent = os2->usWinDescent;
    f.strike_top = os2->yStrikeoutPosition, f.strike_size = os2->yStrikeoutSize;
  } else {
    f.ascent = face->ascender, f.descent = -face->descender;
    if (f.ascent + f.descent <= 0) f.ascent = f.units_per_em, f.descent = 0;
    f.strike_top = f.ascent / 3, f.strike_size = f.units_per_em / 20;
  }
  if (post) f.underline_top = post->underlinePosition, f.underline_size = post->underlineThickness;
  else f.underline_top = face->underline_position, f.underline_size = face->underline_thickness;
  double sum = 0;
  for (int i = 0; i < 27; i++) {
    const FT_ULong ch = i < 26 ? 'a' + i : ' ';
    FT_Fixed adv = 0;
    FT_Get_Advance(face, FT_Get_Char_Index(face, ch), FT_LOAD_NO_SCALE, &adv);
    sum += static_cast<double>(adv) * kAverageWeights[i];
  }
  f.average_width = sum / 1000;
  if (f.average_width <= 0) f.average_width = f.units_per_em / 2.0;
  const FT_BBox& b = face->bbox;
  f.extent = static_cast<double>(std::max({std::labs(b.xMin), std::labs(b.xMax), std::labs(b.yMin),
                                           std::labs(b.yMax), long{f.units_per_em}})) * 1.5;
}

// The geometry of one line of text in the mask: the text frame's axes and origin.
struct Frame {
  double ox, oy;    // the baseline origin, mask pixels (y up)
  double cx, sy;    // cos and sin of the escapement
  double sx;        // horizontal scale of the glyphs
  double scale;     // pixels per font unit
  // A point of the text frame (font units along and across the baseline) in 26.6 mask pixels.
  FT_Vector at(double pen, double u, double v) const {
    const double a = pen + u * sx * scale, b = v * scale;
    return {static_cast<FT_Pos>(std::llround((ox + cx * a - sy * b) * 64)),
            static_cast<FT_Pos>(std::llround((oy + sy * a + cx * b) * 64))};
  }
};

// Fills an outline (points in 26.6 mask pixels) into the mask: rendered into a bitmap of its
// own box (with a pixel of margin) clipped to the mask, then ORed in.
void fill_outline(FT_Library lib, std::vector<uint8_t>& band, FT_Outline& outline, const draw::BitMask& mask) {
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  const int64_t x_lo = std::max<int64_t>((box.xMin >> 6) - 1, 0);
  const int64_t y_lo = std::max<int64_t>((box.yMin >> 6) - 1, 0);
  const int64_t x_hi = std::min<int64_t>(((box.xMax + 63) >> 6) + 1, mask.width);
  const int64_t y_hi = std::min<int64_t>(((box.yMax + 63) >> 6) + 1, mask.height);
  if (x_lo >= x_hi || y_lo >= y_hi) return;
  const int32_t w = static_cast<int32_t>(x_hi - x_lo), h = static_cast<int32_t>(y_hi - y_lo);
  const int32_t pitch = (w + 7) / 8;
  band.assign(static_cast<size_t>(pitch) * h, 0);
  FT_Outline_Translate(&outline, static_cast<FT_Pos>(-x_lo * 64), static_cast<FT_Pos>(-y_lo * 64));
  FT_Bitmap bm;
  FT_Bitmap_Init(&bm);
  bm.rows = static_cast<unsigned>(h);
  bm.width = static_cast<unsigned>(w);
  bm.pitch = -pitch;  // the first row in memory is the bottom one, as in the mask
  bm.buffer = band.data();
  bm.pixel_mode = FT_PIXEL_MODE_MONO;
  bm.num_grays = 2;
  if (FT_Outline_Get_Bitmap(lib, &outline, &bm) != 0) return;
  for (int32_t r = 0; r < h; r++) {
    const uint8_t* src = band.data() + static_cast<size_t>(r) * pitch;
    uint8_t* dst = mask.bits + (y_lo + r) * mask.stride;
    for (int32_t c = 0; c < w; c++) {
      if (!((src[c >> 3] >> (7 - (c & 7))) & 1)) continue;
      const int64_t x = x_lo + c;
      dst[x >> 3] = static_cast<uint8_t>(dst[x >> 3] | (0x80 >> (x & 7)));
    }
  }
}

constexpr int kOutlineFlags = FT_OUTLINE_HIGH_PRECISION | FT_OUTLINE_SMART_DROPOUTS;

// A rectangle of the text frame: pen positions p0 .. p1 (pixels along the baseline) and rows
// y0 .. y1 (pixels above the baseline).
void fill_band(FT_Library lib, std::vector<uint8_t>& band, const Frame& f, double p0, double p1, double y0,
               double y1, const draw::BitMask& mask) {
  // Only the part of the band along the baseline that can reach the mask is filled, so that
  // the outline handed to the rasteriser stays within the mask's neighbourhood.
  double lo = 0, hi = 0;
  for (int c = 0; c < 4; c++) {
    const double qx = (c & 1 ? mask.width : 0) - f.ox, qy = (c & 2 ? mask.height : 0) - f.oy;
    const double along = qx * f.cx + qy * f.sy;
    lo = c == 0 ? along : std::min(lo, along), hi = c == 0 ? along : std::max(hi, along);
  }
  p0 = std::max(p0, lo - 2), p1 = std::min(p1, hi + 2);
  if (p1 <= p0 || y1 <= y0) return;
  Frame px = f;  // in pixels, not font units
  px.scale = 1, px.sx = 1;
  FT_Vector pts[4] = {px.at(p0, 0, y0), px.at(p0, 0, y1), px.at(p1, 0, y1), px.at(p1, 0, y0)};
  char tags[4] = {FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON};
  Contour ends[1] = {3};
  FT_Outline o{};
  o.n_contours = 1;
  o.n_points = 4;
  o.points = pts;
  o.tags = tags;
  o.contours = ends;
  o.flags = kOutlineFlags;
  fill_outline(lib, band, o, mask);
}

}  // namespace

// ---- Layout --------------------------------------------------------------------------------

int32_t escapement_of(double angle) {
  const double tenths = std::nearbyint(angle / kPi * 1800);
  const int32_t e = (tenths >= -2147483648.0 && tenths <= 2147483647.0) ? static_cast<int32_t>(tenths)
                                                                          : INT32_MIN;
  return e % 3600;
}

TextLayout layout_text(const TextRequest& r, int32_t scene_height) {
  TextLayout t;
  const double lf = std::fabs(r.height * 32);
  const int32_t L = static_cast<int32_t>(std::min<int64_t>(trunc64(lf), kMaxCellHeight));
  const double wf = std::fabs(r.width_factor);
  const int32_t e = escapement_of(r.angle);
  const int64_t dx = trunc64(L * std::sin(r.angle)), dy = trunc64(L * std::cos(r.angle));
  t.left = int64_t{r.x} - dx;
  t.top = int64_t{scene_height} - r.y - dy;
  t.underline = r.underline, t.strike_out = r.strike_out;
  t.stock = r.height == -0.5 && e == 0 && wf == 1 && !r.italic && !r.underline && !r.strike_out && !r.serif;
  if (t.stock) {
    const StockFont& s = r.fixed ? (r.bold ? kSystemFixed : kAnsiFixed) : (r.bold ? kSystem : kAnsiVariable);
    t.family = s.family, t.bold = s.bold;
    t.cell_height = t.line_step = s.cell;
    t.top += s.offset;
    return t;
  }
  double ratio = r.fixed ? (r.italic ? 0.522 : 0.58) : (r.serif ? 0.37 : 0.4);
  if (r.bold) ratio *= r.fixed ? 0.9 : 1.06;
  t.family = r.fixed ? FontFamily::Mono : (r.serif ? FontFamily::Serif : FontFamily::Sans);
  t.bold = r.bold, t.italic = r.italic;
  t.cell_height = t.line_step = L;
  t.char_width = static_cast<int32_t>(std::min<int64_t>(trunc64(ratio * wf * L + 0.4), kMaxCharWidth));
  t.escapement = e;
  return t;
}

std::vector<std::string_view> split_lines(std::string_view text, int32_t line_count) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (static_cast<int32_t>(lines.size()) < line_count) {
    size_t end = start;
    while (end + 1 < text.size() && !(text[end] == '\r' && text[end + 1] == '\n')) end++;
    if (end + 1 >= text.size()) end = text.size();
    lines.push_back(text.substr(std::min(start, text.size()), end - std::min(start, text.size())));
    start = end + 2;
  }
  return lines;
}

// ---- The library ---------------------------------------------------------------------------

FontLibrary::FontLibrary() : impl_(std::make_unique<Impl>()) {}
FontLibrary::~FontLibrary() = default;

std::vector<std::string> FontLibrary::default_search_dirs() {
  return {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
          "/usr/share/fonts/liberation2", "/usr/share/fonts/liberation"};
}

void FontLibrary::set_search_dirs(std::vector<std::string> dirs) {
  impl_->drop_faces();
  impl_->dirs = std::move(dirs);
}

std::string FontLibrary::file_name(FontFamily family, bool bold, bool italic) {
  const char* base = family == FontFamily::Mono ? "LiberationMono" : (family == FontFamily::Serif ? "LiberationSerif" : "LiberationSans");
  const char* style = bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular");
  return std::string(base) + "-" + style + ".ttf";
}

FontFace* FontLibrary::face_for(FontFamily family, bool bold, bool italic) {
  Impl& m = *impl_;
  const std::string name = file_name(family, bold, italic);
  if (auto it = m.faces.find(name); it != m.faces.end()) return it->second.get();
  if (!m.library && FT_Init_FreeType(&m.library) != 0) {
    m.library = nullptr;
    error_ = "the font library FreeType could not be started";
    return nullptr;
  }
  std::string searched;
  for (const std::string& dir : m.dirs) {
    const std::string path = dir + "/" + name;
    searched += (searched.empty() ? "" : ", ") + dir;
    if (!std::ifstream(path).good()) continue;
    FT_Face face = nullptr;
    if (FT_New_Face(m.library, path.c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face)) {
      if (face) FT_Done_Face(face);
      error_ = "the font file " + path + " could not be read";
      return nullptr;
    }
    auto f = std::make_unique<FontFace>();
    f->face = face;
    measure(*f);
    return (m.faces[name] = std::move(f)).get();
  }
  error_ = "the font file " + name + " was not found (searched " + (searched.empty() ? "no folder" : searched) +
           "; Debian's package fonts-liberation2 installs it)";
  return nullptr;
}

bool FontLibrary::render(const TextLayout& layout, std::span<const std::u16string> lines, const draw::BitMask& mask) {
  if (layout.cell_height <= 0 || mask.width <= 0 || mask.height <= 0) return true;
  FontFace* ff = face_for(layout.family, layout.bold, layout.italic);
  if (ff == nullptr) return false;
  Impl& m = *impl_;
  FT_Face face = ff->face;
  const double scale = static_cast<double>(layout.cell_height) / (ff->ascent + ff->descent);
  const double sx = layout.char_width > 0 ? layout.char_width / (ff->average_width * scale) : 1.0;
  const double theta = layout.escapement / 10.0 * kPi / 180.0;
  const double ascent_px = std::round(ff->ascent * scale);
  const double reach = ff->extent * scale * std::max(sx, 1.0) + 2;
  Frame f{0, 0, std::cos(theta), std::sin(theta), sx, scale};

  for (size_t i = 0; i < lines.size(); i++) {
    // The cell's top-left corner in mask pixels (y up), then down to the baseline.
    const double top_y = static_cast<double>(mask.height) - static_cast<double>(layout.top) -
                         static_cast<double>(i) * layout.line_step;
    f.ox = static_cast<double>(layout.left) + f.sy * ascent_px;
    f.oy = top_y - f.cx * ascent_px;
    double pen = 0;
    for (const char16_t ch : lines[i]) {
      const FT_UInt gid = FT_Get_Char_Index(face, ch);
      FT_Fixed adv = 0;
      FT_Get_Advance(face, gid, FT_LOAD_NO_SCALE, &adv);
      const double gx = f.ox + f.cx * pen, gy = f.oy + f.sy * pen;
      const bool near = gx > -reach && gy > -reach && gx < mask.width + reach && gy < mask.height + reach;
      if (near && FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE) == 0 &&
          face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
        const FT_Outline& src = face->glyph->outline;
        m.points.resize(static_cast<size_t>(src.n_points));
        for (PointCount p = 0; p < src.n_points; p++)
          m.points[p] = f.at(pen, static_cast<double>(src.points[p].x), static_cast<double>(src.points[p].y));
        FT_Outline o = src;
        o.points = m.points.data();
        o.flags = (src.flags & (FT_OUTLINE_REVERSE_FILL | FT_OUTLINE_EVEN_ODD_FILL)) | kOutlineFlags;
        fill_outline(m.library, m.band, o, mask);
      }
      pen += std::round(static_cast<double>(adv) * scale * sx);
    }
    if (layout.underline) {
      const double t = std::max(1.0, std::round(ff->underline_size * scale)), y = std::round(ff->underline_top * scale);
      fill_band(m.library, m.band, f, 0, pen, y - t, y, mask);
    }
    if (layout.strike_out) {
      const double t = std::max(1.0, std::round(ff->strike_size * scale)), y = std::round(ff->strike_top * scale);
      fill_band(m.library, m.band, f, 0, pen, y - t, y, mask);
    }
  }
  return true;
}

FontLibrary& font_library() {
  static FontLibrary lib;
  return lib;
}

}  // namespace mokel::text
