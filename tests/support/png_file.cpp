#include "tests/support/png_file.h"

#include <cstdio>

PngFile read_png(const std::string& path) {
  PngFile out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_get_IHDR(png, info, &out.width, &out.height, &out.bit_depth, &out.color_type, nullptr,
                 nullptr, nullptr);
    png_colorp plte = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &plte, &entries) != 0) {
      for (int i = 0; i < entries; ++i)
        out.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
    }
    png_bytepp rows = png_get_rows(png, info);
    const png_size_t row_bytes = png_get_rowbytes(png, info);
    for (png_uint_32 y = 0; y < out.height; ++y)
      out.rows.emplace_back(rows[y], rows[y] + row_bytes);
    out.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return out;
}
