// The preview's costs: the picture decode next to libpng decoding the same pixels (and its
// time as a share of libpng's), one palette step, and a headless preview of 1,000 steps.
//
// QUIVEOPT_PICTURE_DIR=<dir with QUIV0001.PIC..QUIV0009.PIC> adds the nine pictures.

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/picture.h"
#include "palmngr/palette.h"
#include "picture_machine.h"
#include "platform/headless/headless_frontend.h"
#include "platform/memory_host_fs.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "quiveopt/preview.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"

namespace {

using namespace picture_machine;

// Times the program's picture decoder against libpng on equal pixels, and the palette roll and a
// scripted preview on their own. main gathers Pictures, each holding the raw pixels and the same
// image as a picture file and as a PNG. check_same_pixels must accept a Picture before its
// benchmarks are registered, so the times compare equal work. The benchmarks keep pointers into
// main's vector, which has to stay unchanged until the run ends.
constexpr int kWidth = 320;
// The height of the generated picture; delivered_picture uses kScreenHeight instead.
constexpr int kPictureRows = 182;

struct Picture {
  int width = kWidth;
  int height = kPictureRows;
  // width * height colour indices, the reference that both decoders are checked against.
  Bytes pixels;  // row by row
  Bytes pic;     // the picture file
  Bytes png;     // 8-bit indexed PNG of the same pixels
};

// A view into the Mandelbrot set's seahorse valley, one colour index per iteration: few
// neighbours share a colour, so runs are short.
Bytes noisy_mandelbrot() {
  Bytes px(static_cast<std::size_t>(kWidth * kPictureRows));
  const std::complex<double> centre(-0.7436, 0.1318);
  // One step for both axes keeps the pixels square. Columns run from -160 to 159 steps around the
  // centre, so x = 0 lies 0.015 to its left.
  const double step = 0.03 / kWidth;
  for (int y = 0; y < kPictureRows; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::complex<double> c =
          centre + std::complex<double>((x - kWidth / 2) * step, (y - kPictureRows / 2) * step);
      std::complex<double> z;
      int n = 0;
      // std::norm is the squared modulus, so 4.0 stands for a distance of 2 from the origin. The
      // cap of 255 lets the count fit a byte; a point that does not escape by then gets 255.
      while (n < 255 && std::norm(z) <= 4.0) {
        z = z * z + c;
        ++n;
      }
      px[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(n);
    }
  }
  return px;
}

// Low byte first: 320 (0x0140) is written as 0x40, 0x01.
void put16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Rows from column 0, nothing taken from the row above, runs split at 255.
Bytes encode_rows(const Bytes& px, int width, int height) {
  Bytes out = {3, 'B', 'N', 'C'};
  put16(out, width);
  put16(out, height);
  put16(out, 0);
  put16(out, 0);
  for (int y = 0; y < height; ++y) {
    out.push_back(0);
    out.push_back(0);
    const std::uint8_t* row = px.data() + static_cast<std::size_t>(y * width);
    for (int x = 0; x < width;) {
      // A run stays within its row and stops at 255 to fit the length byte. A row of 320 equal
      // pixels becomes the pairs (255, c) and (65, c); a lone pixel still takes two bytes. len is
      // at least 1, so x moves on each time and the lengths of a row add up to width.
      int len = 1;
      while (x + len < width && len < 255 && row[x + len] == row[x]) ++len;
      out.push_back(static_cast<std::uint8_t>(len));
      out.push_back(row[x]);
      x += len;
    }
  }
  return out;
}

// libpng requires that its error handler does not return. Throwing meets that, so the callers need
// no setjmp.
void png_fail(png_structp, png_const_charp msg) {
  throw std::runtime_error(msg);
}

Bytes encode_png(const Bytes& px, int width, int height) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands back &out through png_get_io_ptr, as a plain function pointer cannot capture it.
  // The callback appends, so out grows to the whole file in memory.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The colours do not affect the comparison, which is of indices. All 256 entries are there so
  // that each byte value is a valid index; i * 7 wraps in the byte, so 37 gives 259 - 256 = 3.
  std::vector<png_color> colours(256);
  for (int i = 0; i < 256; ++i) {
    colours[static_cast<std::size_t>(i)] = {
        static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)};
  }
  png_set_PLTE(png, info, colours.data(), 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, px.data() + static_cast<std::size_t>(y * width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A read position in a PNG held in memory. The bytes are borrowed and must outlive the decode.
struct PngSource {
  const Bytes* data;
  std::size_t pos;
};

// Decodes into a buffer the caller has already sized to width * height. No transformations are
// requested, so an 8-bit indexed row comes out as one index byte per pixel. The libpng structures
// are made and freed in each call, so their cost is part of the time measured.
void decode_png(const Bytes& file, Bytes& px, int width) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, nullptr);
  png_infop info = png_create_info_struct(png);
  PngSource src{&file, 0};
  png_set_read_fn(png, &src, [](png_structp p, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
    std::memcpy(out, s->data->data() + s->pos, n);
    // libpng asks for the file piece by piece; moving pos on makes the next call continue where
    // this one stopped.
    s->pos += n;
  });
  png_read_info(png, info);
  // The height comes from the PNG's header, while the caller's width sets the distance between
  // rows in px.
  const auto height = static_cast<int>(png_get_image_height(png, info));
  for (int y = 0; y < height; ++y) {
    png_read_row(png, px.data() + static_cast<std::size_t>(y * width), nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

// The pixels must be 320 by 182, the defaults of Picture, since both encoders take the size from
// there.
Picture make_picture(Bytes pixels) {
  Picture p;
  p.pixels = std::move(pixels);
  p.pic = encode_rows(p.pixels, p.width, p.height);
  p.png = encode_png(p.pixels, p.width, p.height);
  return p;
}

// One of the delivered pictures: its pixels as the decoder draws them.
Picture delivered_picture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  Bytes bytes(std::istreambuf_iterator<char>(in), {});
  Machine m(bytes);
  Picture p;
  // Set before the decode, which takes its number of rows from it.
  p.height = kScreenHeight;
  p.pixels = decoded_rows(m, p.width, p.height);
  // Moved only after the machine, built from these bytes, has drawn the picture.
  p.pic = std::move(bytes);
  p.png = encode_png(p.pixels, p.width, p.height);
  return p;
}

// For the generated picture the reference is independent of both decoders. For a delivered one it
// is the program decoder's own output, so there the check shows that the decode repeats itself and
// that the PNG round trip keeps the pixels.
void check_same_pixels(const Picture& p) {
  Machine m(p.pic);
  Bytes from_png(p.pixels.size());
  decode_png(p.png, from_png, p.width);
  if (decoded_rows(m, p.width, p.height) != p.pixels || from_png != p.pixels) {
    throw std::runtime_error("the two decoders disagree with the pixels");
  }
}

void BM_ExpandPic(benchmark::State& state, const Picture* p) {
  Machine m(p->pic);
  for (auto _ : state) {
    // Opening and closing the picture are kept out of the time, which leaves EXPAND_PIC alone. The
    // picture is opened again for each decode.
    state.PauseTiming();
    open_picture(*m.s);
    state.ResumeTiming();
    EXPAND_PIC(*m.s);
    benchmark::DoNotOptimize(m.pc->video_memory.data());
    state.PauseTiming();
    close_picture(*m.s);
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(p->pic.size());
}

void BM_LibPng(benchmark::State& state, const Picture* p) {
  // Allocated once, outside the loop, so the buffer's allocation is not timed.
  Bytes px(p->pixels.size());
  for (auto _ : state) {
    decode_png(p->png, px, p->width);
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["file_bytes"] = static_cast<double>(p->png.size());
}

// EXPAND_PIC's time as a share of libpng's on the same pixels. Both are timed in every
// iteration, so each repetition has its own ratio and the aggregates give its median.
void BM_ExpandPicOverLibPng(benchmark::State& state, const Picture* p) {
  using Clock = std::chrono::steady_clock;
  Machine m(p->pic);
  Bytes px(p->pixels.size());
  // The braces matter: a duration without an initialiser would start with an indeterminate value.
  Clock::duration expand{}, libpng{};
  for (auto _ : state) {
    open_picture(*m.s);
    const Clock::time_point expand_start = Clock::now();
    EXPAND_PIC(*m.s);
    // Comes before the clock is read again, so the compiler must have the pixels written within
    // the measured span.
    benchmark::DoNotOptimize(m.pc->video_memory.data());
    expand += Clock::now() - expand_start;
    close_picture(*m.s);
    const Clock::time_point libpng_start = Clock::now();
    decode_png(p->png, px, p->width);
    benchmark::DoNotOptimize(px.data());
    libpng += Clock::now() - libpng_start;
  }
  // Mean microseconds per iteration. It is called after the loop, when the iteration count is
  // final.
  const auto us_each = [&state](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["expand_us"] = us_each(expand);
  state.counters["libpng_us"] = us_each(libpng);
  // Below 1 the program's decoder is the faster: 50 us against 200 us gives 0.25.
  state.counters["ratio"] = us_each(expand) / us_each(libpng);
}

void BM_RollPalette(benchmark::State& state) {
  auto pc = std::make_unique<Pc>();
  auto pal = std::make_unique<PALETTE>();
  pal->INIT_PALETTE(*pc, 1);
  const bool dir = state.range(0) != 0;
  for (auto _ : state) {
    pal->ROLL_PALETTE(*pc, 255, dir);
    benchmark::DoNotOptimize(pc->dac.stored.data());
  }
}
BENCHMARK(BM_RollPalette)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

// 1,000 steps at speed 20 are 200 s of virtual time; Esc arrives with the last step.
void BM_HeadlessPreview1000Steps(benchmark::State& state, const Picture* p) {
  constexpr std::int16_t kSpeed = 20;
  constexpr std::uint64_t kSteps = 1000;
  for (auto _ : state) {
    Machine m(p->pic);
    HeadlessFrontend fe;
    // Character 27 is Esc, due at 1000 * 20 * 10 = 200,000 ms on the frontend's virtual clock.
    fe.add_key(Key::character(27), kSteps * kSpeed * 10);
    m.pc->frontend = &fe;
    m.s->OPT_RECORD.OPT_PALETTE = 3;
    m.s->OPT_RECORD.OPT_DIRECTION = 1;
    m.s->OPT_RECORD.OPT_SPEED = kSpeed;
    // The delay for speed 20 is 200 ms, set here directly along with the record's options.
    m.s->OPT_DELAY = kSpeed * 10;
    const RunOutcome r = run_machine(*m.pc, [&](Pc&) {
      PICSHOW(*m.s);
      return 0;
    });
    // The clock must stand at exactly 200,000 ms; another value means the preview ended early or
    // ran past the key, and its time would not be that of 1,000 steps.
    if (r.exit_code != 0 || fe.clock_ms() != kSteps * kSpeed * 10) {
      state.SkipWithError("the preview did not take 1,000 steps");
    }
  }
}

}  // namespace

// A picture the two decoders disagree on ends the run with the exception's message.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  std::vector<std::pair<std::string, Picture>> pictures;
  // Goes in first: the preview benchmark below takes pictures.front(), so it runs on this picture
  // whether or not the directory is set.
  pictures.emplace_back("mandelbrot", make_picture(noisy_mandelbrot()));
  if (const char* dir = std::getenv("QUIVEOPT_PICTURE_DIR")) {
    for (int n = 1; n <= 9; ++n) {
      const std::string name = "QUIV000" + std::to_string(n) + ".PIC";
      const std::filesystem::path file = std::filesystem::path(dir) / name;
      if (std::filesystem::exists(file)) pictures.emplace_back(name, delivered_picture(file));
    }
  }
  for (auto& [name, picture] : pictures) {
    // Throws before a benchmark has run, so no figures appear for decoders that disagree.
    check_same_pixels(picture);
    benchmark::RegisterBenchmark(("BM_ExpandPic/" + name).c_str(), BM_ExpandPic, &picture)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_LibPng/" + name).c_str(), BM_LibPng, &picture)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_ExpandPicOverLibPng/" + name).c_str(), BM_ExpandPicOverLibPng,
                                 &picture)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_HeadlessPreview1000Steps", BM_HeadlessPreview1000Steps,
                               &pictures.front().second)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv; an argument left over ends the program with 1
  // before anything is timed.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
