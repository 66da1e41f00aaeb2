#include "cli/inputjob.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <new>

#include "cli/messages.h"
#include "cli/wholepictures.h"
#include "output/streamedbins.h"
#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/fileservices.h"
#include "platform/files/pathlinks.h"
#include "platform/pictures/picturefile.h"

namespace {

// One key for each file, however the user spelled its path and whatever links lead to it.
QByteArray FileKey(const QString& path) {
    return FileIdentity(EncodeFileName(path));
}

}  // namespace

QString InputName(const QString& input) {
    return IsStandardInput(input) ? StandardInputName() : input;
}

QString OutputName(const QString& path) {
    return IsStandardOutput(path) ? StandardOutputName() : path;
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
            TheWholePictures().describe(*this);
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
        console_.note(WroteNote(OutputName(path)));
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
            held_, index_, OutputName(path)};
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
    // A plain BMP file into BIN files streams; everything else needs the whole picture. A
    // small file is read whole once, for either way: most of a batch of sprites.
    const qint64 kept = keptBytes(outputs);
    if (!readSmall(kept) || StartsAsBitmap(*smallFile_)) {
        memory_ = {};  // no reservation is held while the next one waits
        smallFile_.reset();
        if (streamed(outputs, kept)) {
            return;
        }
    }
    TheWholePictures().convert(*this, outputs, kept);
}

// The whole of a small plain file, read within a small reservation made first, which it keeps;
// false, holding nothing, where the input is no such file.
bool InputJob::readSmall(qint64 kept) {
    if (smallFile_) {
        return true;
    }
    memory_ = {};
    if (IsStandardInput(input_) || options_.binSize.isValid() ||
        kSmallPictureBytes > shared_.memory.total() - kept) {
        return false;
    }
    memory_ = shared_.memory.reserve(kSmallPictureBytes + kept);
    smallFile_ = ReadSmallPictureFile(input_);
    if (!smallFile_) {
        memory_ = {};
    }
    return smallFile_.has_value();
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
