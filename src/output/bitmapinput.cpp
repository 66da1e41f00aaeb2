#include "output/bitmapinput.h"

#include "platform/errors/exceptions.h"
#include "platform/pictures/picturefile.h"

std::optional<BitmapInput> OpenBitmapInput(const QString& input) {
    if (LoadsByExtension(input)) {
        return std::nullopt;
    }
    // Anything but a plain file goes the whole-picture way, which reads streams. A file that is
    // not there or that the system refuses fails here as it would fail there, without loading
    // that way's code for it.
    std::unique_ptr<QFile> file;
    try {
        file = OpenPictureFile(input, OtherFiles::Refuse).file;
    } catch (const EFOpenError& e) {
        if (e.systemError() != 0) {
            throw;
        }
        return std::nullopt;
    }
    if (file->size() == 0 || !StartsAsBitmap(*file)) {
        return std::nullopt;
    }
    BmpHeader header = ReadBmpHeader(*file);
    if (header.width <= 0 || header.height <= 0) {
        return std::nullopt;
    }
    return BitmapInput{std::move(file), std::move(header)};
}
