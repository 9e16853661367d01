#pragma once
// The register block handed to INTR: words overlaid by their bytes, low byte first.
// Real-mode addresses do not exist here, so ES:BP is carried as a host pointer.

#include <cstdint>

struct REGS {
  std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0, FLAGS = 0;
  const std::uint8_t* es_bp = nullptr;  // stands for ES:BP

  static constexpr std::uint8_t lo(std::uint16_t w) { return static_cast<std::uint8_t>(w); }
  static constexpr std::uint8_t hi(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
  static constexpr void set_lo(std::uint16_t& w, std::uint8_t b) { w = (w & 0xFF00u) | b; }
  static constexpr void set_hi(std::uint16_t& w, std::uint8_t b) {
    w = static_cast<std::uint16_t>((w & 0x00FFu) | (b << 8));
  }

  std::uint8_t AL() const { return lo(AX); }
  std::uint8_t AH() const { return hi(AX); }
  std::uint8_t BL() const { return lo(BX); }
  std::uint8_t BH() const { return hi(BX); }
  std::uint8_t CL() const { return lo(CX); }
  std::uint8_t CH() const { return hi(CX); }
  std::uint8_t DL() const { return lo(DX); }
  std::uint8_t DH() const { return hi(DX); }
  void AL(std::uint8_t b) { set_lo(AX, b); }
  void AH(std::uint8_t b) { set_hi(AX, b); }
  void BL(std::uint8_t b) { set_lo(BX, b); }
  void BH(std::uint8_t b) { set_hi(BX, b); }
  void CL(std::uint8_t b) { set_lo(CX, b); }
  void CH(std::uint8_t b) { set_hi(CX, b); }
  void DL(std::uint8_t b) { set_lo(DX, b); }
  void DH(std::uint8_t b) { set_hi(DX, b); }
};
