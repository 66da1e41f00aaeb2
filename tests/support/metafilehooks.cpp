#include "metafilehooks.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/pictures/helpersocket.h"
#include "platform/pictures/metafilechannel.h"

namespace {

void Answer(const void* bytes, size_t size) {
    if (::write(STDOUT_FILENO, bytes, size) != ssize_t(size)) {
        _exit(1);
    }
}

// A picture `count` pixels wide and one high: how a hook reports a number.
QImage Count(int count) {
    QImage image(count, 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

int OpenDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        _exit(1);
    }
    int count = 0;
    while (const dirent* entry = readdir(folder)) {
        count += entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(folder);
    }
    closedir(folder);
    return count;
}

}  // namespace

std::optional<QImage> RunMetafileTestHook(const QByteArray& input, qint64 memoryLimit) {
    if (!input.startsWith(kMetafileHookPrefix)) {
        return std::nullopt;
    }
    const QByteArray hook = input.mid(qsizetype(sizeof kMetafileHookPrefix) - 1);
    timespec start{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    if (hook == "crash") {
        raise(SIGSEGV);
    } else if (hook == "spin") {
        volatile unsigned long turns = 0;
        for (;;) {
            turns = turns + 1;
        }
    } else if (hook == "busy") {
        // Most of a second of processor time, then a picture.
        const auto nanoseconds = [](const timespec& t) {
            return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
        };
        timespec used{};
        do {
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        } while (nanoseconds(used) < nanoseconds(start) + 700'000'000);
        return Count(1);
    } else if (hook == "sleep") {
        for (;;) {
            pause();
        }
    } else if (hook == "hog") {
        // A gigabyte beyond the picture bound, a megabyte at a time, each one used.
        std::vector<std::unique_ptr<char[]>> blocks;
        for (qint64 taken = 0; taken < memoryLimit + (qint64(1) << 30); taken += 1 << 20) {
            blocks.emplace_back(new char[1 << 20]);
            std::fill_n(blocks.back().get(), 1 << 20, 1);
        }
    } else if (hook == "garbage") {
        Answer("not an answer at all", 20);
        _exit(0);
    } else if (hook == "short") {
        MetafileReply reply;
        reply.outcome = MetafileReply::Drawn;
        reply.width = 10;
        reply.height = 10;
        reply.format = QImage::Format_RGB32;
        Answer(&reply, sizeof reply);
        Answer(QByteArray(200, '\0').constData(), 200);
        _exit(0);
    } else if (hook == "unsealed" || hook == "too-short") {
        // A picture's answer whose pixels could yet change or do not fill the picture.
        ImageReply reply;
        reply.outcome = ImageReply::Decoded;
        reply.width = 2;
        reply.height = 2;
        reply.format = QImage::Format_RGB32;
        reply.bytesPerLine = 8;
        reply.bytes = 16;
        const int pixels = memfd_create("pixels", MFD_ALLOW_SEALING);
        const QByteArray bytes(hook == "unsealed" ? 16 : 12, '\x7f');
        if (pixels < 0 ||
            ::write(pixels, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
            (hook == "too-short" &&
             fcntl(pixels, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0) ||
            !SendWithDescriptor(STDOUT_FILENO, &reply, sizeof reply, pixels)) {
            _exit(1);
        }
        pause();  // keeps its end of the memory file
    } else if (hook == "fail-after-answer") {
        MetafileReply reply;
        reply.outcome = MetafileReply::OutOfResources;
        Answer(&reply, sizeof reply);
        _exit(1);
    } else if (hook == "descriptors") {
        return Count(OpenDescriptors());
    } else if (hook == "forbidden") {
        // What the sandbox refuses, each tried: how many of them worked.
        int worked = 0;
        const int written = open("/tmp/penumbrix-hook-written", O_WRONLY | O_CREAT, 0600);
        if (written >= 0) {
            ++worked;
            unlink("/tmp/penumbrix-hook-written");
        }
        worked += socket(AF_UNIX, SOCK_STREAM, 0) >= 0;
        worked += kill(getppid(), 0) == 0;
        const pid_t child = fork();
        if (child == 0) {
            _exit(0);
        }
        worked += child > 0;
        char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
        execv(argv[0], argv);  // returns only when refused
        return Count(worked);
    } else if (hook == "reads") {
        // Reading stays allowed: fonts are read while text is drawn.
        const int fd = open("/proc/self/status", O_RDONLY);
        return Count(fd >= 0 ? 1 : 0);
    } else if (hook == "open-files") {
        std::vector<int> opened;
        for (int fd = 0; opened.size() < 100 && (fd = open("/dev/null", O_RDONLY)) >= 0;) {
            opened.push_back(fd);
        }
        for (const int fd : opened) {
            close(fd);  // the sanitizers need one to look at memory
        }
        return Count(int(opened.size()));
    }
    return std::nullopt;
}
