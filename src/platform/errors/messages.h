// Every message that the user sees from the program, but for the converter's own texts (cli):
// the errors' messages, the status texts and the window's boxes. Each is named here and
// worded once, in MessageText's table; throw sites and comments name it instead of repeating
// the words.
#pragma once

#include <QString>
#include <QtGlobal>

enum class Message {
    // Pictures that cannot be had.
    OutOfResources,
    StreamReadError,
    BitmapNotValid,
    IconNotValid,
    MetafileNotValid,
    ImageNotValid,  // %1: the format's name in capitals
    UnknownPictureFormat,
    UnknownPictureExtension,  // %1: the extension as typed
    CannotOpenFile,           // %1: the path
    NotABitmap,               // pixels asked of an icon or a metafile
    // EInOutError's, by its code.
    FileNotFound,         // 2
    InvalidFilename,      // 3
    TooManyOpenFiles,     // 4
    FileAccessDenied,     // 5
    ReadBeyondEndOfFile,  // 100
    DiskFull,             // 101
    InvalidNumericInput,  // 106
    OtherInOutError,      // %1: the code
    // Tile sheets.
    TileSizeNotPositive,  // %1 x %2: the tile's size
    SizeNotTileMultiple,  // %1 x %2: the picture's size, %3 x %4: the tile's
    // Status texts.
    SavingToFile,
    SavingToFileDone,
    ConvertingToGrayscale,
    ConvertingToGrayscaleDone,
    // The window's boxes.
    ErrorCaption,
    OnlyRenditionsSave,
    NoImageLoaded,
    CalculatorWholePicture,
    LastResortCaption,
    LastResortWithoutMessage,  // %1: the error's class
    LastResortWithMessage,     // %1: the error's class, %2: its message
    UnknownExceptionClass,

    Count  // not a message: how many there are
};

// The words of the message.
QString MessageText(Message message);

// A blank's filling: text as it is, a number in decimals.
inline QString MessageFill(const QString& text) {
    return text;
}
inline QString MessageFill(qint64 number) {
    return QString::number(number);
}

// The words of the message with its blanks filled in order, each once: the fillings' own
// text is never taken for a blank.
template <typename... Fill>
QString MessageText(Message message, const Fill&... fill) {
    return MessageText(message).arg(MessageFill(fill)...);
}
