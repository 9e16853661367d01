#pragma once
// Picture files for the tests, built from rows: a 12-byte header, then per row its margin,
// its count of pixels taken from the row above and its runs.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct PicHeader {
  std::uint16_t width = 320;
  std::uint16_t depth = 0;
  std::uint16_t xstart = 0;
  std::uint16_t ystart = 0;
  std::string ident = "QV1";
};

struct ColourRun {
  std::uint8_t len = 1;
  std::uint8_t colour = 0;
};

struct RowRecord {
  std::uint8_t xstart = 0;
  std::uint8_t dup = 0;
  std::vector<ColourRun> runs;
};

inline void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline Bytes pic_header(const PicHeader& h) {
  Bytes out;
  out.push_back(static_cast<std::uint8_t>(h.ident.size()));
  for (std::size_t i = 0; i < 3; ++i) out.push_back(i < h.ident.size() ? h.ident[i] : 0);
  put16(out, h.width);
  put16(out, h.depth);
  put16(out, h.xstart);
  put16(out, h.ystart);
  return out;
}

inline void put_row(Bytes& out, const RowRecord& row) {
  out.push_back(row.xstart);
  out.push_back(row.dup);
  for (const ColourRun& r : row.runs) {
    out.push_back(r.len);
    out.push_back(r.colour);
  }
}

inline Bytes pic_file(const PicHeader& h, const std::vector<RowRecord>& rows) {
  Bytes out = pic_header(h);
  for (const RowRecord& row : rows) put_row(out, row);
  return out;
}
