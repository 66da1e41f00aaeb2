// The I/O floor of a conversion: reads each input as penumbrix-convert reads it and writes the
// bytes that the converter wrote by the converter's safe replacement (a new file beside the
// target, flushed, renamed over it, and the folder flushed), computing nothing. A conversion
// that costs what this costs is at the floor. Plain C++ without Qt, for bench/compare-cli.
//
//   penumbrix-floor [--grouped] INPUT OUTPUT EXPECTED [INPUT OUTPUT EXPECTED]...
//
// Each OUTPUT gets the bytes of EXPECTED (a file the converter wrote before, mapped, so that
// taking its bytes costs no copy); INPUT "-" reads nothing. A BMP input of stored rows is read
// in batches of whole rows of at most 256 KiB from its last stored rows up, as the converter
// reads a bottom-up picture; anything else in 256 KiB reads from its start.
// --grouped writes a batch of files as a batch is best written: every file written and its
// writeback started, then each flushed, then each renamed, then each folder flushed once.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr long kBatchBytes = 256 * 1024;

[[noreturn]] void Fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

void ReadAt(int fd, char* to, long offset, long size) {
    while (size > 0) {
        const ssize_t n = pread(fd, to, size_t(size), offset);
        if (n <= 0) {
            Fail("read");
        }
        to += n;
        offset += n;
        size -= n;
    }
}

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void ReadInput(const char* path, std::vector<char>& buffer) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        Fail(path);
    }
    unsigned char header[54] = {};
    const long size = st.st_size;
    long dataStart = 0;
    long rowBytes = 0;
    long height = 0;
    if (size >= 54 && pread(fd, header, sizeof header, 0) == 54 && header[0] == 'B' &&
        header[1] == 'M' && Le32(header + 30) == 0 && header[28] == 24) {
        const long width = long(Le32(header + 18));
        height = long(std::int32_t(Le32(header + 22)));
        dataStart = long(Le32(header + 10));
        rowBytes = (width * 3 + 3) / 4 * 4;
    }
    if (rowBytes > 0 && height > 0) {
        const long batchRows = std::max(1L, kBatchBytes / rowBytes);
        buffer.resize(size_t(std::min(batchRows, height) * rowBytes));
        for (long top = 0; top < height; top += batchRows) {
            const long n = std::min(batchRows, height - top);
            ReadAt(fd, buffer.data(), dataStart + (height - top - n) * rowBytes, n * rowBytes);
        }
    } else {
        buffer.resize(kBatchBytes);
        for (long at = 0; at < size; at += kBatchBytes) {
            ReadAt(fd, buffer.data(), at, std::min(kBatchBytes, size - at));
        }
    }
    close(fd);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

struct Placing {
    std::string target;
    std::string temp;
    int fd = -1;
};

// Writes the expected bytes to a new file beside the target.
Placing WriteBeside(const std::string& target, const char* expected) {
    Placing p{target, FolderOf(target) + "/.penumbrix-floor", -1};
    p.temp += std::to_string(getpid()) + "-" + target.substr(target.rfind('/') + 1);
    p.fd = open(p.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int in = open(expected, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (p.fd < 0 || in < 0 || fstat(in, &st) != 0) {
        Fail(p.temp);
    }
    if (st.st_size > 0) {
        void* bytes =
            mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
        if (bytes == MAP_FAILED) {
            Fail(expected);
        }
        const char* from = static_cast<const char*>(bytes);
        for (long done = 0; done < st.st_size;) {
            const ssize_t n =
                write(p.fd, from + done, size_t(std::min(kBatchBytes, st.st_size - done)));
            if (n <= 0) {
                Fail("write");
            }
            done += n;
        }
        munmap(bytes, size_t(st.st_size));
    }
    close(in);
    return p;
}

void Flush(int fd) {
    if (fsync(fd) != 0) {
        Fail("fsync");
    }
}

void FlushFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

void Rename(const Placing& p) {
    if (rename(p.temp.c_str(), p.target.c_str()) != 0) {
        Fail(p.target);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool grouped = argc > 1 && std::strcmp(argv[1], "--grouped") == 0;
    first += grouped ? 1 : 0;
    if (argc <= first || (argc - first) % 3 != 0) {
        std::fprintf(stderr, "usage: penumbrix-floor [--grouped] INPUT OUTPUT EXPECTED...\n");
        return 2;
    }
    std::vector<char> buffer;
    std::vector<Placing> pending;
    for (int i = first; i < argc; i += 3) {
        if (std::strcmp(argv[i], "-") != 0) {
            ReadInput(argv[i], buffer);
        }
        Placing p = WriteBeside(argv[i + 1], argv[i + 2]);
        if (!grouped) {
            Flush(p.fd);
            close(p.fd);
            Rename(p);
            FlushFolder(FolderOf(p.target));
            continue;
        }
        sync_file_range(p.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        pending.push_back(p);
    }
    std::set<std::string> folders;
    // Every file's writeback waited for before the first flush, so that one journal commit
    // takes them all and the later flushes find nothing left to do.
    for (Placing& p : pending) {
        sync_file_range(
            p.fd, 0, 0,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    for (Placing& p : pending) {
        Flush(p.fd);
        close(p.fd);
    }
    for (Placing& p : pending) {
        Rename(p);
        folders.insert(FolderOf(p.target));
    }
    for (const std::string& folder : folders) {
        FlushFolder(folder);
    }
    return 0;
}
