#include "platform/errors/messages.h"

#include <cstddef>
#include <iterator>

namespace {

struct Words {
    Message message;
    const char* text;
};

// One row for each message, in the order of Message.
constexpr Words kWords[] = {
    {Message::OutOfResources, "Out of system resources"},
    {Message::StreamReadError, "Stream read error"},
    {Message::BitmapNotValid, "Bitmap image is not valid"},
    {Message::IconNotValid, "Icon image is not valid"},
    {Message::MetafileNotValid, "Metafile is not valid"},
    {Message::ImageNotValid, "%1 image is not valid"},
    {Message::UnknownPictureFormat, "Unknown picture format"},
    {Message::UnknownPictureExtension, "Unknown picture file extension (.%1)"},
    {Message::CannotOpenFile, "Cannot open file %1"},
    {Message::NotABitmap, "Can only modify an image if it contains a bitmap"},
    {Message::FileNotFound, "File not found"},
    {Message::InvalidFilename, "Invalid filename"},
    {Message::TooManyOpenFiles, "Too many open files"},
    {Message::FileAccessDenied, "File access denied"},
    {Message::ReadBeyondEndOfFile, "Read beyond end of file"},
    {Message::DiskFull, "Disk full"},
    {Message::InvalidNumericInput, "Invalid numeric input"},
    {Message::OtherInOutError, "I/O error %1"},
    {Message::TileSizeNotPositive, "The tile size %1 x %2 is not positive"},
    {Message::SizeNotTileMultiple,
     "The picture's size %1 x %2 is not a multiple of the tile size %3 x %4"},
    {Message::SavingToFile, "Saving To File..."},
    {Message::SavingToFileDone, "Saving To File...Done"},
    {Message::ConvertingToGrayscale, "Converting To Grayscale..."},
    {Message::ConvertingToGrayscaleDone, "Converting To Grayscale...Done"},
    {Message::ErrorCaption, "Error"},
    {Message::OnlyRenditionsSave, "Can only save B&W, 4 and 8 color images."},
    {Message::NoImageLoaded, "No Image Loaded"},
    {Message::CalculatorWholePicture,
     "A calculator picture holds a whole rendition: save tiles or the mask as BIN, C or "
     "assembly."},
    {Message::LastResortCaption, "Application Error"},
    {Message::LastResortWithoutMessage, "Exception %1."},
    {Message::LastResortWithMessage, "Exception %1:\n%2"},
    {Message::UnknownExceptionClass, "unknown exception"},
};

constexpr bool EachInItsRow() {
    for (std::size_t i = 0; i < std::size(kWords); ++i) {
        if (kWords[i].message != Message(i)) {
            return false;
        }
    }
    return std::size(kWords) == std::size_t(Message::Count);
}
static_assert(EachInItsRow(), "one row for each message, in the order of Message");

}  // namespace

QString MessageText(Message message) {
    return QString::fromUtf8(kWords[std::size_t(message)].text);
}
