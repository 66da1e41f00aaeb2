#include "output/planepacking.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PENUMBRIX_AVX2_PACKING 1
#endif

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;

// Eight bytes as one word, the first byte lowest.
inline std::uint64_t Load8(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;
}

// Bit 0 of each of eight bytes gathered into one byte, the first byte's bit in bit 7. The
// multiplier moves byte i's bit to bit 63 - i; every product term has a position of its own,
// so no carry disturbs the top byte.
inline std::uint8_t GatherBits(std::uint64_t v) {
    return static_cast<std::uint8_t>(((v & kOnes) * 0x8040201008040201u) >> 56);
}

// One byte of each plane from eight ink values held one a byte in a word.
template <int Count>
inline void PutGroup(std::uint64_t inks, const PlaneRows& planes, int j) {
    for (int c = 0; c < Count; ++c) {
        planes.out[c][j] = GatherBits(inks >> (planes.first + c));
    }
}

inline std::uint64_t LookUp8(const std::uint8_t* indexes, const Ink* table) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v |= std::uint64_t(table[indexes[i]]) << (8 * i);
    }
    return v;
}

// Eight pixels at a time: the ink of an index within the levels is the index with its level
// bits flipped.
template <int Count>
inline void PackLevelIndexesPortable(const std::uint8_t* indexes, int begin, int end, int levels,
                                     const Ink* table, const PlaneRows& planes) {
    const std::uint64_t levelBits = kOnes * std::uint64_t(levels - 1);
    for (int j = begin; j < end; ++j) {
        const std::uint64_t v = Load8(indexes + 8 * j);
        PutGroup<Count>((v & ~levelBits) == 0 ? v ^ levelBits : LookUp8(indexes + 8 * j, table),
                        planes, j);
    }
}

#ifdef PENUMBRIX_AVX2_PACKING
// Thirty-two pixels at a time: flip the level bits, reverse each run of eight so that the first
// pixel lands in the top bit, then take bit k of every byte with one movemask per plane.
template <int Count>
__attribute__((target("avx2"))) void PackLevelIndexesAvx2(const std::uint8_t* indexes, int groups,
                                                          int levels, const Ink* table,
                                                          const PlaneRows& planes) {
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const __m256i levelBits = _mm256_set1_epi8(static_cast<char>(levels - 1));
    __m128i shifts[Count];
    for (int c = 0; c < Count; ++c) {
        // Bit k of each byte to its top bit; 16-bit shifts keep each byte's own bit there.
        shifts[c] = _mm_cvtsi32_si128(7 - (planes.first + c));
    }
    int j = 0;
    for (; j + 4 <= groups; j += 4) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indexes + 8 * j));
        if (!_mm256_testz_si256(v, _mm256_andnot_si256(levelBits, _mm256_set1_epi8(-1)))) {
            PackLevelIndexesPortable<Count>(indexes, j, j + 4, levels, table, planes);
            continue;
        }
        const __m256i inks = _mm256_shuffle_epi8(_mm256_xor_si256(v, levelBits), reverse);
        for (int c = 0; c < Count; ++c) {
            const auto bits =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_sll_epi16(inks, shifts[c])));
            std::memcpy(planes.out[c] + j, &bits, sizeof bits);  // byte g: pixels 8g to 8g + 7
        }
    }
    PackLevelIndexesPortable<Count>(indexes, j, groups, levels, table, planes);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <int Count>
void PackLevelIndexesFor(const std::uint8_t* indexes, int groups, int levels, const Ink* table,
                         const PlaneRows& planes) {
#ifdef PENUMBRIX_AVX2_PACKING
    if (HasAvx2() && std::endian::native == std::endian::little) {
        PackLevelIndexesAvx2<Count>(indexes, groups, levels, table, planes);
        return;
    }
#endif
    PackLevelIndexesPortable<Count>(indexes, 0, groups, levels, table, planes);
}

template <int Count>
void PackInksFor(const Ink* inks, int begin, int end, const PlaneRows& planes) {
    for (int j = begin; j < end; ++j) {
        PutGroup<Count>(Load8(inks + 8 * j), planes, j);
    }
}

}  // namespace

void PackInks(const Ink* inks, int begin, int end, const PlaneRows& planes) {
    switch (planes.count) {
        case 1:
            PackInksFor<1>(inks, begin, end, planes);
            break;
        case 2:
            PackInksFor<2>(inks, begin, end, planes);
            break;
        default:
            PackInksFor<3>(inks, begin, end, planes);
            break;
    }
}

void PackLevelIndexes(const std::uint8_t* indexes, int groups, int levels, const Ink* table,
                      const PlaneRows& planes) {
    switch (planes.count) {
        case 1:
            PackLevelIndexesFor<1>(indexes, groups, levels, table, planes);
            break;
        case 2:
            PackLevelIndexesFor<2>(indexes, groups, levels, table, planes);
            break;
        default:
            PackLevelIndexesFor<3>(indexes, groups, levels, table, planes);
            break;
    }
}
