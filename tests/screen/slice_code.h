// The picture of a coded slice: its index written into the pixels as blocks,
// so that a frame grabbed from the screen says which slice it shows and
// whether it is whole. Shared by the series writer and the frame grabber.
//
// The code sits in the middle half of the image (both axes): a grid of
// kRows bands by kColumns columns. Columns 0 and kColumns - 1 are always
// bright (they mark the grid's edges); columns 1..kBits carry the index's
// bits, least significant first, bright for a one in even bands and dark for
// a one in odd bands. Every band says the whole index, so a frame in which
// two slices meet (half drawn) shows bands that disagree. Outside the grid
// the image is dark.
#pragma once

#include <cstdint>

namespace vx::screen {

constexpr int kBits = 10;  // up to 1024 slices
constexpr int kColumns = kBits + 2;
constexpr int kRows = 4;

// Stored values with the rescale the writer sets (slope 1, intercept -1024):
// bright is +1000 HU, dark -1000 HU, white and black in any soft-tissue window.
constexpr std::uint16_t kBright = 2024;
constexpr std::uint16_t kDark = 24;

// Whether the block at (band, column) is bright in slice `index`.
constexpr bool block_bright(int index, int band, int column) {
  if (column == 0 || column == kColumns - 1) return true;
  bool bit = ((index >> (column - 1)) & 1) != 0;
  return (band % 2 == 0) ? bit : !bit;
}

// The stored value of pixel (x, y) of slice `index` in a size x size image.
constexpr std::uint16_t pixel(int index, int size, int x, int y) {
  int lo = size / 4, span = size / 2;
  if (x < lo || y < lo || x >= lo + span || y >= lo + span) return kDark;
  int column = (x - lo) * kColumns / span;
  int band = (y - lo) * kRows / span;
  return block_bright(index, band, column) ? kBright : kDark;
}

}  // namespace vx::screen
