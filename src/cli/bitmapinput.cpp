#include "cli/bitmapinput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/anypicture.h"
#include "platform/filenames.h"

std::optional<BitmapInput> OpenBitmapInput(const QString& input) {
    if (LoadsByExtension(input)) {
        return std::nullopt;
    }
    const QByteArray name = EncodeFileName(input);
    struct stat st {};
    // Looked at before it is opened, as the load does: opening a device may act on it.
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        return std::nullopt;
    }
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // It may have been replaced since it was looked at.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        return std::nullopt;
    }
    if (!StartsAsBitmap(*file)) {
        return std::nullopt;
    }
    BmpHeader header = ReadBmpHeader(*file);
    if (header.width <= 0 || header.height <= 0) {
        return std::nullopt;
    }
    return BitmapInput{std::move(file), std::move(header)};
}
