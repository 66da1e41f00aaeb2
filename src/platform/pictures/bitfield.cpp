#include "platform/pictures/bitfield.h"

#include <bit>

uchar WidenField(quint32 value, int bits) {
    if (bits <= 0) {
        return 0;
    }
    if (bits > 8) {
        return static_cast<uchar>(value >> (bits - 8));
    }
    if (bits >= 4) {
        return static_cast<uchar>((value << (8 - bits)) | (value >> (2 * bits - 8)));
    }
    return static_cast<uchar>((value << (8 - bits)) | (value << (8 - 2 * bits)));
}

BitField::BitField(quint32 mask) : mask_(mask) {
    if (mask == 0) {
        return;  // every value is 0
    }
    const int low = std::countr_zero(mask);
    const int bits = 32 - std::countl_zero(mask) - low;
    const int kept = bits > 8 ? 8 : bits;
    shift_ = low + (bits - kept);
    for (quint32 v = 0; v < (quint32(1) << kept); ++v) {
        widened_[v] = WidenField(v, kept);
    }
}
