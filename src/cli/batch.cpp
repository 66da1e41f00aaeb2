#include "cli/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/bitmapinput.h"
#include "cli/dataformats.h"
#include "cli/orderedmessages.h"
#include "cli/outputclaims.h"
#include "cli/outputnames.h"
#include "cli/picturebudget.h"
#include "cli/reservednames.h"
#include "cli/spritework.h"
#include "conversion/conversion.h"
#include "conversion/renditionrows.h"
#include "output/picturebin.h"
#include "output/picturebinstream.h"
#include "output/tilesheet.h"
#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/fileservices.h"
#include "platform/files/pathlinks.h"
#include "platform/files/signalcleanup.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/anypicture.h"
#include "platform/pictures/bmprowreader.h"
#include "platform/pictures/pictureloader.h"

namespace {

QString Counted(int count, const char* singular, const char* plural) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? singular : plural));
}

// An icon or metafile has no picture BIN file; --info fails on it as a conversion would.
void RequireConvertible(const Picture& loaded) {
    if (loaded.width() > 0 && loaded.height() > 0) {
        loaded.pixels();  // raises for anything but a bitmap
    }
}

void WriteFile(const QString& path, QByteArrayView bytes) {
    OutputFile file(path, PictureMemoryLimit());
    file.write(bytes.data(), bytes.size());
    file.close();
}

QByteArray PngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw EOutOfResources();
    }
    return png;
}

// "-" as FILE: standard input, a picture file of any format.
bool IsStandardInput(const QString& input) {
    return input == QLatin1String("-");
}

// The outputs of standard input are named as if it were the file "stdin.bmp".
QString InputForNames(const QString& input) {
    return IsStandardInput(input) ? QStringLiteral("stdin.bmp") : input;
}

// One key for each file, however the user spelled its path and whatever links lead to it.
QByteArray FileKey(const QString& path) {
    return FileIdentity(EncodeFileName(path));
}

// The format comes from the content. Anything but a plain file (a pipe, a FIFO, a device) is
// read as a stream.
Picture LoadInput(const QString& input) {
    if (IsStandardInput(input)) {
        return LoadAnyPictureStream(STDIN_FILENO);
    }
    return LoadAnyPicture(input);
}

struct PlannedOutput {
    TGrayMode mode;   // gmBW for the mask
    QString path;     // "-" for standard output
    QString preview;  // empty for none
    bool mask = false;
};

// The files that an output writes: its own and its preview, not standard output.
QStringList FilesOf(const PlannedOutput& out) {
    QStringList files;
    for (const QString& path : {out.path, out.preview}) {
        if (!path.isEmpty() && path != QLatin1String("-")) {
            files << path;
        }
    }
    return files;
}

// Unfinished files that one input may hold at once: a streamed conversion writes all of its
// renditions together; spare room for one more.
constexpr int kUnfinishedFilesPerInput = int(kRenditionModes.size()) + 1;

// What the inputs of a run share. Each part guards itself; `inputs` is made before any input
// starts and only read after.
struct Shared {
    const CliOptions& options;
    OrderedMessages& messages;
    // The plain files among the inputs, by file identity: no output may replace one.
    QHash<QByteArray, QString> inputs;
    OutputClaims claims;  // also this run's outputs, so no input silently replaces another's
    PictureBudget memory;
};

// The plain files among the inputs, by file identity.
QHash<QByteArray, QString> PlainFilesOf(const QStringList& inputs) {
    QHash<QByteArray, QString> files;
    for (const QString& input : inputs) {
        const QByteArray name = IsStandardInput(input) ? "/dev/stdin" : EncodeFileName(input);
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            files.insert(FileIdentityOf(st.st_dev, st.st_ino), input);
        }
    }
    return files;
}

// What one input adds to the summary.
struct Tally {
    bool succeeded = false;
    int filesWritten = 0;
    int empty = 0;               // pictures without pixels
    QSet<QByteArray> folders;    // the folders written into
    QString folder;              // the last of them, as the user wrote it
    bool awayFromInput = false;  // some output went elsewhere than beside its input
};

// One input's part of the batch: loaded, converted and written (or described) through the
// same loader, conversion and writer as the window. Several run at once, each in a thread;
// what they share is in Shared, and what they say goes out in the order of the inputs.
class Batch {
public:
    Batch(Shared& shared, int index)
        : options_(shared.options),
          console_(shared.messages, index),
          shared_(shared),
          input_(shared.options.inputs[index]) {}

    // The files this input will write, as keys for OutputClaims.
    QList<QByteArray> claims() const;
    // Converts or describes the input, reporting a failure against the file it concerns.
    Tally run();

private:
    Picture load(const QString& input);
    void describe(const QString& input);
    void convert(const QString& input);
    bool streamed(const QString& input, const std::vector<PlannedOutput>& outputs);
    std::vector<PlannedOutput> plan(const QString& input) const;
    void checkOutputs(const std::vector<PlannedOutput>& outputs) const;
    void writeRendition(const QString& input, const PlannedOutput& out, const Picture& rendition,
                        int width, int height);
    PictureFigures figuresOf(TGrayMode mode, int width, int height) const;
    void wrote(const QString& path);
    void countIfEmpty(int width, int height);
    QString identifierFor(const QString& input, const PlannedOutput& out) const;

    const CliOptions& options_;
    InputMessages console_;
    Shared& shared_;
    PictureBudget::Reservation memory_;  // for the whole picture, while it is held
    QString blame_;                      // the file a failure is reported against
    const QString input_;                // the input being converted
    Tally tally_;
};

QList<QByteArray> Batch::claims() const {
    QList<QByteArray> keys;
    if (options_.info) {
        return keys;
    }
    for (const PlannedOutput& out : plan(input_)) {
        for (const QString& path : FilesOf(out)) {
            const QByteArray name = EncodeFileName(path);
            keys << FilePlace(name) << FileIdentity(name);
        }
    }
    return keys;
}

Tally Batch::run() {
    blame_ = IsStandardInput(input_) ? QStringLiteral("standard input") : input_;
    try {
        if (options_.info) {
            describe(input_);
        } else {
            convert(input_);
        }
        tally_.succeeded = true;
    } catch (const Exception& e) {
        console_.failure(blame_, e.message());
    } catch (const std::bad_alloc&) {
        console_.failure(blame_, EOutOfResources().message());
    }
    memory_ = {};
    return tally_;
}

// The whole picture of the input, its bytes reserved first from the bound that the inputs
// converted at once share (picturebudget.h). A second load gives the first reservation back
// before it waits, so that no input waits while it holds one.
Picture Batch::load(const QString& input) {
    memory_ = {};
    memory_ = shared_.memory.reserve(IsStandardInput(input)
                                         ? shared_.memory.total()
                                         : PictureBytesToReserve(input, shared_.memory.total()));
    return LoadInput(input);
}

void Batch::describe(const QString& input) {
    const Picture loaded = load(input);
    RequireConvertible(loaded);
    const SpriteWork& work = options_.sprite;
    const QSize size = SpriteSize(QSize(loaded.width(), loaded.height()), work);
    const int w = size.width();
    const int h = size.height();
    countIfEmpty(w, h);
    QString text = QStringLiteral("%1: width %2, height %3").arg(input).arg(w).arg(h);
    if (size != QSize(loaded.width(), loaded.height())) {
        text += QStringLiteral(" (fitted from %1 x %2)").arg(loaded.width()).arg(loaded.height());
    }
    text += QLatin1Char('\n');
    if (work.sheet(w, h)) {
        const auto tiles = TileRects(w, h, work.tiles).size();
        text += QStringLiteral("  tiles: %1 of %2 x %3\n")
                    .arg(tiles)
                    .arg(work.tiles.width())
                    .arg(work.tiles.height());
    }
    std::vector<std::pair<QString, TGrayMode>> files;
    for (TGrayMode mode : options_.modes) {
        files.emplace_back(ModeName(mode), mode);
    }
    if (work.mask) {
        files.emplace_back(QStringLiteral("mask"), gmBW);
    }
    for (const auto& [name, mode] : files) {
        const PictureFigures figures = figuresOf(mode, w, h);
        text += QStringLiteral("  %1: planes %2, bytes per row %3, file size %4\n")
                    .arg(name)
                    .arg(figures.planes)
                    .arg(figures.bytesPerRow)
                    .arg(PictureBinSize(mode, figures.width, figures.height) *
                         std::max(figures.tiles, 1));
    }
    blame_ = QStringLiteral("standard output");
    console_.output(EncodeFileName(text));
}

std::vector<PlannedOutput> Batch::plan(const QString& input) const {
    std::vector<PlannedOutput> outputs;
    for (TGrayMode mode : options_.modes) {
        PlannedOutput out{mode, options_.output, QString()};
        if (out.path.isEmpty()) {
            const QString named = InputForNames(input);
            out.path =
                OutputPath(named, options_.directory, OutputFileName(named, mode, options_.format));
        }
        if (options_.preview) {
            out.preview = PreviewPath(out.path);
        }
        outputs.push_back(out);
    }
    if (options_.sprite.mask) {
        PlannedOutput out{gmBW, QString(), QString(), true};
        if (options_.output.isEmpty()) {
            const QString named = InputForNames(input);
            out.path = OutputPath(named, options_.directory, MaskFileName(named, options_.format));
        } else {
            out.path = MaskPath(options_.output);
        }
        if (options_.preview) {
            out.preview = PreviewPath(out.path);
        }
        outputs.push_back(out);
    }
    return outputs;
}

void Batch::wrote(const QString& path) {
    ++tally_.filesWritten;
    if (path != QLatin1String("-")) {
        shared_.claims.wrote(FileKey(path));
        tally_.folder = QFileInfo(path).path();
        tally_.folders.insert(FileKey(tally_.folder));
        tally_.awayFromInput =
            tally_.awayFromInput || FileKey(tally_.folder) != FileKey(QFileInfo(input_).path());
    }
    if (options_.verbose) {
        console_.note(
            QStringLiteral("Wrote %1")
                .arg(path == QLatin1String("-") ? QStringLiteral("standard output") : path));
    }
}

void Batch::countIfEmpty(int width, int height) {
    if (width <= 0 || height <= 0) {
        ++tally_.empty;
    }
}

// --name for the only input, with the mode appended when it has several outputs; otherwise
// the output's file name made an identifier, with "pic_" before a reserved word ("-o ld.asm").
QString Batch::identifierFor(const QString& input, const PlannedOutput& out) const {
    if (!options_.name.isEmpty() && options_.inputs.size() == 1) {
        if (out.mask) {
            return options_.name + QStringLiteral("_mask");
        }
        return options_.modes.size() == 1 ? options_.name
                                          : options_.name + QLatin1Char('_') + ModeName(out.mode);
    }
    const QString named = out.path == QLatin1String("-")
                              ? OutputFileName(InputForNames(input), out.mode, options_.format)
                              : out.path;
    const QString identifier = CIdentifier(NameWithoutExtension(named));
    return IsReservedName(identifier, options_.format, options_.asmStyle)
               ? QStringLiteral("pic_") + identifier
               : identifier;
}

// Refuses, before anything is written, an output that is an input, that an earlier input
// wrote, or that is another output of this input (a preview included), as files: links lead
// where they lead.
void Batch::checkOutputs(const std::vector<PlannedOutput>& outputs) const {
    QHash<QByteArray, QString> planned;
    for (const PlannedOutput& out : outputs) {
        for (const QString& path : FilesOf(out)) {
            const QByteArray key = FileKey(path);
            if (const auto input = shared_.inputs.constFind(key); input != shared_.inputs.cend()) {
                throw Exception(QStringLiteral("%1 and %2 are the same file").arg(path, *input));
            }
            if (shared_.claims.written(key)) {
                throw Exception(
                    QStringLiteral("%1 was already written for another input").arg(path));
            }
            if (const auto other = planned.constFind(key); other != planned.cend()) {
                throw Exception(QStringLiteral("%1 and %2 are the same file").arg(*other, path));
            }
            planned.insert(key, path);
        }
    }
}

void Batch::convert(const QString& input) {
    const std::vector<PlannedOutput> outputs = plan(input);
    checkOutputs(outputs);
    if (streamed(input, outputs)) {
        return;
    }

    // The loaded picture is the largest thing held: the sprite work drops it, and each
    // rendition goes once it is written, so that large pictures convert in little memory.
    Sprite sprite = MakeSprite(load(input), options_.sprite, options_.modes);
    const int w = sprite.width;
    const int h = sprite.height;
    countIfEmpty(w, h);
    for (const PlannedOutput& out : outputs) {
        Picture& rendition = out.mask ? sprite.mask : sprite.renditions.of(out.mode);
        writeRendition(input, out, rendition, w, h);
        if (!out.preview.isEmpty() && !rendition.image().isNull()) {  // PNG needs pixels
            blame_ = out.preview;
            WriteFile(out.preview, PngOf(rendition.image()));
            wrote(out.preview);
        }
        rendition = Picture();
    }
}

// Picture BIN files of a plain BMP file are made row by row as the file is read, in memory
// that does not grow with the picture's height. Previews, standard input and output, the
// source formats and pictures in other formats need the whole picture, and go the
// whole-picture way; so do empty pictures.
// Outputs end as they would there: those before a failing one are written, those after it not
// begun, and a failed read leaves every target as it was.
bool Batch::streamed(const QString& input, const std::vector<PlannedOutput>& outputs) {
    if (options_.format != OutputFormat::Bin || IsStandardInput(input) || options_.sprite.any()) {
        return false;
    }
    for (const PlannedOutput& out : outputs) {
        if (out.path == QLatin1String("-") || !out.preview.isEmpty()) {
            return false;
        }
    }
    std::optional<BitmapInput> bitmap = OpenBitmapInput(input);
    if (!bitmap) {
        return false;
    }
    const BmpHeader& header = bitmap->header;
    const int w = header.width;
    const int h = header.height;
    const qint64 rowBytes = qint64(w) * (header.format == QImage::Format_Indexed8 ? 1 : 4);
    // A row and its renditions, and a run-length picture's indexes, which its reader holds.
    if (!PixelsFit(rowBytes + 3 * qint64(w), 1, 1, PictureMemoryLimit()) ||
        (header.runLength && !PixelsFit(w, h, 1, PictureMemoryLimit()))) {
        throw EOutOfResources();
    }
    if (header.runLength) {
        memory_ = shared_.memory.reserve(qint64(w) * h);
    }
    BmpRowReader reader(*bitmap->file, 0, header);
    const RenditionRowConverter converter(header.format, header.colors);
    // Rows are read a batch at a time, so that a large picture takes few system calls.
    constexpr qint64 kBatchBytes = 256 * 1024;
    const int batchRows =
        int(std::clamp<qint64>(kBatchBytes / std::max<qint64>(rowBytes, 1), 1, h));
    std::vector<uchar> rows(std::size_t(rowBytes) * batchRows);
    std::vector<std::uint8_t> levelRows(3 * std::size_t(w));
    const std::array<std::uint8_t*, 3> levelRow{levelRows.data(), levelRows.data() + w,
                                                levelRows.data() + 2 * std::size_t(w)};

    std::vector<std::unique_ptr<PictureBinStream>> streams;
    std::size_t failedAt = outputs.size();  // the first output that failed
    std::exception_ptr failure;
    const auto fail = [&](std::size_t i) {
        failure = std::current_exception();
        failedAt = i;
        streams.resize(i);  // what comes after it is not begun, or dropped
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        try {
            streams.push_back(
                std::make_unique<PictureBinStream>(outputs[i].path, outputs[i].mode, w, h));
        } catch (...) {
            fail(i);
            break;
        }
    }
    // Read to the end even when every output failed: a short file is reported before them,
    // as when the whole picture is loaded first.
    for (int y = 0; y < h; y += batchRows) {
        const int count = std::min(batchRows, h - y);
        reader.readRows(rows.data(), qsizetype(rowBytes), count);  // a short file raises here
        for (int r = 0; r < count; ++r) {
            converter.convert(rows.data() + std::size_t(rowBytes) * r, w, levelRow);
            for (std::size_t i = 0; i < streams.size(); ++i) {
                try {
                    streams[i]->putRow(levelRow[std::size_t(outputs[i].mode) - gmBW]);
                } catch (...) {
                    fail(i);
                }
            }
        }
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        blame_ = outputs[i].path;
        streams[i]->close();
        streams[i].reset();
        wrote(outputs[i].path);
    }
    if (failure) {
        blame_ = outputs[failedAt].path;
        std::rethrow_exception(failure);
    }
    return true;
}

void Batch::writeRendition(const QString& input, const PlannedOutput& out, const Picture& rendition,
                           int width, int height) {
    const bool toStandardOutput = out.path == QLatin1String("-");
    blame_ = toStandardOutput ? QStringLiteral("standard output") : out.path;
    if (options_.format == OutputFormat::Bin && !toStandardOutput &&
        !options_.sprite.sheet(width, height)) {
        WritePictureBin(out.path, rendition, out.mode, width, height, [](const QString&) {});
    } else {
        QByteArray bytes = SpriteBin(rendition, out.mode, width, height, options_.sprite);
        if (options_.format != OutputFormat::Bin) {
            const QString identifier = identifierFor(input, out);
            PictureFigures figures = figuresOf(out.mode, width, height);
            figures.mask = out.mask;
            bytes = options_.format == OutputFormat::C
                        ? FormatCHeader(identifier, figures, bytes, options_.rows)
                        : FormatAsm(identifier, figures, bytes,
                                    SourceLayout{options_.asmStyle, options_.rows});
        }
        if (toStandardOutput) {
            console_.output(bytes);
        } else {
            WriteFile(out.path, bytes);
        }
    }
    wrote(out.path);
}

// The figures of one picture of the output: the whole picture, or one tile of a sheet.
PictureFigures Batch::figuresOf(TGrayMode mode, int width, int height) const {
    const QSize& tile = options_.sprite.tiles;
    if (options_.sprite.sheet(width, height)) {
        PictureFigures figures{tile.width(), tile.height(), LevelTableOf(mode)->planes,
                               PictureBinBytesPerRow(tile.width())};
        figures.tiles = (width / tile.width()) * (height / tile.height());
        return figures;
    }
    return {width, height, LevelTableOf(mode)->planes, PictureBinBytesPerRow(width)};
}

}  // namespace

QString SummaryLine(bool info, int succeeded, int failed, int filesWritten, int empty,
                    const QString& folder) {
    const int total = succeeded + failed;
    const QString pictures =
        failed == 0
            ? Counted(total, "picture", "pictures")
            : QStringLiteral("%1 of %2").arg(succeeded).arg(Counted(total, "picture", "pictures"));
    QString line = info ? QStringLiteral("Read %1").arg(pictures)
                        : QStringLiteral("Converted %1 into %2")
                              .arg(pictures, Counted(filesWritten, "file", "files"));
    if (!info && !folder.isEmpty()) {
        line += QStringLiteral(" in %1").arg(folder);
    }
    if (empty > 0) {
        line += QStringLiteral("; %1").arg(Counted(empty, "empty picture", "empty pictures"));
    }
    if (failed > 0) {
        line += QStringLiteral("; %1 failed").arg(failed);
    }
    return line + QLatin1Char('.');
}

int RunBatch(const CliOptions& options, Console& console) {
    if (!options.directory.isEmpty() && !MakeFolders(options.directory)) {
        console.failure(options.directory, QStringLiteral("Cannot create folder"));
        return 1;
    }
    const int total = static_cast<int>(options.inputs.size());
    const int jobs = options.jobs > 0 ? options.jobs : QThread::idealThreadCount();
    const int workers = std::clamp(jobs, 1, std::max(total, 1));
    MakeRoomForUnfinishedFiles(workers * kUnfinishedFilesPerInput);

    QStringList names;
    for (const QString& input : options.inputs) {
        names << QFileInfo(input).fileName();
    }
    OrderedMessages messages(console, names);
    Shared shared{options, messages, PlainFilesOf(options.inputs), OutputClaims(total),
                  PictureBudget(PictureMemoryLimit())};
    std::vector<Tally> tallies(total);

    // Each worker takes the next input. Its claims are made as it is taken, so in the order
    // of the inputs; it then waits only for earlier inputs that write the same files.
    std::mutex taking;
    int next = 0;
    const auto work = [&] {
        for (;;) {
            std::unique_ptr<Batch> batch;
            int i;
            {
                const std::lock_guard lock(taking);
                if (next == total) {
                    return;
                }
                i = next++;
                batch = std::make_unique<Batch>(shared, i);
                shared.claims.claim(i, batch->claims());
            }
            shared.claims.awaitEarlier(i);
            tallies[i] = batch->run();
            batch.reset();
            shared.claims.finish(i);
            messages.finish(i);
        }
    };
    std::vector<std::thread> threads;
    try {
        while (int(threads.size()) + 1 < workers) {
            threads.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those there are do the work.
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }

    int failed = 0;
    Tally all;
    for (int i = 0; i < total; ++i) {
        const Tally& tally = tallies[i];
        failed += !tally.succeeded || messages.failedLate(i) ? 1 : 0;
        all.filesWritten += tally.filesWritten;
        all.empty += tally.empty;
        all.folders.unite(tally.folders);
        if (!tally.folder.isEmpty()) {
            all.folder = tally.folder;
        }
        all.awayFromInput = all.awayFromInput || tally.awayFromInput;
    }
    if (!options.quiet) {
        const bool oneFolderElsewhere = all.folders.size() == 1 && all.awayFromInput;
        console.note(SummaryLine(options.info, total - failed, failed, all.filesWritten, all.empty,
                                 oneFolderElsewhere ? all.folder : QString()));
    }
    return failed == 0 ? 0 : 1;
}
