#include "cli/inputjob.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>
#include <new>

#include "cli/calcoutput.h"
#include "cli/messages.h"
#include "cli/reports.h"
#include "output/picturebin.h"
#include "output/spritework.h"
#include "output/streamedbins.h"
#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/fileservices.h"
#include "platform/files/pathlinks.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/anypicture.h"
#include "platform/pictures/pictureloader.h"

namespace {

// What a small picture's load reserves before the helper reads its header and, in the same
// request, decodes it where it fits: most sprites, and pictures up to about 360 x 360.
constexpr qint64 kSmallPictureBytes = 1 << 20;

// An icon or metafile has no picture BIN file; --info fails on it as a conversion would.
void RequireConvertible(const Picture& loaded) {
    if (loaded.width() > 0 && loaded.height() > 0) {
        loaded.pixels();  // raises for anything but a bitmap
    }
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

// An output as messages name it.
QString Named(const QString& path) {
    return IsStandardOutput(path) ? StandardOutputName() : path;
}

// One key for each file, however the user spelled its path and whatever links lead to it.
QByteArray FileKey(const QString& path) {
    return FileIdentity(EncodeFileName(path));
}

// The format comes from the content, but for metafiles. Anything but a plain file (a pipe, a FIFO,
// a device) is read as a stream.
Picture LoadInput(const QString& input, const CliOptions& options) {
    if (options.binSize.isValid()) {
        return LoadPictureBin(input, options);
    }
    if (IsStandardInput(input)) {
        return LoadAnyPictureStream(STDIN_FILENO);
    }
    if (std::optional<Picture> variables = LoadCalcVariableFile(input)) {
        return std::move(*variables);
    }
    // A drawing has no pixels to convert: said before it is drawn, which may take the memory
    // of a picture of any size its header declares.
    if (PictureKindOfName(input) == Picture::Kind::Metafile) {
        throw EInvalidOperation(MessageText(Message::NotABitmap));
    }
    return LoadAnyPicture(input);
}

}  // namespace

QString InputName(const QString& input) {
    return IsStandardInput(input) ? StandardInputName() : input;
}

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

QList<QByteArray> InputJob::claims() const {
    QList<QByteArray> keys;
    if (options_.info || options_.bank()) {  // a bank is written by the batch, at the end
        return keys;
    }
    for (const PlannedOutput& out : PlanOutputs(options_, input_)) {
        for (const QString& path : FilesOf(out)) {
            const QByteArray name = EncodeFileName(path);
            keys << FilePlace(name) << FileIdentity(name);
        }
    }
    return keys;
}

Tally InputJob::run() {
    blame_ = InputName(input_);
    try {
        if (options_.info) {
            describe();
        } else {
            convert();
        }
        tally_.succeeded = true;
    } catch (const EFOpenError& e) {
        console_.failure(blame_, CannotOpenText(e.message(), e.systemError()));
    } catch (const Exception& e) {
        console_.failure(blame_, e.message());
    } catch (const std::bad_alloc&) {
        console_.failure(blame_, EOutOfResources().message());
    }
    memory_ = {};
    return tally_;
}

// The whole picture of the input, its bytes reserved first from the bound that the inputs
// converted at once share (picturebudget.h), with the `kept` old bytes of the outputs and,
// when `converting`, the bytes of the work on it. A second load gives the first reservation
// back before it waits, so that no input waits while it holds one. Once the picture is here,
// what it and its work really take must lie within the reservation, as a picture beyond the
// bound fails: so it does where nothing told its size before.
Picture InputJob::load(qint64 kept, bool converting) {
    memory_ = {};
    const qint64 total = shared_.memory.total();
    const DeclaredPicture declared =
        IsStandardInput(input_) ? DeclaredPicture{total, {}} : DeclaredPictureOf(input_, total);
    const auto work = [&](QSize size) { return converting ? WorkBytes(size, options_) : 0; };
    // What the decoding holds in passing is given back before the work begins.
    reserve(declared.bytes,
            std::max(declared.passing, declared.size.isValid() ? work(declared.size) : 0), kept);
    Picture picture = LoadInput(input_, options_);
    if (converting && picture.isBitmap()) {
        const QSize size(picture.width(), picture.height());
        const qint64 held = picture.pixels().sizeInBytes();
        if (held + work(size) + kept > memory_.bytes()) {
            throw EOutOfResources();
        }
    }
    return picture;
}

// A picture that Qt's readers decode, read and decoded in one request to the helper within a
// small reservation made first; none where the picture is another kind, its header tells
// nothing, or it or its work needs more, having kept nothing of it.
std::optional<Picture> InputJob::loadSmall(qint64 kept, bool converting) {
    memory_ = {};
    if (IsStandardInput(input_) || options_.binSize.isValid() ||
        kSmallPictureBytes > shared_.memory.total() - kept) {
        return std::nullopt;
    }
    memory_ = shared_.memory.reserve(kSmallPictureBytes + kept);
    std::optional<Picture> picture = LoadSmallPicture(input_, kSmallPictureBytes);
    if (picture && converting && picture->isBitmap()) {
        const QSize size(picture->width(), picture->height());
        const qint64 held = picture->pixels().sizeInBytes();
        if (held + WorkBytes(size, options_) + kept > memory_.bytes()) {
            picture.reset();
        }
    }
    if (!picture) {
        memory_ = {};
    }
    return picture;
}

// Reserves the `held` bytes of the picture, at most the whole bound (a larger picture is
// loaded alone and fails as it fails alone), the `work` on it and the `kept` old bytes of
// outputs written over in place. These are held all at once: what does not fit beside the
// picture fails before any file is touched.
void InputJob::reserve(qint64 held, qint64 work, qint64 kept) {
    const qint64 total = shared_.memory.total();
    held = std::min(held, total);
    if (kept > total - held || (held < total && work > total - held - kept)) {
        throw EOutOfResources();
    }
    if (held + work + kept > 0) {
        memory_ = shared_.memory.reserve(held + work + kept);
    }
}

// The old bytes that the outputs' saves keep while they write over their files.
qint64 InputJob::keptBytes(const std::vector<PlannedOutput>& outputs) const {
    QStringList files;
    for (const PlannedOutput& out : outputs) {
        files << FilesOf(out);
    }
    return BytesKeptInPlace(files);
}

void InputJob::describe() {
    std::optional<Picture> small = loadSmall(0, false);
    const Picture loaded = small ? std::move(*small) : load(0, false);
    RequireConvertible(loaded);
    const InfoFigures figures =
        InfoFiguresOf(input_, QSize(loaded.width(), loaded.height()), options_);
    countIfEmpty(figures.size.width(), figures.size.height());
    const QString text = InfoText(figures);
    blame_ = StandardOutputName();
    console_.output(EncodeFileName(text));
}

void InputJob::wrote(const QString& path) {
    ++tally_.filesWritten;
    if (!IsStandardOutput(path)) {
        shared_.claims.wrote(index_, path, FileKey(path));
        tally_.folder = QFileInfo(path).path();
        const QByteArray folder = FileKey(tally_.folder);
        tally_.folders.insert(folder);
        tally_.awayFromInput = tally_.awayFromInput || folder != FileKey(QFileInfo(input_).path());
    }
    if (options_.verbose) {
        console_.note(WroteNote(Named(path)));
    }
}

// Each file is checked again as it takes its place, by the file really there; a refusal is
// the input's failure. A held file takes its place after the job is gone.
FilePlacing InputJob::placing(const QString& path) {
    if (held_ != nullptr) {
        OutputClaims& claims = shared_.claims;
        const int input = index_;
        return {
            [&claims, input, path](const FileInPlacing& file) { claims.place(input, path, file); },
            held_, index_, Named(path)};
    }
    return {[this, path](const FileInPlacing& file) {
        const QString blame = std::exchange(blame_, InputName(input_));
        shared_.claims.place(index_, path, file);
        blame_ = blame;
    }};
}

void InputJob::countIfEmpty(int width, int height) {
    if (width <= 0 || height <= 0) {
        ++tally_.empty;
    }
}

void InputJob::convert() {
    const std::vector<PlannedOutput> outputs = PlanOutputs(options_, input_);
    const KnownFiles files{FileKey, shared_.inputs,
                           [this](const QByteArray& key) { return shared_.claims.written(key); }};
    if (const std::optional<QString> refusal = OutputRefusal(outputs, files);
        refusal && !options_.bank()) {
        throw Exception(*refusal);
    }
    // A small picture first: most of a batch of sprites, and no BMP file, which may stream.
    const qint64 kept = keptBytes(outputs);
    std::optional<Picture> small = loadSmall(kept, true);
    if (!small && streamed(outputs, kept)) {
        return;
    }

    // The loaded picture is the largest thing held: the sprite work drops it, and each
    // rendition goes once it is written, so that large pictures convert in little memory.
    Sprite sprite =
        MakeSprite(small ? std::move(*small) : load(kept, true), options_.sprite, options_.modes);
    const int w = sprite.width;
    const int h = sprite.height;
    countIfEmpty(w, h);
    const QByteArray maskBin = options_.arrangement.order == RowOrder::Masked
                                   ? SpriteBin(sprite.mask, gmBW, w, h, options_.sprite)
                                   : QByteArray();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const PlannedOutput& out = outputs[i];
        Picture& rendition = out.mask ? sprite.mask : sprite.renditions.of(out.mode);
        if (shared_.bank) {  // kept for the bank, which the batch writes at the end
            shared_.bank->put(index_, int(i), made(out, rendition, maskBin, w, h));
            rendition = Picture();
            continue;
        }
        writeRendition(out, rendition, maskBin, w, h);
        if (!out.preview.isEmpty() && !rendition.image().isNull()) {  // PNG needs pixels
            blame_ = out.preview;
            WriteWholeFile(out.preview, PngOf(rendition.image()), PictureMemoryLimit(),
                           placing(out.preview));
            wrote(out.preview);
        }
        rendition = Picture();
    }
}

// Picture BIN files of a plain BMP file are made row by row as the file is read
// (output/streamedbins.h). Previews, standard input and output, the source formats and
// pictures in other formats need the whole picture, and go the whole-picture way; so do empty
// pictures.
bool InputJob::streamed(const std::vector<PlannedOutput>& outputs, qint64 kept) {
    if (!MayStream(options_, input_, outputs)) {
        return false;
    }
    std::optional<BitmapInput> bitmap = OpenBitmapInput(input_);
    if (!bitmap) {
        return false;
    }
    StreamedBins bins(std::move(*bitmap), options_.sprite.tone);
    reserve(bins.heldBytes(), 0, kept);
    std::vector<BinTarget> targets;
    for (const PlannedOutput& out : outputs) {
        targets.push_back({out.path, out.mode, placing(out.path)});
    }
    bins.write(targets, {[&](std::size_t i) { blame_ = outputs[i].path; },
                         [&](std::size_t i) { wrote(outputs[i].path); }});
    return true;
}

void InputJob::writeRendition(const PlannedOutput& out, const Picture& rendition,
                              QByteArrayView maskBin, int width, int height) {
    const bool toStandardOutput = IsStandardOutput(out.path);
    blame_ = Named(out.path);
    if (options_.format == OutputFormat::Var) {
        writeCalcFiles(out, rendition, width, height);
        return;
    }
    if (options_.format == OutputFormat::Bin && !toStandardOutput &&
        !options_.sprite.sheet(width, height) && options_.arrangement.plain()) {
        WritePictureBin(
            out.path, rendition, out.mode, width, height, [](const QString&) {},
            PictureMemoryLimit(), placing(out.path));
    } else {
        const BankSprite sprite = made(out, rendition, maskBin, width, height);
        const QByteArray& bytes =
            options_.format == OutputFormat::Bin ? sprite.bytes : sprite.source;
        if (toStandardOutput) {
            console_.output(bytes);
        } else {
            WriteWholeFile(out.path, bytes, PictureMemoryLimit(), placing(out.path));
        }
    }
    wrote(out.path);
}

// Calculator variables, in one file or one a plane.
void InputJob::writeCalcFiles(const PlannedOutput& out, const Picture& rendition, int width,
                              int height) {
    const QByteArray bin = SpriteBin(rendition, out.mode, width, height, options_.sprite);
    for (const CalcFile& file : CalcFiles(options_, input_, out, bin, width, height)) {
        blame_ = Named(file.path);
        if (IsStandardOutput(file.path)) {
            console_.output(file.bytes);
        } else {
            WriteWholeFile(file.path, file.bytes, PictureMemoryLimit(), placing(file.path));
        }
        wrote(file.path);
    }
}

// What an output holds: picture BIN bytes in the arrangement asked for, with their figures,
// and for the source formats the text of them under the output's identifier.
BankSprite InputJob::made(const PlannedOutput& out, const Picture& rendition,
                          QByteArrayView maskBin, int width, int height) const {
    SpriteBytes bin = ArrangedSprite(rendition, out.mode, out.mask, width, height, options_.sprite,
                                     options_.arrangement, maskBin);
    BankSprite made;
    made.figures = bin.figures;
    made.bytes = std::move(bin.bytes);
    if (options_.format == OutputFormat::Bin) {
        return made;
    }
    made.identifier = IdentifierFor(options_, input_, out);
    const SourceLayout layout = options_.sourceLayout();
    made.source = options_.format == OutputFormat::C
                      ? FormatCHeader(made.identifier, made.figures, made.bytes, layout)
                      : FormatAsm(made.identifier, made.figures, made.bytes, layout);
    return made;
}
