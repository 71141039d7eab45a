// SPDX-License-Identifier: BSD-2-Clause
// The order of the eight colours. An attribute's colour numbers run blue-green-red (bit 0 blue,
// bit 2 red); a terminal's colour numbers run red-green-blue. The table turns either into the
// other, both ways alike.
#pragma once

#include <cstdint>

namespace host {

inline constexpr std::uint8_t ColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

} // namespace host
