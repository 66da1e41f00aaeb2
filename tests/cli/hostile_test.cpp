// penumbrix-convert under hostile conditions: names that stand for descriptors, links that
// lead to inputs, to other outputs or out of shared folders, inputs that are streams, names
// that are not text, full devices, closed descriptors and signals. Each case runs the real
// program with the arguments as bytes, in a folder of its own, and looks at every file after.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "examplepicture.h"
#include "pictures.h"
#include "programrun.h"
#include "sanitized.h"

namespace {

constexpr uid_t kNobody = 65534;
const QByteArray kOld = QByteArray("the user's own bytes, kept whole ").repeated(10);  // 330

QByteArray BmpBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// The test's folder: files by their byte names, relative to it.
class Folder {
public:
    explicit Folder(const QString& root) : root_(QFile::encodeName(root)) {}

    QByteArray at(const QByteArray& name) const { return root_ + '/' + name; }
    QString path() const { return QFile::decodeName(root_); }

    void write(const QByteArray& name, const QByteArray& bytes) const {
        const int fd = ::open(at(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
        ::close(fd);
    }
    void writeBmp(const QByteArray& name, const QImage& image) const {
        write(name, BmpBytes(image));
    }
    QByteArray read(const QByteArray& name) const {
        QByteArray bytes;
        const int fd = ::open(at(name).constData(), O_RDONLY);
        if (fd < 0) {
            return "<missing>";
        }
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, n);
        }
        ::close(fd);
        return bytes;
    }
    void mkdir(const QByteArray& name, mode_t mode = 0755) const {
        ASSERT_EQ(::mkdir(at(name).constData(), 0755), 0);
        ASSERT_EQ(::chmod(at(name).constData(), mode), 0);
    }
    void link(const QByteArray& target, const QByteArray& name) const {
        ASSERT_EQ(::symlink(target.constData(), at(name).constData()), 0);
    }
    // The names in a folder, sorted, without "." and "..".
    std::vector<std::string> entries(const QByteArray& name = ".") const {
        QDir dir(QFile::decodeName(at(name)));
        std::vector<std::string> names;
        for (const QString& entry :
             dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDir::Name)) {
            names.push_back(QFile::encodeName(entry).toStdString());
        }
        return names;
    }

private:
    QByteArray root_;
};

// Runs the program in `folder` (where the child's `prepare` starts too).
Outcome RunIn(const Folder& folder, Launch launch) {
    launch.folder = folder.path();
    return RunProgram(launch);
}

bool DropToNobody() {
    if (::geteuid() != 0) {
        return true;
    }
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

bool LimitFileSize(rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

std::string Exited(int code) {
    return "exit " + std::to_string(code);
}

std::string StatusText(int status) {
    if (WIFEXITED(status)) {
        return Exited(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("signal ") + ::sigabbrev_np(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

using Entries = std::vector<std::string>;

struct Case {
    const char* name;
    std::function<void(const Folder&)> setup;  // before the run, in the test
    Launch launch;
    int exitCode;
    QByteArray err;  // exactly
    std::function<void(const Folder&, const Outcome&)> check;
    bool needsRoot = false;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

void Example(const Folder& f) {
    f.writeBmp("example.bmp", ExamplePicture());
}

// 64 x 40 pixels: its g8 file (960 bytes) outgrows kOld.
QImage LargerPicture() {
    return Filled(64, 40, qRgb(0, 0, 0));
}

// A picture of `side` x `side` pixels whose every row differs, one pattern for each `seed`.
QImage LargePicture(int side, int seed) {
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int v = (x * 7 + y * 3 + seed * 31) & 255;
            row[x] = qRgb(v, (v * 3) & 255, (v * 5) & 255);
        }
    }
    return image;
}

const std::vector<Case> kCases = {
    // 1. Names that stand for the program's own descriptors.
    {"StandardOutputByNameAppends",
     [](const Folder& f) {
         Example(f);
         f.write("log.bin", "HEADER\n");
     },
     {{"-q", "-m", "bw", "-o", "/dev/stdout", "example.bmp"},
      {},
      [] {
          const int fd = ::open("log.bin", O_WRONLY | O_APPEND);
          return fd >= 0 && ::dup2(fd, STDOUT_FILENO) == STDOUT_FILENO;
      }},
     0,
     "",
     [](const Folder& f, const Outcome&) {
         EXPECT_EQ(f.read("log.bin"), "HEADER\n" + kExampleBW);
         EXPECT_EQ(f.entries(), (Entries{"example.bmp", "log.bin"}));
     }},
    {"ProcDescriptorOfAPipe",
     Example,
     {{"-q", "-m", "g4", "-o", "/proc/self/fd/1", "example.bmp"}},
     0,
     "",
     [](const Folder& f, const Outcome& o) {
         EXPECT_EQ(o.out, kExampleG4);
         EXPECT_EQ(f.entries(), (Entries{"example.bmp"}));
     }},
    {"DescriptorOfADeletedFile",
     Example,
     {{"-q", "-m", "bw", "-o", "/dev/fd/3", "example.bmp"},
      {},
      [] {
          const int fd = ::open("gone.bin", O_RDWR | O_CREAT, 0644);
          return fd >= 0 && ::dup2(fd, 3) == 3 && ::unlink("gone.bin") == 0;
      }},
     0,
     "",
     [](const Folder& f, const Outcome&) { EXPECT_EQ(f.entries(), (Entries{"example.bmp"})); }},

    // 3, 4, 7. Outputs that are inputs, or each other, as files.
    {"PreviewOverItsOutput",
     Example,
     {{"-m", "bw", "--preview", "-o", "shot.png", "example.bmp"}},
     1,
     "penumbrix-convert: example.bmp: shot.png and shot.png are the same file.\n"
     "Converted 0 of 1 picture into 0 files; 1 failed.\n",
     [](const Folder& f, const Outcome&) { EXPECT_EQ(f.entries(), (Entries{"example.bmp"})); }},
    {"OutputOverItsInput",
     Example,
     {{"-q", "-m", "bw", "-o", "example.bmp", "example.bmp"}},
     1,
     "penumbrix-convert: example.bmp: example.bmp and example.bmp are the same file.\n",
     [](const Folder& f, const Outcome&) {
         EXPECT_EQ(f.read("example.bmp"), BmpBytes(ExamplePicture()));
     }},
    {"OutputLinkedToAnInput",
     [](const Folder& f) {
         Example(f);
         f.writeBmp("other.bmp", LargerPicture());
         f.link("other.bmp", "example.bw.bin");
     },
     {{"-q", "-m", "bw", "example.bmp", "other.bmp"}},
     1,
     "penumbrix-convert: example.bmp: example.bw.bin and other.bmp are the same file.\n",
     [](const Folder& f, const Outcome&) {
         EXPECT_EQ(f.read("other.bmp"), BmpBytes(LargerPicture()));
         EXPECT_EQ(f.read("other.bw.bin").size(), 8 * 40);
     }},
    {"TwoOutputsOneFileThroughALink",
     [](const Folder& f) {
         f.mkdir("a");
         f.mkdir("b");
         f.mkdir("o4");
         f.writeBmp("a/x.bmp", ExamplePicture());
         f.writeBmp("b/alias.bmp", LargerPicture());
         f.link("x.bw.bin", "o4/alias.bw.bin");
     },
     {{"-q", "-m", "bw", "-d", "o4", "a/x.bmp", "b/alias.bmp"}},
     1,
     "penumbrix-convert: b/alias.bmp: o4/alias.bw.bin was already written for another input.\n",
     [](const Folder& f, const Outcome&) { EXPECT_EQ(f.read("o4/x.bw.bin"), kExampleBW); }},
    {"InputFolderLinkedToAnother",
     [](const Folder& f) {
         f.mkdir("in1");
         f.writeBmp("in1/x.bmp", ExamplePicture());
         f.link("in1", "in2");
     },
     {{"-q", "-m", "bw", "in1/x.bmp", "in2/x.bmp"}},
     1,
     "penumbrix-convert: in2/x.bmp: in2/x.bw.bin was already written for another input.\n",
     [](const Folder& f, const Outcome&) { EXPECT_EQ(f.read("in1/x.bw.bin"), kExampleBW); }},

    // 5. Streams.
    {"StandardInputAsDash",
     {},
     {{"-q", "-m", "g8", "-"}, BmpBytes(ExamplePicture())},
     0,
     "",
     [](const Folder& f, const Outcome&) {
         EXPECT_EQ(f.read("stdin.g8.bin"), kExampleG8);
         EXPECT_EQ(f.entries(), (Entries{"stdin.g8.bin"}));
     }},
    {"LinkToStandardInput",
     [](const Folder& f) { f.link("/dev/stdin", "in.bmp"); },
     {{"-q", "-m", "bw", "in.bmp"}, BmpBytes(ExamplePicture())},
     0,
     "",
     [](const Folder& f, const Outcome&) { EXPECT_EQ(f.read("in.bw.bin"), kExampleBW); }},
    {"Fifo",
     [](const Folder& f) {
         ASSERT_EQ(::mkfifo(f.at("f.bmp").constData(), 0600), 0);
         std::fflush(nullptr);
         if (::fork() == 0) {  // the writer: ends once the program has read it all
             const int fd = ::open(f.at("f.bmp").constData(), O_WRONLY);
             const QByteArray bytes = BmpBytes(ExamplePicture());
             ::_exit(fd >= 0 && ::write(fd, bytes.constData(), bytes.size()) == bytes.size() ? 0
                                                                                             : 1);
         }
     },
     {{"-q", "-m", "g4", "f.bmp"}},
     0,
     "",
     [](const Folder& f, const Outcome&) {
         ::wait(nullptr);
         EXPECT_EQ(f.read("f.g4.bin"), kExampleG4);
     }},
    {"DeviceThatGivesNothing",
     [](const Folder& f) { f.link("/dev/null", "n.bmp"); },
     {{"-q", "-m", "bw", "n.bmp"}},
     1,
     "penumbrix-convert: n.bmp: Stream read error.\n",
     [](const Folder& f, const Outcome&) { EXPECT_EQ(f.entries(), (Entries{"n.bmp"})); }},

    // 2. A folder that takes no new file, on a disk that fills.
    {"FullDiskInPlaceKeepsTheOldFile",
     [](const Folder& f) {
         f.writeBmp("big.bmp", LargerPicture());
         f.mkdir("locked");
         f.write("locked/mine.bin", kOld);
         ASSERT_EQ(::chmod(f.at("locked/mine.bin").constData(), 0666), 0);
         ASSERT_EQ(::chmod(f.at("locked").constData(), 0555), 0);
     },
     {{"-q", "-m", "g8", "-o", "locked/mine.bin", "big.bmp"},
      {},
      [] { return DropToNobody() && LimitFileSize(400); }},
     1,
     "penumbrix-convert: locked/mine.bin: Disk full.\n",
     [](const Folder& f, const Outcome&) {
         EXPECT_EQ(f.read("locked/mine.bin"), kOld);
         EXPECT_EQ(f.entries("locked"), (Entries{"mine.bin"}));
     }},

    // 8. Links planted in a shared folder.
    {"ForeignLinkInAStickyFolderIsRefused",
     [](const Folder& f) {
         Example(f);
         f.write("important.conf", kOld);
         f.mkdir("shared", 01777);
         f.link("../important.conf", "shared/example.bw.bin");
         ASSERT_EQ(::lchown(f.at("shared/example.bw.bin").constData(), kNobody, kNobody), 0);
     },
     {{"-q", "-m", "bw", "-d", "shared", "example.bmp"}},
     1,
     "penumbrix-convert: shared/example.bw.bin: File access denied.\n",
     [](const Folder& f, const Outcome&) {
         EXPECT_EQ(f.read("important.conf"), kOld);
         EXPECT_EQ(f.entries("shared"), (Entries{"example.bw.bin"}));
     },
     true},
    {"OwnLinkInAStickyFolderIsFollowed",
     [](const Folder& f) {
         Example(f);
         f.write("mine.bin", kOld);
         f.mkdir("shared", 01777);
         f.link("../mine.bin", "shared/example.bw.bin");
     },
     {{"-q", "-m", "bw", "-d", "shared", "example.bmp"}},
     0,
     "",
     [](const Folder& f, const Outcome&) { EXPECT_EQ(f.read("mine.bin"), kExampleBW); }},

    // 10. Names that are not UTF-8.
    {"NameThatIsNotText",
     [](const Folder& f) {
         f.writeBmp(
             "bad\xff"
             "name.bmp",
             ExamplePicture());
     },
     {{"-q", "-m", "bw",
       "bad\xff"
       "name.bmp",
       "missing\xfe.bmp"}},
     1,
     "penumbrix-convert: missing\xfe.bmp: Cannot open file missing\xfe.bmp.\n",
     [](const Folder& f, const Outcome&) {
         EXPECT_EQ(f.read("bad\xff"
                          "name.bw.bin"),
                   kExampleBW);
     }},

    // An input that the system refuses to open: its reason, where the user can act on it.
    {"UnreadableInputSaysWhy",
     [](const Folder& f) {
         f.writeBmp("x.png", ExamplePicture());
         ASSERT_EQ(::chmod(f.at("x.png").constData(), 0), 0);
     },
     {{"-q", "-m", "bw", "x.png", "missing.png"}, {}, [] { return DropToNobody(); }},
     1,
     "penumbrix-convert: x.png: Cannot open file x.png: Permission denied.\n"
     "penumbrix-convert: missing.png: Cannot open file missing.png.\n",
     [](const Folder& f, const Outcome&) { EXPECT_EQ(f.entries(), (Entries{"x.png"})); }},

    // 11. Standard output that takes nothing.
    {"HelpIntoAFullDevice",
     {},
     {{"--help"}, {}, [] { return ::dup2(::open("/dev/full", O_WRONLY), 1) == 1; }},
     1,
     "penumbrix-convert: standard output: Disk full.\n",
     {}},
    {"VersionIntoAFullDevice",
     {},
     {{"--version"}, {}, [] { return ::dup2(::open("/dev/full", O_WRONLY), 1) == 1; }},
     1,
     "penumbrix-convert: standard output: Disk full.\n",
     {}},
    {"InfoWithStandardOutputClosed",
     Example,
     {{"-i", "example.bmp"}, {}, [] { return ::close(STDOUT_FILENO) == 0; }},
     1,
     "penumbrix-convert: standard output: I/O error 1009.\n"
     "Read 0 of 1 picture; 1 failed.\n",
     {}},
};

class Hostile : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The unprivileged user must reach into the folder.
        ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    }
    void TearDown() override {
        // Folders open again, and files whose names Qt cannot spell removed here, so that the
        // temporary folder can go.
        DIR* top = ::opendir(folder_.at(".").constData());
        ASSERT_NE(top, nullptr);
        while (const dirent* entry = ::readdir(top)) {
            const QByteArray path = folder_.at(entry->d_name);
            struct stat st {};
            if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
                ::chmod(path.constData(), 0755);
            } else {
                ::unlink(path.constData());
            }
        }
        ::closedir(top);
    }

    QTemporaryDir dir_;
    Folder folder_{dir_.path()};
};

TEST_P(Hostile, EndsAsItShouldAndKeepsEveryByte) {
    const Case& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "a link of another user needs root to make";
    }
    if (c.setup) {
        c.setup(folder_);
    }
    const Outcome o = RunIn(folder_, c.launch);
    EXPECT_EQ(StatusText(o.status), Exited(c.exitCode));
    EXPECT_EQ(o.err, c.err);
    if (c.check) {
        c.check(folder_, o);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Hostile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO whose writer gives `head`, then zeros for as long as anyone reads them.
void EndlessFifo(const Folder& f, const char* name, const QByteArray& head) {
    ASSERT_EQ(::mkfifo(f.at(name).constData(), 0600), 0);
    std::fflush(nullptr);
    if (::fork() == 0) {  // ends at the first write after the program stops reading
        const int fd = ::open(f.at(name).constData(), O_WRONLY);
        const QByteArray zeros(1 << 16, 0);
        bool writing = fd >= 0 && ::write(fd, head.constData(), head.size()) == head.size();
        while (writing) {
            writing = ::write(fd, zeros.constData(), zeros.size()) > 0;
        }
        ::_exit(0);
    }
}

// 4. A stream is read only as far as the picture at its start declares: endless zeros fail at
// once as a file of zeros does, a picture followed by endless bytes converts, and a header
// that declares more than the bound (here the address space's limit) is refused before its
// pixels are read. A stream read to its end would run into the bound in each case.
TEST(HostileStream, EndlessStreamIsReadOnlyAsFarAsItsPictureDeclares) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Folder f(dir.path());
    f.link("/dev/zero", "z.bmp");
    f.link("/dev/zero", "z.png");
    EndlessFifo(f, "picture.bmp", BmpBytes(ExamplePicture()));
    QByteArray huge = BmpBytes(ExamplePicture()).left(54);
    const char size[8] = {'\x30', '\x75', 0, 0, '\x30', '\x75', 0, 0};  // 30000 x 30000
    huge.replace(18, 8, QByteArray(size, 8));
    EndlessFifo(f, "huge.bmp", huge);

    const Outcome o = RunIn(f, {{"-m", "g4", "z.bmp", "z.png", "picture.bmp", "huge.bmp"}, {}, [] {
                                    const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
                                    return ::setrlimit(RLIMIT_AS, &limit) == 0;
                                }});
    while (::wait(nullptr) > 0) {
    }

    EXPECT_EQ(StatusText(o.status), Exited(1));
    EXPECT_EQ(o.err,
              "penumbrix-convert: z.bmp: Bitmap image is not valid.\n"
              "penumbrix-convert: z.png: Unknown picture format.\n"
              "penumbrix-convert: huge.bmp: Out of system resources.\n"
              "Converted 1 of 4 pictures into 1 file; 3 failed.\n");
    EXPECT_EQ(f.read("picture.g4.bin"), kExampleG4);
}

// Two names of one folder that no path shows: `b` is `a` mounted once more, in a mount
// namespace of the program's own. False where mounts are not allowed.
bool MountAOnB() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("a", "b", nullptr, MS_BIND, nullptr) == 0;
}

// Two outputs that turn out to be one file, whichever is put in place first and however many
// run at once: the earlier input's file stays and the later input is refused, as one at a
// time.
TEST(HostileSameFile, OutputsOfOneFileUnderTwoNamesAreRefusedAsOneAtATime) {
    for (const bool slowFirst : {true, false}) {
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(std::string(slowFirst ? "slow first" : "fast first") + ", -j " + jobs);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const Folder f(dir.path());
            f.mkdir("a");
            f.mkdir("b");
            const QImage slow = LargePicture(1200, 0);
            f.writeBmp("a/x.bmp", slowFirst ? slow : ExamplePicture());
            f.writeBmp("a/x.png", slowFirst ? ExamplePicture() : slow);
            const Outcome o =
                RunIn(f, {{"-m", "g4", "-j", jobs, "a/x.bmp", "b/x.png"}, {}, MountAOnB});
            if (StatusText(o.status) == Exited(125)) {
                GTEST_SKIP() << "no folder can be mounted here";
            }
            EXPECT_EQ(StatusText(o.status), Exited(1));
            EXPECT_EQ(o.err,
                      "penumbrix-convert: b/x.png: b/x.g4.bin was already written for another "
                      "input.\n"
                      "Converted 1 of 2 pictures into 1 file; 1 failed.\n");
            const QByteArray written = f.read("a/x.g4.bin");
            if (slowFirst) {
                EXPECT_EQ(written.size(), 2 * 150 * 1200);
            } else {
                EXPECT_EQ(written, kExampleG4);
            }
            EXPECT_EQ(f.entries("a"), (Entries{"x.bmp", "x.g4.bin", "x.png"}));
        }
    }
}

// Many inputs, many jobs asked for and few descriptors allowed: as many inputs at once as
// the descriptors let have their files open, and every input converts.
TEST(HostileLimits, JobsFitTheDescriptorLimit) {
    constexpr int kInputs = 200;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Folder f(dir.path());
    QByteArrayList arguments{"-q", "-j", "100", "-m", "g4"};
    for (int i = 0; i < kInputs; ++i) {
        arguments.push_back("p" + QByteArray::number(i) + ".bmp");
        f.writeBmp(arguments.back(), ExamplePicture());
    }
    const Outcome o = RunIn(f, {arguments, {}, [] {
                                    const rlimit limit{48, 48};
                                    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
                                }});
    EXPECT_EQ(StatusText(o.status), Exited(0));
    EXPECT_EQ(o.err, "");
    for (int i = 0; i < kInputs; ++i) {
        EXPECT_EQ(f.read("p" + QByteArray::number(i) + ".g4.bin"), kExampleG4) << i;
    }
}

// 2. Outputs written over in place keep their old bytes whole until complete: together with
// the picture they count against the one memory bound (here half the address space's limit,
// 512 MiB), and what does not fit is refused before any file is touched. Each of these alone
// would fit.
TEST(HostileMemory, OldBytesKeptInPlaceCountTogether) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const Folder f(dir.path());
    f.writeBmp("big.bmp", LargePicture(1600, 0));
    f.mkdir("locked");
    constexpr off_t kOldSize = off_t(180) << 20;  // sparse: no disk needed
    const std::vector<QByteArray> outputs{"locked/big.bw.bin", "locked/big.g4.bin",
                                          "locked/big.g8.bin"};
    for (const QByteArray& out : outputs) {
        f.write(out, "old");
        ASSERT_EQ(::truncate(f.at(out).constData(), kOldSize), 0);
        ASSERT_EQ(::chmod(f.at(out).constData(), 0666), 0);
    }
    ASSERT_EQ(::chmod(f.at("locked").constData(), 0555), 0);
    const Outcome o = RunIn(f, {{"-q", "-d", "locked", "big.bmp"}, {}, [] {
                                    const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
                                    return DropToNobody() && ::setrlimit(RLIMIT_AS, &limit) == 0;
                                }});
    ASSERT_EQ(::chmod(f.at("locked").constData(), 0755), 0);
    EXPECT_EQ(StatusText(o.status), Exited(1));
    EXPECT_EQ(o.err, "penumbrix-convert: big.bmp: Out of system resources.\n");
    for (const QByteArray& out : outputs) {
        struct stat st {};
        ASSERT_EQ(::stat(f.at(out).constData(), &st), 0);
        EXPECT_EQ(st.st_size, kOldSize) << out.toStdString();
        const int fd = ::open(f.at(out).constData(), O_RDONLY);
        char start[3] = {};
        EXPECT_EQ(::read(fd, start, 3), 3);
        ::close(fd);
        EXPECT_EQ(QByteArray(start, 3), "old") << out.toStdString();
    }
}

// 6. Interrupted while its new file is complete but not yet in place: the new file goes, the
// old one stays, and the program ends with the signal.
class HostileSignal : public ::testing::TestWithParam<int> {};

TEST_P(HostileSignal, RemovesTheNewFileAndEndsWithTheSignal) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Folder f(dir.path());
    Example(f);
    f.write("example.g4.bin", kOld);
    Running running({.arguments = {"-q", "-m", "g4", "example.bmp"},
                     .preload = PENUMBRIX_HOLDSAVE,
                     .folder = f.path()});
    ASSERT_TRUE(running.awaitError("penumbrix-test: save held\n"));
    EXPECT_EQ(f.entries().size(), 3u) << "the new file is there while the save is held";
    running.signal(GetParam());
    const Outcome o = running.finish();
    EXPECT_EQ(StatusText(o.status), std::string("signal ") + ::sigabbrev_np(GetParam()));
    EXPECT_EQ(f.entries(), (Entries{"example.bmp", "example.g4.bin"}));
    EXPECT_EQ(f.read("example.g4.bin"), kOld);
}

// Interrupted while two inputs, converted at once in two threads, have all three of their
// renditions written and waiting to be flushed: all six new files go, the old file stays.
TEST_P(HostileSignal, RemovesTheNewFilesOfEveryInputSavingAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Folder f(dir.path());
    f.writeBmp("a.bmp", ExamplePicture());
    f.writeBmp("b.bmp", LargerPicture());
    f.write("a.g4.bin", kOld);
    Running running({.arguments = {"-q", "-j", "2", "a.bmp", "b.bmp"},
                     .preload = PENUMBRIX_HOLDSAVE,
                     .folder = f.path()});
    ASSERT_TRUE(running.awaitError("penumbrix-test: save held\n"));
    EXPECT_EQ(f.entries().size(), 9u) << "two inputs, the old file and three new files of each";
    running.signal(GetParam());
    const Outcome o = running.finish();
    EXPECT_EQ(StatusText(o.status), std::string("signal ") + ::sigabbrev_np(GetParam()));
    EXPECT_EQ(f.entries(), (Entries{"a.bmp", "a.g4.bin", "b.bmp"}));
    EXPECT_EQ(f.read("a.g4.bin"), kOld);
}

// Interrupted at several moments while four threads write large outputs over their own bytes
// (the folder takes no new file): after the signal, each output holds all of its old bytes or
// all of its new ones, whatever the others were doing.
TEST_P(HostileSignal, LeavesEachOutputWrittenInPlaceAllOldOrAllNew) {
    constexpr int kInputs = 8;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const Folder f(dir.path());
    f.mkdir("new");
    f.mkdir("locked");
    const QByteArrayList arguments{"-q", "-j", "4", "-m", "g8", "-d"};
    QByteArrayList inputs;
    for (int i = 0; i < kInputs; ++i) {
        inputs.push_back("p" + QByteArray::number(i) + ".bmp");
        f.writeBmp(inputs.back(), LargePicture(1600, i));
    }
    const auto run = [&](const QByteArray& folder, const Launch& launch) {
        Launch with = launch;
        with.arguments = arguments + QByteArrayList{folder} + inputs;
        with.folder = f.path();
        return Running(with);
    };
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(StatusText(run("new", {}).finish().status), Exited(0));
    const qint64 whole = clock.nsecsElapsed() / 1000;  // the moments are fractions of a run

    const auto output = [](const QByteArray& folder, int i) {
        return folder + "/p" + QByteArray::number(i) + ".g8.bin";
    };
    std::vector<QByteArray> olds;
    for (int i = 0; i < kInputs; ++i) {
        const QByteArray made = f.read(output("new", i));
        ASSERT_EQ(made.size(), 3 * 200 * 1600);
        // Longer than the new bytes: a put back must also give the cut tail back.
        olds.push_back(QByteArray(made.size() * 3 / 2, char('a' + i)));
    }
    int interrupted = 0;
    for (int eighth = 0; eighth < 8; ++eighth) {
        const qint64 moment = whole * eighth / 8;
        ASSERT_EQ(::chmod(f.at("locked").constData(), 0755), 0);
        for (int i = 0; i < kInputs; ++i) {
            f.write(output("locked", i), olds[i]);
            ASSERT_EQ(::chmod(f.at(output("locked", i)).constData(), 0666), 0);
        }
        ASSERT_EQ(::chmod(f.at("locked").constData(), 0555), 0);
        Running running = run("locked", {{}, {}, [] { return DropToNobody(); }});
        ::usleep(useconds_t(moment));
        running.signal(GetParam());
        const Outcome o = running.finish();
        const std::string status = StatusText(o.status);
        if (status != Exited(0)) {
            EXPECT_EQ(status, std::string("signal ") + ::sigabbrev_np(GetParam()));
            ++interrupted;
        }
        for (int i = 0; i < kInputs; ++i) {
            const QByteArray now = f.read(output("locked", i));
            EXPECT_TRUE(now == olds[i] || now == f.read(output("new", i)))
                << "p" << i << " after " << moment << " us: " << now.size() << " bytes, mixed";
        }
        EXPECT_EQ(f.entries("locked").size(), std::size_t(kInputs)) << "no new file";
    }
    ASSERT_EQ(::chmod(f.at("locked").constData(), 0755), 0);
    EXPECT_GT(interrupted, 0) << "no run was interrupted";
}

INSTANTIATE_TEST_SUITE_P(Signals, HostileSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

}  // namespace
