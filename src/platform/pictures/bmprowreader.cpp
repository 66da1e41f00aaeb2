#include "platform/pictures/bmprowreader.h"

#include <QIODevice>
#include <QRgb>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/errors/exceptions.h"
#include "platform/pictures/bitfield.h"

namespace {

// Stored bytes read with one call: large enough that the calls cost nothing next to the
// copy, small enough to stay in the cache while the rows are decoded.
constexpr qint64 kBatchBytes = qint64(256) << 10;
constexpr qint64 kRunLengthChunk = qint64(64) << 10;

[[noreturn]] void ShortRead() {
    throw EReadError(MessageText(Message::StreamReadError));
}

enum class RowKind { Bits1, Bits4, Bits8, Bits16, Bits24, Bits32Plain, Bits32Fields };

// How the uncompressed rows of the header's depth and masks are decoded.
RowKind RowKindOf(const BmpHeader& header) {
    switch (header.bitCount) {
        case 1:
            return RowKind::Bits1;
        case 4:
            return RowKind::Bits4;
        case 8:
            return RowKind::Bits8;
        case 16:
            return RowKind::Bits16;
        case 24:
            return RowKind::Bits24;
        default: {
            const auto& m = header.masks;
            const bool plain = m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF &&
                               (m[3] == 0 || m[3] == 0xFF000000u);
            return plain ? RowKind::Bits32Plain : RowKind::Bits32Fields;
        }
    }
}

void Decode1(const uchar* __restrict in, uchar* __restrict out, int w) {
    const int whole = w / 8;
    for (int i = 0; i < whole; ++i) {
        const unsigned b = in[i];
        for (int k = 0; k < 8; ++k) {
            out[8 * i + k] = static_cast<uchar>((b >> (7 - k)) & 1);
        }
    }
    for (int x = whole * 8; x < w; ++x) {
        out[x] = static_cast<uchar>((in[x >> 3] >> (7 - (x & 7))) & 1);
    }
}

void Decode4(const uchar* __restrict in, uchar* __restrict out, int w) {
    const int whole = w / 2;
    for (int i = 0; i < whole; ++i) {
        out[2 * i] = in[i] >> 4;
        out[2 * i + 1] = in[i] & 0x0F;
    }
    if (w & 1) {
        out[w - 1] = in[whole] >> 4;
    }
}

// Four pixels from three 32-bit loads: the per-byte form runs at a third of the speed.
void Decode24Scalar(const uchar* __restrict in, QRgb* __restrict out, int x, int w) {
    in += 3 * qsizetype(x);
    for (; x + 4 <= w; x += 4, in += 12) {
        const quint32 a = qFromLittleEndian<quint32>(in);
        const quint32 b = qFromLittleEndian<quint32>(in + 4);
        const quint32 c = qFromLittleEndian<quint32>(in + 8);
        out[x] = 0xFF000000u | a;
        out[x + 1] = 0xFF000000u | (a >> 24) | (b << 8);
        out[x + 2] = 0xFF000000u | (b >> 16) | (c << 16);
        out[x + 3] = 0xFF000000u | (c >> 8);
    }
    for (; x < w; ++x, in += 3) {
        out[x] = 0xFF000000u | (QRgb(in[2]) << 16) | (QRgb(in[1]) << 8) | in[0];
    }
}

#if defined(__x86_64__)
// Four pixels a shuffle. A load takes 16 bytes for 12, so it stops while 16 remain in the row.
__attribute__((target("ssse3"))) void Decode24Ssse3(const uchar* __restrict in,
                                                    QRgb* __restrict out, int w) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 6 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_or_si128(_mm_shuffle_epi8(v, spread), opaque));
    }
    Decode24Scalar(in, out, x, w);
}
#endif

void Decode24(const uchar* __restrict in, QRgb* __restrict out, int w) {
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        Decode24Ssse3(in, out, w);
        return;
    }
#endif
    Decode24Scalar(in, out, 0, w);
}

// 32 bits with the blue, green and red bytes in place: the top byte is alpha or unused.
void Decode32Plain(const uchar* __restrict in, QRgb* __restrict out, int w, QRgb opaque) {
    for (int x = 0; x < w; ++x) {
        out[x] = qFromLittleEndian<quint32>(in + 4 * x) | opaque;
    }
}

}  // namespace

// What a row of 16 or 32 bits needs to become colours, made once a file.
struct BmpPixelTables {
    explicit BmpPixelTables(const BmpHeader& header)
        : red(header.masks[0]),
          green(header.masks[1]),
          blue(header.masks[2]),
          alpha(header.masks[3]),
          hasAlpha(header.masks[3] != 0) {}

    QRgb colour(quint32 pixel) const {
        return qRgba(red(pixel), green(pixel), blue(pixel), hasAlpha ? alpha(pixel) : 0xFF);
    }

    BitField red;
    BitField green;
    BitField blue;
    BitField alpha;
    bool hasAlpha;
    // Every 16-bit pixel's colour, filled for 16-bit files only.
    std::vector<QRgb> colours16;
};

namespace {

// Decodes one stored row of `w` pixels: indexes for 8 bits or fewer, else colours through
// `tables`; `opaque` is the alpha of a plain 32-bit pixel without an alpha channel.
void DecodeRow(RowKind kind, const uchar* in, uchar* out, int w, const BmpPixelTables* tables,
               QRgb opaque) {
    auto* rgb = reinterpret_cast<QRgb*>(out);
    switch (kind) {
        case RowKind::Bits1:
            Decode1(in, out, w);
            break;
        case RowKind::Bits4:
            Decode4(in, out, w);
            break;
        case RowKind::Bits8:
            std::memcpy(out, in, size_t(w));
            break;
        case RowKind::Bits16: {
            const QRgb* colours = tables->colours16.data();
            for (int x = 0; x < w; ++x) {
                rgb[x] = colours[in[2 * x] | (unsigned(in[2 * x + 1]) << 8)];
            }
            break;
        }
        case RowKind::Bits24:
            Decode24(in, rgb, w);
            break;
        case RowKind::Bits32Plain:
            Decode32Plain(in, rgb, w, opaque);
            break;
        case RowKind::Bits32Fields:
            for (int x = 0; x < w; ++x) {
                rgb[x] = tables->colour(qFromLittleEndian<quint32>(in + 4 * x));
            }
            break;
    }
}

}  // namespace

BmpRowReader::BmpRowReader(QIODevice& device, qint64 start, const BmpHeader& header)
    : device_(device),
      start_(start),
      header_(header),
      rowBytes_((qint64(header.width) * header.bitCount + 31) / 32 * 4) {
    if (header.bitCount > 8) {
        tables_ = std::make_unique<BmpPixelTables>(header_);
        if (header.bitCount == 16) {
            tables_->colours16.resize(0x10000);
            for (quint32 p = 0; p < 0x10000; ++p) {
                tables_->colours16[p] = tables_->colour(p);
            }
        }
    }
}

BmpRowReader::~BmpRowReader() = default;

void BmpRowReader::readAt(qint64 offset, uchar* dst, qint64 size) {
    if (!device_.seek(start_ + offset)) {
        ShortRead();
    }
    while (size > 0) {
        const qint64 got = device_.read(reinterpret_cast<char*>(dst), size);
        if (got <= 0) {
            ShortRead();
        }
        dst += got;
        size -= got;
    }
}

void BmpRowReader::readRows(uchar* dst, qsizetype stride, int count) {
    count = std::min(count, header_.height - next_);
    if (count <= 0) {
        return;
    }
    if (!header_.runLength) {
        readPlainRows(dst, stride, count);
        return;
    }
    // Run-length data is stored from the bottom row up and may jump anywhere above: a top row
    // is known only once the whole picture is decoded. Decoded into the caller's rows when
    // they are the whole picture, else once into a picture of our own.
    if (next_ == 0 && count == header_.height) {
        decodeRunLength(dst, stride);
        next_ = count;
        return;
    }
    if (decoded_.empty()) {
        decoded_.resize(size_t(header_.width) * size_t(header_.height));
        decodeRunLength(decoded_.data(), header_.width);
    }
    for (int i = 0; i < count; ++i) {
        std::memcpy(dst + i * stride, decoded_.data() + size_t(next_ + i) * header_.width,
                    header_.width);
    }
    next_ += count;
}

void BmpRowReader::readPlainRows(uchar* dst, qsizetype stride, int count) {
    const RowKind kind = RowKindOf(header_);
    const QRgb opaque = header_.masks[3] == 0 ? 0xFF000000u : 0;
    storedRows(count, [&](const uchar* in) {
        DecodeRow(kind, in, dst, header_.width, tables_.get(), opaque);
        dst += stride;
    });
}

QImage::Format BmpRowReader::storedFormat() const {
    if (header_.runLength) {
        return QImage::Format_Invalid;
    }
    switch (RowKindOf(header_)) {
        case RowKind::Bits24:
            return QImage::Format_BGR888;
        case RowKind::Bits32Plain:
            return QImage::Format_RGB32;
        default:
            return QImage::Format_Invalid;
    }
}

void BmpRowReader::readStoredRows(int count, const std::function<void(const uchar*)>& row) {
    count = std::min(count, header_.height - next_);
    if (count > 0) {
        storedRows(count, row);
    }
}

void BmpRowReader::storedRows(int count, const std::function<void(const uchar*)>& row) {
    const int h = header_.height;
    const qint64 batchRows = std::max<qint64>(1, kBatchBytes / rowBytes_);
    if (batch_.empty()) {
        batch_.resize(size_t(std::min<qint64>(batchRows, h) * rowBytes_));
    }
    int done = 0;
    while (done < count) {
        const int n = int(std::min<qint64>(batchRows, count - done));
        const int top = next_ + done;  // the batch's first row, counted from the top
        // The batch's rows lie together in the file, in reverse order when stored bottom-up.
        const int firstStored = header_.topDown ? top : h - top - n;
        readAt(header_.dataStart + qint64(firstStored) * rowBytes_, batch_.data(),
               qint64(n) * rowBytes_);
        for (int i = 0; i < n; ++i) {
            row(batch_.data() + (header_.topDown ? i : n - 1 - i) * rowBytes_);
        }
        done += n;
    }
    next_ += count;
}

namespace {

// The run-length data, a chunk at a time, up to the file's end as its header found it.
class RunLengthInput {
public:
    RunLengthInput(qint64 from, qint64 to, auto readAt) : pos_(from), end_(to), readAt_(readAt) {}

    bool next(uchar& byte) {
        if (at_ == filled_) {
            refill();
            if (filled_ == 0) {
                return false;
            }
        }
        byte = chunk_[at_++];
        return true;
    }

private:
    void refill() {
        const qint64 size = std::min(kRunLengthChunk, end_ - pos_);
        at_ = 0;
        filled_ = size > 0 ? size : 0;
        if (filled_ > 0) {
            readAt_(pos_, chunk_.data(), filled_);
            pos_ += filled_;
        }
    }

    qint64 pos_;
    qint64 end_;
    std::function<void(qint64, uchar*, qint64)> readAt_;
    std::array<uchar, kRunLengthChunk> chunk_{};
    qint64 at_ = 0;
    qint64 filled_ = 0;
};

// Reads `count` pixels as stored after an escape, padded to an even count of bytes, into the
// row from `x` (what passes its end of `w` is dropped); false when the data ends first.
bool ReadAbsoluteRun(RunLengthInput& input, uchar* row, qint64 x, int count, int w, bool four) {
    const int bytes = four ? (count + 1) / 2 : count;
    int i = 0;
    for (int k = 0; k < bytes; ++k) {
        uchar v;
        if (!input.next(v)) {
            return false;
        }
        for (int half = 0; half < (four ? 2 : 1) && i < count; ++half, ++i) {
            if (x + i < w) {
                row[x + i] = four ? (half == 0 ? v >> 4 : v & 0x0F) : v;
            }
        }
    }
    if (bytes & 1) {
        uchar pad;
        input.next(pad);
    }
    return true;
}

}  // namespace

void BmpRowReader::decodeRunLength(uchar* dst, qsizetype stride) {
    const int w = header_.width;
    const int h = header_.height;
    const bool four = header_.encoding == BmpHeader::Encoding::Rle4;
    for (int y = 0; y < h; ++y) {
        std::memset(dst + qsizetype(y) * stride, 0, size_t(w));
    }
    auto input = std::make_unique<RunLengthInput>(
        header_.dataStart, header_.fileLength,
        [this](qint64 offset, uchar* to, qint64 size) { readAt(offset, to, size); });

    // Stored rows count from the bottom; a top-down file stores the top row first.
    const auto rowOf = [&](int stored) {
        return dst + qsizetype(header_.topDown ? stored : h - 1 - stored) * stride;
    };
    // Pixel `i` of a run, `value` holding two for four bits: the high half first.
    const auto pixelOf = [four](uchar value, int i) -> uchar {
        return four ? ((i & 1) ? value & 0x0F : value >> 4) : value;
    };
    qint64 x = 0;  // may pass the row's end: what lies beyond it is dropped
    int stored = 0;
    uchar b;
    uchar c;
    while (stored < h && input->next(b)) {
        if (b != 0) {  // a run of one value, or of two alternating for four bits
            if (!input->next(c)) {
                break;
            }
            uchar* row = rowOf(stored);
            const qint64 end = std::min<qint64>(w, x + b);
            for (int i = 0; x + i < end; ++i) {
                row[x + i] = pixelOf(c, i);
            }
            x += b;
            continue;
        }
        if (!input->next(c) || c == 1) {
            break;  // end of the picture: the rest keeps index 0
        }
        if (c == 0) {  // end of the row
            x = 0;
            ++stored;
        } else if (c == 2) {  // move right and up, leaving what lies between
            uchar dx;
            uchar dy;
            if (!input->next(dx) || !input->next(dy)) {
                break;
            }
            x += dx;
            stored += dy;
        } else {  // c values as stored
            if (!ReadAbsoluteRun(*input, rowOf(stored), x, c, w, four)) {
                return;
            }
            x += c;
        }
    }
}
