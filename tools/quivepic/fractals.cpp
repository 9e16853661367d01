// Every value here comes from integers or from double + - * / and sqrt (all rounded exactly
// as IEEE prescribes; frexp only splits a number), with contraction into fused multiply-adds
// turned off for this file: the same bits with every compiler, flag and machine.

#include "tools/quivepic/fractals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kFirstRolled = 16;
constexpr int kRolled = 240;
constexpr double kLn2 = 0.6931471805599453;
// Mode 13h shows 320x200 on a 4:3 screen: a pixel is 1.2 times as tall as it is wide.
constexpr double kPixelAspect = 1.2;
// Where a level changes by more than this from one pixel to the next, bands one index apart
// would be thinner than pixels and read as noise.
constexpr double kSteepest = 0.6;

// log2 from the exact exponent and a series for the mantissa.
double log2_exact(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
  m *= 2;
  e -= 1;
  if (m > 1.4142135623730951) {
    m /= 2;
    e += 1;
  }
  const double t = (m - 1) / (m + 1);
  const double t2 = t * t;
  double series = 1.0 / 13;
  for (int k = 11; k >= 1; k -= 2) series = 1.0 / k + t2 * series;
  return e + 2 * t * series / kLn2;
}

std::uint8_t band(double level) {
  const auto k = static_cast<long long>(std::floor(level));
  return static_cast<std::uint8_t>(kFirstRolled + ((k % kRolled) + kRolled) % kRolled);
}

// Each pixel takes the colour most of its 3x3 neighbourhood has, where one has more than
// it: lone pixels and ragged band edges settle, bands two pixels wide stay.
Image settled(const Image& image) {
  Image out = image;
  for (int y = 1; y + 1 < image.height; ++y) {
    for (int x = 1; x + 1 < image.width; ++x) {
      std::array<std::uint8_t, 9> around{};
      int k = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) around[k++] = image.at(x + dx, y + dy);
      }
      std::sort(around.begin(), around.end());
      std::uint8_t best = image.at(x, y);
      int best_count = static_cast<int>(std::count(around.begin(), around.end(), best));
      for (int i = 0; i < 9;) {
        int j = i;
        while (j < 9 && around[j] == around[i]) ++j;
        if (j - i > best_count) {
          best = around[i];
          best_count = j - i;
        }
        i = j;
      }
      out.at(x, y) = best;
    }
  }
  return out;
}

// Whether `v` is the colour of column x in row y or in a row next to it.
bool within_a_row(const Image& image, int x, int y, std::uint8_t v) {
  for (int ny = y - 1; ny <= y + 1; ++ny) {
    if (ny >= 0 && ny < image.height && image.at(x, ny) == v) return true;
  }
  return false;
}

// The row format copies a row's first pixels from the row above for one byte (DUP), where
// the era's run-length formats store every run again. From the left, each pixel takes the
// colour above it for as long as that colour is its own or that of a pixel just above or
// below it: a band edge moves by one row at most, and rows that nearly match the row above
// repeat it as far as they do.
Image following_above(const Image& image) {
  Image out = image;
  for (int y = 1; y < image.height; ++y) {
    for (int x = 0; x < image.width && within_a_row(image, x, y, out.at(x, y - 1)); ++x) {
      out.at(x, y) = out.at(x, y - 1);
    }
  }
  return out;
}

// A smooth level per pixel; kInside marks the pixels of the set itself.
constexpr double kInside = -1e300;
using Levels = std::vector<double>;

double level_at(const Levels& l, int x, int y) {
  return l[static_cast<std::size_t>(y) * kPictureWidth + static_cast<std::size_t>(x)];
}

// Bands of consecutive indices along the levels. Where the levels change too fast for bands
// one index apart, the bands step by 2, 4, ... indices instead, so that they stay wider
// than pixels; the set itself and what is too steep even so take `still`.
Image bands_of(const Levels& levels, std::uint8_t still) {
  constexpr double kCoarsest = 64;
  Image image(kPictureWidth, kPictureHeight);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const double v = level_at(levels, x, y);
      double steep = 0;
      const int nx[4] = {x - 1, x + 1, x, x};
      const int ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || nx[k] >= kPictureWidth || ny[k] < 0 || ny[k] >= kPictureHeight) continue;
        const double w = level_at(levels, nx[k], ny[k]);
        steep = std::max(steep, w == kInside ? 0.0 : std::fabs(w - v));
      }
      double step = 1;
      while (steep > kSteepest * step && step < kCoarsest) step *= 2;
      const bool still_here = v == kInside || steep > kSteepest * step;
      image.at(x, y) = still_here ? still : band(std::floor(v / step) * step);
    }
  }
  return following_above(settled(image));
}

// The plane seen by the picture: centre and the width of the view in plane units.
struct View {
  double cx, cy, width;
  double x(int px, int sub, int subs) const {
    return cx + (px + (sub + 0.5) / subs - kPictureWidth / 2.0) * (width / kPictureWidth);
  }
  double y(int py, int sub, int subs) const {
    return cy + (py + (sub + 0.5) / subs - kPictureHeight / 2.0) * (width / kPictureWidth) *
                    kPixelAspect;
  }
};

// A smooth level per sample, or a negative one for "inside"; the pixel takes the mean of
// its samples' levels, or is inside when most of its samples are.
using Field = std::function<double(double x, double y)>;

// Levels go through log2 of the escape time: the bands are many far out and widen toward
// the set's edge, where the escape time itself changes faster than pixels can show.
Image render_field(const View& view, int subs, const Field& field, double scale) {
  Levels levels(static_cast<std::size_t>(kPictureWidth * kPictureHeight));
  for (int py = 0; py < kPictureHeight; ++py) {
    for (int px = 0; px < kPictureWidth; ++px) {
      double sum = 0;
      int outside = 0;
      for (int sy = 0; sy < subs; ++sy) {
        for (int sx = 0; sx < subs; ++sx) {
          const double v = field(view.x(px, sx, subs), view.y(py, sy, subs));
          if (v >= 0) {
            sum += v;
            ++outside;
          }
        }
      }
      levels[static_cast<std::size_t>(py * kPictureWidth + px)] =
          2 * outside < subs * subs ? kInside : log2_exact(1 + sum / outside) * scale;
    }
  }
  return bands_of(levels, 0);
}

// Escape time with the fractional part from how far past the bailout the orbit went.
double smooth_escape(int n, double zz) {
  return n + 1 - log2_exact(0.5 * log2_exact(zz));
}

constexpr double kBailout = 65536.0;

// Iterates z -> fold(z)^2 + c from z0; the smooth escape time, or -1 for a point that stays.
template <typename Fold>
double escape(double x, double y, double cx, double cy, int max_iter, Fold fold) {
  for (int n = 0; n < max_iter; ++n) {
    const double xx = x * x, yy = y * y;
    if (xx + yy > kBailout) return smooth_escape(n, xx + yy);
    y = 2 * fold(x * y) + cy;
    x = xx - yy + cx;
  }
  return -1.0;
}

double as_is(double v) {
  return v;
}
double folded(double v) {
  return std::fabs(v);
}

Field mandelbrot(int max_iter) {
  return [max_iter](double cx, double cy) { return escape(0, 0, cx, cy, max_iter, as_is); };
}

Field julia(double cx, double cy, int max_iter) {
  return [=](double x, double y) { return escape(x, y, cx, cy, max_iter, as_is); };
}

// z -> (|Re z| + i |Im z|)^2 + c
Field burning_ship(int max_iter) {
  return [max_iter](double cx, double cy) { return escape(0, 0, cx, cy, max_iter, folded); };
}

// z^3 = 1 by Newton's method: each root's basin takes its own third of the indices, and
// within it the bands count the steps to the root.
Image newton_basins() {
  const View view{0, 0, 3.6};
  const double roots[3][2] = {{1, 0}, {-0.5, 0.8660254037844386}, {-0.5, -0.8660254037844386}};
  Levels levels(static_cast<std::size_t>(kPictureWidth * kPictureHeight));
  for (int py = 0; py < kPictureHeight; ++py) {
    for (int px = 0; px < kPictureWidth; ++px) {
      double x = view.x(px, 0, 1), y = view.y(py, 0, 1);
      int root = 0;
      double steps = 60;
      for (int n = 0; n < 60; ++n) {
        const double x2 = x * x - y * y, y2 = 2 * x * y;  // z^2
        const double d = 9 * (x2 * x2 + y2 * y2);         // |3 z^2|^2
        if (d == 0) break;
        const double x3 = x2 * x - y2 * y - 1, y3 = x2 * y + y2 * x;  // z^3 - 1
        // (z^3 - 1) / (3 z^2)
        x -= (x3 * 3 * x2 + y3 * 3 * y2) / d;
        y -= (y3 * 3 * x2 - x3 * 3 * y2) / d;
        bool found = false;
        for (int r = 0; r < 3 && !found; ++r) {
          const double dx = x - roots[r][0], dy = y - roots[r][1];
          const double dd = dx * dx + dy * dy;
          if (dd < 1e-6) {
            root = r;
            steps = n - log2_exact(-log2_exact(dd) / 20);  // between whole steps, smoothly
            found = true;
          }
        }
        if (found) break;
      }
      levels[static_cast<std::size_t>(py * kPictureWidth + px)] = 80 * root + steps * 5;
    }
  }
  return bands_of(levels, 0);
}

// Lyapunov exponent of the logistic map with the rate switching between a and b.
Image lyapunov_field() {
  constexpr char kSequence[] = "AB";
  constexpr int kWarmUp = 60;
  constexpr int kSteps = 400;
  Levels levels(static_cast<std::size_t>(kPictureWidth * kPictureHeight));
  for (int py = 0; py < kPictureHeight; ++py) {
    for (int px = 0; px < kPictureWidth; ++px) {
      const double a = 2.0 + 2.0 * px / (kPictureWidth - 1);
      const double b = 2.0 + 2.0 * (kPictureHeight - 1 - py) / (kPictureHeight - 1);
      double x = 0.5, sum = 0;
      for (int n = 0; n < kWarmUp + kSteps; ++n) {
        const double r = kSequence[n % 2] == 'A' ? a : b;
        x = r * x * (1 - x);
        if (n >= kWarmUp) sum += log2_exact(std::max(std::fabs(r * (1 - 2 * x)), 1e-300));
      }
      const double lambda = sum / kSteps;
      // Chaos stays black; the stable field flows in bands of its exponent.
      levels[static_cast<std::size_t>(py * kPictureWidth + px)] =
          lambda > 0 ? kInside : -lambda * 40;
    }
  }
  return bands_of(levels, 0);
}

// Midpoint displacement on a wrapping 512x512 grid of integer heights.
Image plasma() {
  constexpr int kSize = 512;
  constexpr int kSmooth = 2;  // no displacement below this step: smooth at the pixel scale
  std::vector<std::int32_t> h(kSize * kSize, 0);
  std::uint32_t state = 0x2F6E2B1u;
  auto noise = [&](std::int32_t range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(2 * range + 1)) -
           range;
  };
  auto at = [&](int x, int y) -> std::int32_t& {
    return h[static_cast<std::size_t>(((y + kSize) % kSize) * kSize + (x + kSize) % kSize)];
  };
  std::int32_t range = 1 << 16;
  for (int step = kSize; step > 1; step /= 2, range /= 2) {
    const int half = step / 2;
    for (int y = 0; y < kSize; y += step) {
      for (int x = 0; x < kSize; x += step) {
        const std::int32_t sum =
            at(x, y) + at(x + step, y) + at(x, y + step) + at(x + step, y + step);
        at(x + half, y + half) = sum / 4 + (step > kSmooth ? noise(range) : 0);
      }
    }
    for (int y = 0; y < kSize; y += half) {
      for (int x = (y / half) % 2 == 0 ? half : 0; x < kSize; x += step) {
        const std::int32_t sum =
            at(x - half, y) + at(x + half, y) + at(x, y - half) + at(x, y + half);
        at(x, y) = sum / 4 + (step > kSmooth ? noise(range) : 0);
      }
    }
  }
  Levels levels(static_cast<std::size_t>(kPictureWidth * kPictureHeight));
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      // Stretched upright, as the screen shows its pixels.
      levels[static_cast<std::size_t>(y * kPictureWidth + x)] = at(x + 40, y * 6 / 5 + 60) / 600.0;
    }
  }
  return bands_of(levels, 0);
}

// The fern by the chaos game, in bands that climb its stem, over rings that spread from
// its foot.
Image fern() {
  Image image(kPictureWidth, kPictureHeight);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const double dx = x - 160.0, dy = (kPictureHeight - y) * kPixelAspect;
      image.at(x, y) = band(128 + std::sqrt(dx * dx + dy * dy) / 2.5);
    }
  }
  image = following_above(image);
  std::uint32_t state = 12345u;
  double x = 0, y = 0;
  for (int n = 0; n < 400000; ++n) {
    state = state * 1103515245u + 12345u;
    const std::uint32_t pick = (state >> 16) % 100;
    double nx, ny;
    if (pick < 1) {
      nx = 0;
      ny = 0.16 * y;
    } else if (pick < 86) {
      nx = 0.85 * x + 0.04 * y;
      ny = -0.04 * x + 0.85 * y + 1.6;
    } else if (pick < 93) {
      nx = 0.2 * x - 0.26 * y;
      ny = 0.23 * x + 0.22 * y + 1.6;
    } else {
      nx = -0.15 * x + 0.28 * y;
      ny = 0.26 * x + 0.24 * y + 0.44;
    }
    x = nx;
    y = ny;
    if (n < 20) continue;
    const int px = static_cast<int>(std::floor(160 + x * 30));
    const int py = static_cast<int>(std::floor(kPictureHeight - 2 - y * 17.5));
    if (px >= 0 && px < kPictureWidth && py >= 0 && py < kPictureHeight) {
      image.at(px, py) = band(py / 3.0);
    }
  }
  return image;
}

// The Sierpinski carpet, square on the screen: each hole is filled with squares that spread
// from its centre, in bands that start where its size sets them; the sides flow outward.
Image carpet() {
  constexpr int kSide = 243;  // 3^5 cells
  constexpr int kSmallestHole = 3;
  const int columns = static_cast<int>(kPictureHeight * kPixelAspect);
  const int left = (kPictureWidth - columns) / 2;
  Image image(kPictureWidth, kPictureHeight);
  for (int py = 0; py < kPictureHeight; ++py) {
    for (int px = 0; px < kPictureWidth; ++px) {
      const int cx = (px - left) * kSide / columns;
      const int cy = py * kSide / kPictureHeight;
      if (px < left || cx >= kSide) {
        image.at(px, py) = band(std::abs(2 * px + 1 - kPictureWidth) / 3.0);
        continue;
      }
      int level = 0;
      int hx = 0, hy = 0, hole = 0;
      for (int size = kSide, ox = 0, oy = 0; size / 3 >= kSmallestHole; size /= 3, ++level) {
        const int third = size / 3;
        const int dx = (cx - ox) / third, dy = (cy - oy) / third;
        if (dx == 1 && dy == 1) {
          hx = ox + third;
          hy = oy + third;
          hole = third;
          break;
        }
        ox += dx * third;
        oy += dy * third;
      }
      if (hole == 0) {
        image.at(px, py) = band(200);
        continue;
      }
      const int ring =
          std::max(std::abs(2 * (cx - hx) + 1 - hole), std::abs(2 * (cy - hy) + 1 - hole));
      image.at(px, py) = band(level * 48 + ring / 8);
    }
  }
  return image;
}

struct PictureEntry {
  const char* title;
  Image (*render)();
};

const std::array<PictureEntry, kPictureCount> kPictures = {{
    {"Mandelbrot set",
     [] {
       return render_field({-0.65, 0, 3.4}, 2, mandelbrot(400), 36);
     }},
    {"Julia set",
     [] {
       return render_field({0, 0, 3.3}, 2, julia(-0.7269, 0.1889, 500), 36);
     }},
    {"Newton basins of z^3 = 1", newton_basins},
    {"Burning ship",
     [] {
       return render_field({-0.45, -0.55, 3.6}, 2, burning_ship(300), 36);
     }},
    {"Mandelbrot spiral, deep",
     [] {
       return render_field({-0.7453, 0.1127, 0.0065}, 2, mandelbrot(1500), 36);
     }},
    {"Lyapunov field", lyapunov_field},
    {"Plasma", plasma},
    {"Fern", fern},
    {"Sierpinski carpet", carpet},
}};

const PictureEntry& entry(int n) {
  if (n < 1 || n > kPictureCount) throw std::out_of_range("no picture of that number");
  return kPictures[static_cast<std::size_t>(n - 1)];
}

}  // namespace

Image render_picture(int n) {
  return entry(n).render();
}

const char* picture_title(int n) {
  return entry(n).title;
}
