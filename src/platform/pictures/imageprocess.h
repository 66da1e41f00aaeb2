// Pictures that third-party readers decode (Qt's readers and the libraries behind them) are
// decoded in the picture helper, confined as it confines itself for metafiles, so that a fault
// in a reader ends the helper and only fails the load. The helpers are kept across loads: a
// batch of small pictures does not start a process for each.
#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/files/posix.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/metafilechannel.h"
#include "platform/pictures/metafileprocess.h"
#include "platform/pictures/picture.h"

class QIODevice;

struct ImageChildLimits {
    // Processor time for each picture: a large progressive JPEG takes seconds.
    int cpuSeconds = 30;
    // How long the program waits for a picture before it ends the helper.
    int wallSeconds = 120;
    // How long a small picture's load waits for the helper that another small one holds before
    // it starts its own: a helper takes far longer to start than to decode a small picture,
    // but one that hangs on a picture must not hold up the others.
    int shareMilliseconds = 100;
};

// Helpers at rest, one for each load that ran at once, started when first needed; loads of
// small pictures (decodeWithin, prepare) share one (ImageChildLimits::shareMilliseconds).
class ImageDecoderPool {
public:
    explicit ImageDecoderPool(QString helper = MetafileHelperPath(), ImageChildLimits limits = {});
    ~ImageDecoderPool();
    ImageDecoderPool(const ImageDecoderPool&) = delete;
    ImageDecoderPool& operator=(const ImageDecoderPool&) = delete;

    // As DecodeImage (imagedecoder.h), or for the format "ico" as DecodeIcon: the picture at
    // the device's position to its end. A helper that crashes, is killed, exceeds its time or
    // answers anything but a whole picture fails the load as a picture that is not valid.
    Picture decode(QIODevice& device, const QByteArray& format, qint64 memoryLimit);

    // As decode for a bitmap, in the same request as its header is read, where the header
    // declares that decoding it holds at most `bound` bytes (DecodingBytes); none otherwise,
    // having decoded nothing.
    std::optional<Picture> decodeWithin(QIODevice& device, const QByteArray& format,
                                        qint64 memoryLimit, qint64 bound);

    // As DeclareImage (imagedecoder.h): the header's figures, or none (an invalid size) when
    // the header tells nothing, no reader takes it, or the helper fails.
    ImageDeclaration declare(QIODevice& device, qint64 memoryLimit);

    // Starts a helper for a load that is about to ask, unless one is at rest: it starts while
    // the load finds the picture's format.
    void prepare(qint64 memoryLimit);

    // How many helpers have been started.
    int started() const;

private:
    class Helper;
    class SmallLoad;
    // Sends the request for the rest of the device to a helper and reads its whole answer: the
    // reply and the memory file of a picture's pixels. Returns the helper, which the caller gives
    // back once the answer holds.
    std::unique_ptr<Helper> ask(QIODevice& device, ImageRequest& request, ImageReply& reply,
                                Descriptor& pixels, SmallLoad* small = nullptr);
    // A helper at rest, or a new one. A small load first waits a while for one that another
    // small load holds or that prepare starts.
    std::unique_ptr<Helper> take(qint64 memoryLimit, const QByteArray& format, SmallLoad* small);
    void give(std::unique_ptr<Helper> helper);

    const QString program_;
    const ImageChildLimits limits_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Helper>> idle_;
    std::condition_variable rested_;  // a helper came to rest, or a small load ended
    int smallLoads_ = 0;              // small loads that hold or start a helper
    int preparing_ = 0;               // helpers that prepare is starting
    int started_ = 0;
};

// The programs' own helpers, for the life of the process.
ImageDecoderPool& ImageDecoders();
