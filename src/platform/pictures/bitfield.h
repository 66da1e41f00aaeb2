// One colour field of a 16- or 32-bit pixel, widened to 8 bits the way the Windows drawing
// layer does it: by repeating the field's bits, so that a field's largest value is 255.
#pragma once

#include <QtGlobal>
#include <array>

// The 8-bit value of a field of `bits` bits (0 to 32) holding `value`: 4 to 8 bits repeat
// below themselves ((v << (8 - n)) | (v >> (2n - 8))), fewer than 4 bits are put at the top
// and once more right below them, and more than 8 bits keep their top 8.
uchar WidenField(quint32 value, int bits);

// A mask of any bits: its field starts at the mask's lowest set bit and reaches its highest.
class BitField {
public:
    explicit BitField(quint32 mask);

    uchar operator()(quint32 pixel) const { return widened_[(pixel & mask_) >> shift_]; }

private:
    quint32 mask_;
    int shift_ = 0;  // down to the field's top 8 bits at most
    std::array<uchar, 256> widened_{};
};
