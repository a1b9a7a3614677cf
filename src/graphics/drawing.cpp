#include "graphics/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mokel::draw {
namespace {

__extension__ typedef __int128 Wide;  // products of two int32 differences

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The largest k >= 0 with k² <= q (q >= 0).
int64_t isqrt(int64_t q) {
  int64_t k = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
  while (k > 0 && k * k > q) k--;
  while ((k + 1) * (k + 1) <= q) k++;
  return k;
}

// Division rounding down (the divisor positive).
Wide floor_div(Wide a, Wide b) {
  const Wide q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// A double turned into a 64-bit pixel coordinate far enough out to stand for any beyond it.
int64_t pixel_of(double v) {
  constexpr double kFar = 1e15;
  if (!(v > -kFar)) return static_cast<int64_t>(-kFar);
  if (v > kFar) return static_cast<int64_t>(kFar);
  return std::llround(v);
}

// Fills columns xa .. xb of rows ya .. yb (inclusive, any values) inside the view.
void fill_box(const PixelView& v, int64_t xa, int64_t ya, int64_t xb, int64_t yb, uint8_t colour) {
  xa = std::max<int64_t>(xa, 0), xb = std::min<int64_t>(xb, v.width - 1);
  ya = std::max<int64_t>(ya, 0), yb = std::min<int64_t>(yb, v.height - 1);
  if (xa > xb || ya > yb) return;
  for (int64_t y = ya; y <= yb; y++)
    std::memset(v.row(static_cast<int32_t>(y)) + xa, colour, static_cast<size_t>(xb - xa + 1));
}

void plot(const PixelView& v, int64_t x, int64_t y, uint8_t colour) {
  if (v.contains(x, y)) v.row(static_cast<int32_t>(y))[x] = colour;
}

int32_t limit_width(int32_t w) { return std::min(w, kMaxPenWidth); }

bool cut_form(int32_t w, DotRule rule) { return w % 2 == 0 && (rule == DotRule::Bounding || w >= 10); }

// The first j in lo .. hi + 1 for which pred holds, pred being false then true over the range.
template <class Pred>
int64_t first_true(int64_t lo, int64_t hi, Pred pred) {
  int64_t a = lo, b = hi + 1;
  while (a < b) {
    const int64_t mid = a + (b - a) / 2;
    if (pred(mid)) b = mid;
    else a = mid + 1;
  }
  return a;
}

}  // namespace

// ---- Touched -------------------------------------------------------------------------------

void Touched::add(const PixelView& v, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  if (ax > bx) std::swap(ax, bx);
  if (ay > by) std::swap(ay, by);
  const auto cx = [&](int64_t x) { return static_cast<int32_t>(clamp64(x, -1, v.width)); };
  const auto cy = [&](int64_t y) { return static_cast<int32_t>(clamp64(y, -1, v.height)); };
  Touched t;
  t.any = true;
  t.x1 = cx(ax), t.x2 = cx(bx), t.y1 = cy(ay), t.y2 = cy(by);
  add(t);
}

void Touched::add(const Touched& t) {
  all = all || t.all;
  if (!t.any) return;
  if (!any) {
    const bool keep_all = all;
    *this = t;
    all = keep_all;
    return;
  }
  x1 = std::min(x1, t.x1), y1 = std::min(y1, t.y1);
  x2 = std::max(x2, t.x2), y2 = std::max(y2, t.y2);
}

// ---- Brush dots ----------------------------------------------------------------------------

DotRows dot_rows(int32_t w, DotRule rule) {
  const int32_t r = w / 2;
  if (w % 2 == 1) return {-r, r};
  if (cut_form(w, rule)) return {1 - r, r};
  // Centred on the corner: rows whose (2dy - 1)² leaves room for a column with (2dx - 1)² = 1.
  int64_t s = isqrt(int64_t{w} * w - 1);
  if (s % 2 == 0) s--;
  return {static_cast<int32_t>((1 - s) / 2), static_cast<int32_t>((s + 1) / 2)};
}

bool dot_span(int32_t w, DotRule rule, int32_t dy, int32_t& dx_lo, int32_t& dx_hi) {
  const int64_t w2 = int64_t{w} * w;
  if (w % 2 == 1 || cut_form(w, rule)) {
    const int64_t q = w2 - 4 * int64_t{dy} * dy;
    if (q < 0) return false;
    const int64_t k = isqrt(q / 4);
    dx_lo = static_cast<int32_t>(-k);
    dx_hi = static_cast<int32_t>(k);
    if (w % 2 == 0) dx_lo = std::max(dx_lo, 1 - w / 2);
    return dx_lo <= dx_hi;
  }
  const int64_t u = 2 * int64_t{dy} - 1;
  const int64_t q = w2 - u * u;
  if (q < 1) return false;
  int64_t s = isqrt(q);
  if (s % 2 == 0) s--;
  dx_lo = static_cast<int32_t>((1 - s) / 2);
  dx_hi = static_cast<int32_t>((s + 1) / 2);
  return true;
}

namespace {

// Calls f(y, x_lo, x_hi) for every row of a dot inside the view, its columns clipped.
template <class F>
void each_dot_row(const PixelView& v, int64_t a, int64_t b, int32_t w, DotRule rule, F f) {
  const DotRows rows = dot_rows(w, rule);
  const int64_t dy_lo = std::max<int64_t>(rows.dy_lo, -b), dy_hi = std::min<int64_t>(rows.dy_hi, v.height - 1 - b);
  for (int64_t dy = dy_lo; dy <= dy_hi; dy++) {
    int32_t lo = 0, hi = 0;
    if (!dot_span(w, rule, static_cast<int32_t>(dy), lo, hi)) continue;
    const int64_t xa = std::max<int64_t>(a + lo, 0), xb = std::min<int64_t>(a + hi, v.width - 1);
    if (xa <= xb) f(static_cast<int32_t>(b + dy), static_cast<int32_t>(xa), static_cast<int32_t>(xb));
  }
}

}  // namespace

Touched brush_dot(const PixelView& v, int64_t a, int64_t b, int32_t w, uint8_t colour) {
  Touched t;
  if (w <= 0) return t;
  w = limit_width(w);
  each_dot_row(v, a, b, w, DotRule::Brush, [&](int32_t y, int32_t xa, int32_t xb) {
    std::memset(v.row(y) + xa, colour, static_cast<size_t>(xb - xa + 1));
    t.add(v, xa, y, xb, y);
  });
  return t;
}

// ---- Lines ---------------------------------------------------------------------------------

namespace {

// One strip of a line in major/minor coordinates: the pixels at major M1 + t for t from
// `first` to `last`, at minor m0 + (dm t / dM rounded half up). Every strip follows the
// segment's own pixels, only moved across it, so neighbouring strips leave no gap.
struct Strip {
  int64_t M1, m0, dM, dm;
  int64_t first, last;
  int64_t minor(int64_t t) const {
    return m0 + static_cast<int64_t>(floor_div(Wide{2} * dm * t + dM, Wide{2} * dM));
  }
};

// The t range of a strip inside major 0 .. major_n - 1 and minor 0 .. minor_n - 1.
bool strip_range(const Strip& s, int64_t major_n, int64_t minor_n, int64_t& tl, int64_t& th) {
  tl = std::max<int64_t>(s.first, -s.M1);
  th = std::min<int64_t>(s.last, major_n - 1 - s.M1);
  if (tl > th) return false;
  const int64_t lo = tl, hi = th;
  if (s.dm >= 0) {  // the minor coordinate grows with t
    tl = first_true(lo, hi, [&](int64_t t) { return s.minor(t) >= 0; });
    th = first_true(lo, hi, [&](int64_t t) { return s.minor(t) > minor_n - 1; }) - 1;
  } else {
    tl = first_true(lo, hi, [&](int64_t t) { return s.minor(t) <= minor_n - 1; });
    th = first_true(lo, hi, [&](int64_t t) { return s.minor(t) < 0; }) - 1;
  }
  return tl <= th;
}

}  // namespace

Touched draw_line(const PixelView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                  uint8_t colour) {
  Touched t;
  if (w <= 0) return t;
  w = limit_width(w);
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  const int64_t grow = w / 2 + 1;
  t.add(v, int64_t{x1} - grow, int64_t{std::min(y1, y2)} - grow, int64_t{x2} + grow,
        int64_t{std::max(y1, y2)} + grow);

  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const bool major_x = std::llabs(dy) < dx;
  // The segment in major/minor coordinates, running towards growing major.
  int64_t M1 = x1, m1 = y1, dM = dx, dm = dy;
  if (!major_x) {
    M1 = dy >= 0 ? y1 : y2, m1 = dy >= 0 ? x1 : x2;
    dM = std::llabs(dy), dm = dy >= 0 ? dx : -dx;
  }
  const double slope = dM == 0 ? 0.0 : static_cast<double>(dm) / static_cast<double>(dM);
  const double k = std::fabs(slope);
  const int64_t n = static_cast<int64_t>(w * std::sqrt(1 + k * k) + 0.4);
  const int64_t major_n = major_x ? v.width : v.height, minor_n = major_x ? v.height : v.width;
  for (int64_t i = 0; i < n && dM > 0; i++) {
    const int64_t off = i - (n - 1) / 2;
    // Its ends moved back along the major axis by its slope, so that they stay square to the
    // line.
    const int64_t shift = -std::llround(0.7 * slope * static_cast<double>(off));
    const Strip s{M1, m1 + off, dM, dm, shift, shift + dM - 1};
    int64_t tl = 0, th = 0;
    if (!strip_range(s, major_n, minor_n, tl, th)) continue;
    for (int64_t tt = tl; tt <= th; tt++) {
      const int64_t M = M1 + tt, m = s.minor(tt);
      if (major_x) v.row(static_cast<int32_t>(m))[M] = colour;
      else v.row(static_cast<int32_t>(M))[m] = colour;
    }
  }
  t.add(brush_dot(v, x1, y1, w, colour));
  t.add(brush_dot(v, x2, y2, w, colour));
  return t;
}

Touched draw_rectangle(const PixelView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                       uint8_t colour) {
  Touched t;
  if (w <= 0) return t;
  w = limit_width(w);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int64_t grow = w / 2 + 1, lo = (w - 1) / 2, hi = w / 2;
  t.add(v, x1 - grow, y1 - grow, x2 + grow, y2 + grow);
  for (const int64_t y : {int64_t{y1}, int64_t{y2}}) fill_box(v, x1, y - lo, x2, y + hi, colour);
  for (const int64_t x : {int64_t{x1}, int64_t{x2}}) fill_box(v, x - lo, y1, x + hi, y2, colour);
  for (const int32_t x : {x1, x2})
    for (const int32_t y : {y1, y2}) brush_dot(v, x, y, w, colour);
  return t;
}

Touched fill_rectangle(const PixelView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
  Touched t;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::clamp(x1, 0, v.width), x2 = std::clamp(x2, 0, v.width);
  y1 = std::clamp(y1, 0, v.height), y2 = std::clamp(y2, 0, v.height);
  if (x1 == x2 || y1 == y2) return t;
  fill_box(v, x1, y1, x2 - 1, y2 - 1, colour);
  t.add(v, x1, y1, x2 - 1, y2 - 1);
  return t;
}

// ---- Flood fill ----------------------------------------------------------------------------

Touched flood_fill(const PixelView& v, DrawState& s, int32_t x, int32_t y, uint8_t colour) {
  Touched t;
  if (!v.contains(x, y) || v.row(y)[x] == colour) return t;
  const uint8_t target = s.fill_target = v.row(y)[x];
  // Paints the run of the target colour through (sx, sy) and returns it as a new span.
  const auto paint = [&](int32_t sx, int32_t sy) {
    uint8_t* row = v.row(sy);
    int32_t l = sx, r = sx;
    row[sx] = colour;
    while (l > 0 && row[l - 1] == target) row[--l] = colour;
    while (r < v.width - 1 && row[r + 1] == target) row[++r] = colour;
    t.add(v, l, sy, r, sy);
    return DrawState::Span{l, r, sy, l, 0};
  };
  std::vector<DrawState::Span>& stack = s.fill_stack;
  stack.clear();
  stack.push_back(paint(x, y));
  while (!stack.empty()) {
    DrawState::Span& top = stack.back();
    const int32_t ny = top.phase == 0 ? top.y - 1 : top.y + 1;
    int32_t seed = -1;
    if (ny >= 0 && ny < v.height) {
      const uint8_t* row = v.row(ny);
      while (top.cursor <= top.right && seed < 0) {
        const int32_t cx = top.cursor++;
        if (row[cx] == target) seed = cx;
      }
    }
    if (seed >= 0) {
      stack.push_back(paint(seed, ny));  // may move `top`: not used after this
    } else if (top.phase == 0) {
      top.phase = 1;
      top.cursor = top.left;
    } else {
      stack.pop_back();
    }
  }
  return t;
}

// ---- Circles and triangles -----------------------------------------------------------------

namespace {

// One ring of radius R: for each j the eight pixels (cx ± j, cy ± F) and (cx ± F, cy ± j) with
// F = sqrt(R² - j²) rounded. Only the j that can put a pixel into the view are visited.
void ring(const PixelView& v, int64_t cx, int64_t cy, double R, uint8_t colour) {
  const int64_t jmax = static_cast<int64_t>(0.72 * R + 0.8);
  const auto visit = [&](int64_t j) {
    if (static_cast<double>(j) > R) return;
    const double fj = static_cast<double>(j);
    const int64_t F = static_cast<int64_t>(std::sqrt(R * R - fj * fj) + 0.5);
    for (const int64_t sj : {j, -j})
      for (const int64_t sf : {F, -F}) {
        plot(v, cx + sj, cy + sf, colour);
        plot(v, cx + sf, cy + sj, colour);
      }
  };
  // The j whose columns cx ± j or rows cy ± j fall inside the view.
  const int64_t ranges[4][2] = {{-cx, v.width - 1 - cx}, {cx - (v.width - 1), cx},
                                {-cy, v.height - 1 - cy}, {cy - (v.height - 1), cy}};
  for (const auto& r : ranges) {
    const int64_t lo = std::max<int64_t>(r[0], 0), hi = std::min<int64_t>(r[1], jmax);
    for (int64_t j = hi; j >= lo; j--) visit(j);
  }
}

}  // namespace

Touched draw_circle(const PixelView& v, int32_t cx, int32_t cy, double radius, int32_t t, uint8_t colour) {
  Touched out;
  if (!std::isfinite(radius)) return out;
  t = limit_width(t);
  // Beyond this a ring cannot reach a view whose pixels are int32 coordinates from the centre.
  constexpr double kFarDiameter = 17179869184.0;  // 2^34
  const double D = std::clamp(std::trunc(64 * radius + 0.4), -kFarDiameter, kFarDiameter);
  const double h = t - 0.4;
  double R0 = (D - h) / 2, m = h;
  if (R0 < 0.5) {
    R0 = 0.5;
    m = h + (D - h) / 2 - 0.5;
  }
  const double ext = R0 + m;
  out.add(v, pixel_of(cx - ext), pixel_of(cy - ext), pixel_of(cx + ext), pixel_of(cy + ext));
  if (m <= 0) return out;
  double R = R0, rest = m;
  do {
    ring(v, cx, cy, R, colour);
    R += 0.7;
    rest -= 0.7;
  } while (rest > 0);
  return out;
}

Touched fill_triangle(const PixelView& v, const std::array<int32_t, 3>& xs, const std::array<int32_t, 3>& ys,
                      uint8_t colour) {
  Touched t;
  std::array<int, 3> o = {0, 1, 2};
  std::stable_sort(o.begin(), o.end(), [&](int a, int b) { return ys[a] < ys[b]; });
  const int64_t x0 = xs[o[0]], x1 = xs[o[1]], x2 = xs[o[2]];
  const int64_t y0 = ys[o[0]], y1 = ys[o[1]], y2 = ys[o[2]];
  t.add(v, std::min({x0, x1, x2}), y0, std::max({x0, x1, x2}), y2);
  // x on the edge (ax, ay) .. (bx, by) at row y, the division truncating toward zero.
  const auto edge = [](int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t y) {
    return ax + static_cast<int64_t>(Wide{bx - ax} * (y - ay) / (by - ay));
  };
  const int64_t top = std::min<int64_t>(y2, v.height - 1);
  for (int64_t y = std::max<int64_t>(y0, 0); y <= top; y++) {
    int64_t lo = y2 == y0 ? x0 : edge(x0, y0, x2, y2, y), hi = lo;
    if (y < y1) {
      const int64_t xs_ = edge(x0, y0, x1, y1, y);
      lo = std::min(lo, xs_), hi = std::max(hi, xs_);
    } else if (y1 == y2) {
      lo = std::min({lo, x1, x2}), hi = std::max({hi, x1, x2});
    } else {
      const int64_t xs_ = edge(x1, y1, x2, y2, y);
      lo = std::min(lo, xs_), hi = std::max(hi, xs_);
    }
    if (hi < 0 || lo > v.width - 1) continue;
    fill_box(v, lo, y, hi, y, colour);
  }
  return t;
}

// ---- Shading -------------------------------------------------------------------------------

std::vector<uint8_t> ball_ramp(uint8_t c) {
  std::vector<uint8_t> ramp;
  const int last = c < 211 ? (c + 5) / 6 * 6 : 221;
  for (int i = c; i <= last; i++) ramp.push_back(static_cast<uint8_t>(i));
  ramp.push_back(222);
  return ramp;
}

namespace {

// The 2 x 2 ordered dither of a quarter step q (0 .. 3) at column x and row y.
int dither(int64_t q, int64_t x, int64_t y) {
  const bool xo = (x & 1) != 0, yo = (y & 1) != 0;
  switch (q) {
    case 1: return xo && yo ? 1 : 0;
    case 2: return xo != yo ? 1 : 0;
    case 3: return !xo && !yo ? 0 : 1;
    default: return 0;
  }
}

}  // namespace

Touched draw_ball(const PixelView& v, int32_t cx, int32_t cy, int32_t d, uint8_t colour) {
  Touched t;
  if (d <= 0) return t;
  d = limit_width(d);
  const std::vector<uint8_t> ramp = ball_ramp(colour);
  const int64_t n = static_cast<int64_t>(ramp.size());
  const int64_t lx = int64_t{cx} - d / 4, ly = int64_t{cy} + d / 4;
  each_dot_row(v, cx, cy, d, DotRule::Bounding, [&](int32_t y, int32_t xa, int32_t xb) {
    uint8_t* row = v.row(y);
    const double ry = static_cast<double>(y - ly);
    for (int32_t x = xa; x <= xb; x++) {
      const double rx = static_cast<double>(x - lx);
      const double rho = std::sqrt(rx * rx + ry * ry);
      const int64_t q = static_cast<int64_t>(2 * rho * static_cast<double>(n) * 2.2 / d);
      const int64_t index = q / 4 + dither(q % 4, x, y);
      row[x] = ramp[static_cast<size_t>(std::min(index, n - 1))];
    }
    t.add(v, xa, y, xb, y);
  });
  return t;
}

Touched shade_under(const PixelView& v, const uint8_t* mask, int32_t mw, int32_t mh, int32_t x, int32_t y,
                    const std::array<uint8_t, 256>& darker) {
  Touched t;
  const int64_t xa = std::max<int64_t>(x, 0), xb = std::min<int64_t>(int64_t{x} + mw, v.width);
  const int64_t ya = std::max<int64_t>(y, 0), yb = std::min<int64_t>(int64_t{y} + mh, v.height);
  if (xa >= xb || ya >= yb) return t;
  for (int64_t ty = ya; ty < yb; ty++) {
    const uint8_t* src = mask + (ty - y) * mw;
    uint8_t* dst = v.row(static_cast<int32_t>(ty));
    for (int64_t tx = xa; tx < xb; tx++)
      if (src[tx - x] != 0) dst[tx] = darker[dst[tx]];
  }
  t.add(v, xa, ya, xb - 1, yb - 1);
  return t;
}

Touched copy_block(const PixelView& v, const uint8_t* picture, int32_t pw, int32_t ph, int32_t x, int32_t y,
                   int32_t bx, int32_t by, int32_t bw, int32_t bh, bool skip_zero) {
  Touched t;
  bx = std::clamp(bx, 0, pw), by = std::clamp(by, 0, ph);
  bw = std::min(bw, pw - bx), bh = std::min(bh, ph - by);
  if (bw <= 0 || bh <= 0) return t;
  int64_t sx = bx, sy = by, tx1 = x, ty1 = y;
  const int64_t tx2 = std::min<int64_t>(int64_t{x} + bw, v.width), ty2 = std::min<int64_t>(int64_t{y} + bh, v.height);
  if (tx1 < 0) sx -= tx1, tx1 = 0;
  if (ty1 < 0) sy -= ty1, ty1 = 0;
  if (tx1 >= tx2 || ty1 >= ty2) return t;
  const size_t n = static_cast<size_t>(tx2 - tx1);
  for (int64_t ty = ty1; ty < ty2; ty++) {
    const uint8_t* src = picture + (sy + ty - ty1) * pw + sx;
    uint8_t* dst = v.row(static_cast<int32_t>(ty)) + tx1;
    if (!skip_zero) {
      std::memcpy(dst, src, n);
      continue;
    }
    for (size_t i = 0; i < n; i++)
      if (src[i] != 0) dst[i] = src[i];
  }
  t.add(v, tx1, ty1, tx2 - 1, ty2 - 1);
  return t;
}

// ---- Masks ---------------------------------------------------------------------------------

void apply_mask(const PixelView& v, const BitMask& m, uint8_t colour) {
  const int32_t w = std::min(v.width, m.width), h = std::min(v.height, m.height);
  for (int32_t y = 0; y < h; y++) {
    const uint8_t* bits = m.bits + int64_t{y} * m.stride;
    uint8_t* row = v.row(y);
    for (int32_t xb = 0; xb * 8 < w; xb++) {
      if (bits[xb] == 0) continue;
      for (int32_t b = 0; b < 8 && xb * 8 + b < w; b++)
        if ((bits[xb] >> (7 - b)) & 1) row[xb * 8 + b] = colour;
    }
  }
}

}  // namespace mokel::draw
