// Bit planes from one row of pixels: bit k of eight pixels' ink values makes one byte of
// plane k, the first pixel in the top bit.
#pragma once

#include <cstdint>

using Ink = std::uint8_t;

// Where the bytes of planes first .. first + count - 1 of one row go: plane first + c to
// out[c], byte j of the row at out[c][j]. Count is 1 to 3.
struct PlaneRows {
    int first;
    int count;
    std::uint8_t* const* out;
};

// Bytes begin .. end - 1 of each plane from ink values, one a byte, eight a plane byte.
void PackInks(const Ink* inks, int begin, int end, const PlaneRows& planes);

// Bytes 0 .. groups - 1 of each plane from 8-bit level indexes of a mode with `levels` levels
// (a power of two): an index below it has the ink levels - 1 - index, any other the ink that
// `table` (256 entries) gives it.
void PackLevelIndexes(const std::uint8_t* indexes, int groups, int levels, const Ink* table,
                      const PlaneRows& planes);
