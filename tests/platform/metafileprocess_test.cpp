// The child process that draws metafiles: whatever the child does (crash, spin, sleep,
// allocate without end, answer garbage), the program gets a picture or one of its errors,
// and no child is left behind. Misbehaviour comes from the test build of the helper.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QFile>
#include <cerrno>

#include "metafilehooks.h"
#include "platform/errors/exceptions.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/metafileprocess.h"
#include "sanitized.h"

namespace {

const QString kHooks = QStringLiteral(PENUMBRIX_METAFILE_HOOKS);
constexpr qint64 kMemoryLimit = qint64(64) << 20;

QByteArray Hook(const char* name) {
    return QByteArray(kMetafileHookPrefix) + name;
}

QByteArray Seed(const char* name) {
    QFile file(QStringLiteral(PENUMBRIX_FUZZ_CORPUS "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// "picture WxH", or the error's class and message.
std::string Outcome(const QByteArray& bytes, MetafileChildLimits limits = {},
                    const QString& helper = kHooks) {
    try {
        const QImage image = RenderMetafileInChild(bytes, kMemoryLimit, helper, limits);
        return "picture " + std::to_string(image.width()) + "x" + std::to_string(image.height());
    } catch (const EInvalidGraphic& e) {
        return "EInvalidGraphic " + e.message().toStdString();
    } catch (const EOutOfResources& e) {
        return "EOutOfResources " + e.message().toStdString();
    }
}

// No child of this process is left, running or unreaped.
bool NoChildLeft() {
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(MetafileChild, DrawsLikeTheHelperThatThePrograms) {
    // The test build draws as the real one does; the real one is found beside this test.
    ASSERT_FALSE(MetafileHelperPath().isEmpty());
    const QByteArray wmf = Seed("shapes.wmf");
    const QImage real = RenderMetafileInChild(wmf, kMemoryLimit);
    const QImage hooked = RenderMetafileInChild(wmf, kMemoryLimit, kHooks);
    EXPECT_EQ(real.size(), QSize(96, 48));
    EXPECT_EQ(real, hooked);
    EXPECT_EQ(real.pixelColor(20, 10), QColor(255, 0, 0));
    EXPECT_TRUE(NoChildLeft());
}

TEST(MetafileChild, MisbehaviourIsAnInvalidMetafile) {
    const struct {
        const char* hook;
        const char* outcome;
    } cases[] = {
        {"crash", "EInvalidGraphic Metafile is not valid"},
        {"garbage", "EInvalidGraphic Metafile is not valid"},
        {"short", "EInvalidGraphic Metafile is not valid"},
        // An answer counts only from a child that ends well.
        {"fail-after-answer", "EInvalidGraphic Metafile is not valid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome(Hook(c.hook)), c.outcome) << c.hook;
        EXPECT_TRUE(NoChildLeft()) << c.hook;
    }
}

TEST(MetafileChild, RealLibraryCrashIsAnInvalidMetafile) {
    // libwmf reads a null font in its text drawing and the child dies of it.
    EXPECT_EQ(Outcome(Seed("regress-wmf-text-null.wmf"), {}, MetafileHelperPath()),
              "EInvalidGraphic Metafile is not valid");
    EXPECT_TRUE(NoChildLeft());
}

TEST(MetafileChild, ProcessorTimeIsLimited) {
    // The program would wait ten minutes: the kernel ends the child after its second.
    const double before = ChildrenCpuSeconds();
    EXPECT_EQ(Outcome(Hook("spin"), {1, 600}), "EInvalidGraphic Metafile is not valid");
    const double spent = ChildrenCpuSeconds() - before;
    EXPECT_GT(spent, 0.5);  // it did spin, and was ended long before the time-out
    EXPECT_LT(spent, 3.0);
    EXPECT_TRUE(NoChildLeft());
}

TEST(MetafileChild, ProgramStopsWaitingAfterItsTime) {
    // The child sleeps, using no processor time: only the program's own time-out ends it.
    EXPECT_EQ(Outcome(Hook("sleep"), {5, 1}), "EInvalidGraphic Metafile is not valid");
    EXPECT_TRUE(NoChildLeft());
}

TEST(MetafileChild, MemoryIsLimited) {
    if (kSanitized) {
        GTEST_SKIP() << "The sanitizers' shadow memory rules out an address space limit.";
    }
    EXPECT_EQ(Outcome(Hook("hog")), "EOutOfResources Out of system resources");
    EXPECT_TRUE(NoChildLeft());
}

TEST(MetafileChild, NoDescriptorOfTheProgramAndFewFiles) {
    // Only the standard three: the input, the answer and the error output.
    EXPECT_EQ(Outcome(Hook("descriptors")), "picture 3x1");
    // Room for the font that text drawing reads, and no more.
    EXPECT_EQ(Outcome(Hook("open-files")), "picture 4x1");
}

TEST(MetafileChild, SandboxRefusesChangesProgramsSocketsAndSignals) {
    // A file written, a socket, a signal to the program, a process, a program: none works
    // (the picture reports how many did).
    EXPECT_EQ(Outcome(Hook("forbidden")), "picture 0x0");
    EXPECT_EQ(Outcome(Hook("reads")), "picture 1x1");
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/penumbrix-hook-written")));
    EXPECT_TRUE(NoChildLeft());
}

TEST(MetafileChild, MissingHelperIsAnInvalidMetafile) {
    EXPECT_EQ(Outcome(Seed("shapes.wmf"), {}, QStringLiteral("/nonexistent/penumbrix-metafile")),
              "EInvalidGraphic Metafile is not valid");
    EXPECT_EQ(Outcome(Seed("shapes.wmf"), {}, QString()), "EInvalidGraphic Metafile is not valid");
}

TEST(MetafileChild, PictureBoundHoldsInTheChild) {
    EXPECT_EQ(Outcome(Seed("shapes.wmf")), "picture 96x48");
    try {
        RenderMetafileInChild(Seed("shapes.wmf"), 96 * 48 * 4 - 1, kHooks);
        ADD_FAILURE() << "drawn beyond the bound";
    } catch (const EOutOfResources&) {
    }
}

}  // namespace
