#include "output/streamedbins.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "conversion/renditionrows.h"
#include "output/picturebin.h"
#include "output/picturebinstream.h"
#include "platform/errors/exceptions.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/bmprowreader.h"

namespace {

// Rows are read a batch at a time, so that a large picture takes few system calls.
constexpr qint64 kBatchBytes = 256 * 1024;

// The open streams of the targets, and the first of them that failed.
class TargetStreams {
public:
    TargetStreams(std::span<const BinTarget> targets, int width, int height) : targets_(targets) {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            try {
                streams_.push_back(std::make_unique<PictureBinStream>(
                    targets[i].path, targets[i].mode, width, height, PictureMemoryLimit(),
                    targets[i].placing));
            } catch (...) {
                fail(i);
                break;
            }
        }
    }

    // One row of level indexes for each mode, in the order of kRenditionModes.
    void putRow(const std::array<std::uint8_t*, 3>& levelRow) {
        each([&](std::size_t i) {
            streams_[i]->putRow(levelRow[std::size_t(targets_[i].mode) - gmBW]);
        });
    }

    // One row as RenditionRowConverter::packPlaneBits gives it.
    void putPlaneBits(const std::array<const std::uint8_t*, 3>& bits) {
        each([&](std::size_t i) { streams_[i]->putPlaneBits(bits); });
    }

    // Puts each stream still open in place, then raises the first failure.
    void close(const BinTargetEvents& events) {
        // Every file on its way to disk before the first is flushed. A failure here is met
        // again, in its turn, by close().
        try {
            for (const auto& stream : streams_) {
                stream->finish();
            }
        } catch (...) {
        }
        for (std::size_t i = 0; i < streams_.size(); ++i) {
            events.concerns(i);
            streams_[i]->close();
            streams_[i].reset();
            events.written(i);
        }
        if (failure_) {
            events.concerns(failedAt_);
            std::rethrow_exception(failure_);
        }
    }

private:
    // Puts to each stream still open; one that fails ends it and those after it.
    template <typename Put>
    void each(Put put) {
        for (std::size_t i = 0; i < streams_.size(); ++i) {
            try {
                put(i);
            } catch (...) {
                fail(i);
            }
        }
    }

    void fail(std::size_t i) {
        failure_ = std::current_exception();
        failedAt_ = i;
        streams_.resize(i);  // what comes after it is not begun, or dropped
    }

    std::span<const BinTarget> targets_;
    std::vector<std::unique_ptr<PictureBinStream>> streams_;
    std::size_t failedAt_ = 0;
    std::exception_ptr failure_;
};

}  // namespace

StreamedBins::StreamedBins(BitmapInput bitmap, const Tone& tone)
    : bitmap_(std::move(bitmap)),
      tone_(tone),
      rowBytes_(qint64(bitmap_.header.width) *
                (bitmap_.header.format == QImage::Format_Indexed8 ? 1 : 4)) {
    const qint64 w = bitmap_.header.width;
    // A row and its renditions, and a run-length picture's indexes, which its reader holds.
    if (!PixelsFit(rowBytes_ + 3 * w, 1, 1, PictureMemoryLimit()) ||
        (bitmap_.header.runLength &&
         !PixelsFit(w, bitmap_.header.height, 1, PictureMemoryLimit()))) {
        throw EOutOfResources();
    }
}

qint64 StreamedBins::heldBytes() const {
    return bitmap_.header.runLength ? qint64(bitmap_.header.width) * bitmap_.header.height : 0;
}

void StreamedBins::write(std::span<const BinTarget> targets, const BinTargetEvents& events) {
    const BmpHeader& header = bitmap_.header;
    const int w = header.width;
    const int h = header.height;
    BmpRowReader reader(*bitmap_.file, 0, header);
    TargetStreams streams(targets, w, h);
    // In the plain tone, direct colour goes straight to the planes' bits, shared by every mode:
    // from the rows as stored where the converter reads them so, else from decoded rows.
    const std::size_t planeBytes = std::size_t(PictureBinBytesPerRow(w));
    std::vector<std::uint8_t> planeBits(3 * planeBytes);
    const std::array<std::uint8_t*, 3> bits{planeBits.data(), planeBits.data() + planeBytes,
                                            planeBits.data() + 2 * planeBytes};
    if (const QImage::Format stored = reader.storedFormat(); stored != QImage::Format_Invalid) {
        const RenditionRowConverter asStored(stored, {}, tone_);
        if (asStored.packsPlaneBits()) {
            reader.readStoredRows(h, [&](const uchar* row) {  // a short file raises here
                asStored.packPlaneBits(row, w, bits);
                streams.putPlaneBits({bits[0], bits[1], bits[2]});
            });
            streams.close(events);
            return;
        }
    }

    const RenditionRowConverter converter(header.format, header.colors, tone_);

    const int batchRows =
        int(std::clamp<qint64>(kBatchBytes / std::max<qint64>(rowBytes_, 1), 1, h));
    std::vector<uchar> rows(std::size_t(rowBytes_) * batchRows);
    const bool packs = converter.packsPlaneBits();
    std::vector<std::uint8_t> levelRows(packs ? 0 : 3 * std::size_t(w));
    const std::array<std::uint8_t*, 3> levelRow{levelRows.data(), levelRows.data() + w,
                                                levelRows.data() + 2 * std::size_t(w)};
    for (int y = 0; y < h; y += batchRows) {
        const int count = std::min(batchRows, h - y);
        reader.readRows(rows.data(), qsizetype(rowBytes_), count);  // a short file raises here
        for (int r = 0; r < count; ++r) {
            const uchar* row = rows.data() + std::size_t(rowBytes_) * r;
            if (packs) {
                converter.packPlaneBits(row, w, bits);
                streams.putPlaneBits({bits[0], bits[1], bits[2]});
            } else {
                converter.convert(row, w, levelRow);
                streams.putRow(levelRow);
            }
        }
    }
    streams.close(events);
}
