#pragma once
// The default window icon: 32 x 32 pixels, RGBA, row by row from the top.
#include <array>
#include <cstdint>

namespace morvenline::host {

inline constexpr std::uint32_t kWindowIconSize = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSize * kWindowIconSize * 4;

extern const std::array<std::uint8_t, kWindowIconBytes> kWindowIconRgba;

}  // namespace morvenline::host
