// InputJob's ways that need the whole picture, and colour names: the converter's module
// penumbrix-pictures.so (wholepictures.h).
#include "cli/wholepictures.h"

#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QRegularExpression>
#include <algorithm>

#include "cli/calcoutput.h"
#include "cli/inputjob.h"
#include "cli/messages.h"
#include "cli/picturebytes.h"
#include "cli/reports.h"
#include "output/picturebin.h"
#include "output/spritework.h"
#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/anypicture.h"
#include "platform/pictures/pictureloader.h"

namespace {

std::optional<QRgb> ColorNamed(const QString& name) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (name.startsWith(QLatin1Char('#')) ? !hex.match(name).hasMatch()
                                          : !QColor::isValidColorName(name)) {
        return std::nullopt;
    }
    return QColor::fromString(name).rgb();
}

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

const WholePictures kWholePictures{ColorNamed, [](InputJob& job) { job.describe(); },
                                   [](InputJob& job, const std::vector<PlannedOutput>& outputs,
                                      qint64 kept) { job.convertWhole(outputs, kept); }};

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
    if (!readSmall(kept)) {
        return std::nullopt;
    }
    std::optional<Picture> picture = DecodeSmallPicture(std::move(*smallFile_), kSmallPictureBytes);
    smallFile_.reset();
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

// The loaded picture is the largest thing held: the sprite work drops it, and each rendition
// goes once it is written, so that large pictures convert in little memory. A small picture
// first: most of a batch of sprites.
void InputJob::convertWhole(const std::vector<PlannedOutput>& outputs, qint64 kept) {
    std::optional<Picture> small = loadSmall(kept, true);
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

void InputJob::writeRendition(const PlannedOutput& out, const Picture& rendition,
                              QByteArrayView maskBin, int width, int height) {
    const bool toStandardOutput = IsStandardOutput(out.path);
    blame_ = OutputName(out.path);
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
        blame_ = OutputName(file.path);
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
