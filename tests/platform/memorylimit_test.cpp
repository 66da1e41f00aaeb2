// The memory bound for pictures: half of the least of physical memory, the control group's
// limit and the address-space limit; and the control group's limit as read from a fake
// /proc and cgroup tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>

#include "platform/limits/cgrouplimit.h"
#include "platform/limits/memorylimit.h"

namespace {

constexpr qint64 kMiB = qint64(1) << 20;
constexpr qint64 kGiB = qint64(1) << 30;

TEST(PictureMemoryLimit, HalfOfTheLeastBound) {
    const struct {
        const char* name;
        MemoryBounds bounds;
        qint64 limit;
    } cases[] = {
        {"physical only", {8 * kGiB, {}, {}}, 4 * kGiB},
        {"container of 300 MB", {8 * kGiB, 300 * kMiB, {}}, 150 * kMiB},
        {"group above physical memory", {8 * kGiB, 64 * kGiB, {}}, 4 * kGiB},
        {"address space the least", {8 * kGiB, 300 * kMiB, 200 * kMiB}, 100 * kMiB},
        {"address space only", {{}, {}, 1 * kGiB}, 512 * kMiB},
        {"group only", {{}, 300 * kMiB, {}}, 150 * kMiB},
        {"v1 group without a limit", {8 * kGiB, 9223372036854771712, {}}, 4 * kGiB},
        {"nothing known", {{}, {}, {}}, 1 * kGiB},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureMemoryLimit(c.bounds), c.limit) << c.name;
    }
}

TEST(PictureMemoryLimit, RunningProcessWithinItsBounds) {
    const MemoryBounds bounds = ProcessMemoryBounds();
    ASSERT_TRUE(bounds.physical.has_value());
    EXPECT_EQ(PictureMemoryLimit(), PictureMemoryLimit(bounds));
    EXPECT_LE(PictureMemoryLimit(), *bounds.physical / 2);
}

// A fake system root: files by their path below it.
using Files = std::map<std::string, std::string>;

std::optional<qint64> LimitOf(const Files& files) {
    QTemporaryDir root;
    EXPECT_TRUE(root.isValid());
    for (const auto& [path, text] : files) {
        const QString full = root.path() + QString::fromStdString(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path;
        file.write(text.data(), qint64(text.size()));
    }
    return CgroupMemoryLimit(root.path());
}

const std::string kV2Mount =
    "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "30 22 0:26 / /sys/fs/cgroup rw,nosuid,nodev shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";

// A hybrid layout: v1 controllers, the memory one among them, and v2 without controllers.
const std::string kV1Mounts =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:5 master:2 - cgroup cgroup "
    "rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

TEST(CgroupMemoryLimit, Version2) {
    const struct {
        const char* name;
        Files files;
        std::optional<qint64> limit;
    } cases[] = {
        {"own group",
         {{"/proc/self/cgroup", "0::/system.slice/convert.service\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/system.slice/convert.service/memory.max", "314572800\n"},
          {"/sys/fs/cgroup/system.slice/memory.max", "max\n"}},
         314572800},
        {"a group above is tighter",
         {{"/proc/self/cgroup", "0::/system.slice/convert.service\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/system.slice/convert.service/memory.max", "max\n"},
          {"/sys/fs/cgroup/system.slice/memory.max", "209715200\n"}},
         209715200},
        {"no limit anywhere",
         {{"/proc/self/cgroup", "0::/user.slice/session.scope\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/user.slice/session.scope/memory.max", "max\n"},
          {"/sys/fs/cgroup/user.slice/memory.max", "max\n"}},
         std::nullopt},
        {"container: its own group is the root of its view",
         {{"/proc/self/cgroup", "0::/\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/memory.max", "314572800\n"}},
         314572800},
        {"mount point with a space",
         {{"/proc/self/cgroup", "0::/job\n"},
          {"/proc/self/mountinfo", "30 22 0:26 / /run/my\\040cgroups rw - cgroup2 none rw\n"},
          {"/run/my cgroups/job/memory.max", "104857600"}},
         104857600},
        {"unreadable values are no limit",
         {{"/proc/self/cgroup", "0::/a/b\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/a/b/memory.max", "lots\n"},
          {"/sys/fs/cgroup/a/memory.max", "-5\n"}},
         std::nullopt},
        {"a group outside the mount's view",
         {{"/proc/self/cgroup", "0::/../../elsewhere\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/memory.max", "314572800\n"}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LimitOf(c.files), c.limit) << c.name;
    }
}

TEST(CgroupMemoryLimit, Version1) {
    const std::string unlimited = "9223372036854771712\n";
    const struct {
        const char* name;
        Files files;
        std::optional<qint64> limit;
    } cases[] = {
        {"own group",
         {{"/proc/self/cgroup", "8:pids:/\n4:memory:/batch/convert\n1:cpu:/\n0::/\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/batch/convert/memory.limit_in_bytes", "314572800\n"},
          {"/sys/fs/cgroup/memory/batch/memory.limit_in_bytes", unlimited},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", unlimited}},
         314572800},
        {"a group above is tighter, memory shares its hierarchy",
         {{"/proc/self/cgroup", "4:hugetlb,memory:/batch/convert\n0::/\n"},
          {"/proc/self/mountinfo",
           "35 31 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,hugetlb,memory\n"},
          {"/sys/fs/cgroup/memory/batch/convert/memory.limit_in_bytes", unlimited},
          {"/sys/fs/cgroup/memory/batch/memory.limit_in_bytes", "209715200\n"}},
         209715200},
        {"no limit: the near-2^63 value",
         {{"/proc/self/cgroup", "4:memory:/batch\n0::/\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/batch/memory.limit_in_bytes", unlimited}},
         9223372036854771712},
        {"container that sees its group as the mount's root",
         {{"/proc/self/cgroup", "4:memory:/docker/c0ffee\n"},
          {"/proc/self/mountinfo",
           "35 31 0:32 /docker/c0ffee /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "314572800\n"}},
         314572800},
        {"group in another container's part",
         {{"/proc/self/cgroup", "4:memory:/docker/other\n"},
          {"/proc/self/mountinfo",
           "35 31 0:32 /docker/c0ffee /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "314572800\n"}},
         std::nullopt},
        {"the memory controller not mounted",
         {{"/proc/self/cgroup", "4:memory:/batch\n"},
          {"/proc/self/mountinfo",
           "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"},
          {"/sys/fs/cgroup/cpu/batch/memory.limit_in_bytes", "314572800\n"}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LimitOf(c.files), c.limit) << c.name;
    }
}

TEST(CgroupMemoryLimit, BothVersionsTakeTheLeast) {
    EXPECT_EQ(LimitOf({{"/proc/self/cgroup", "4:memory:/batch\n0::/job\n"},
                       {"/proc/self/mountinfo",
                        "35 31 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                        "41 31 0:38 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
                       {"/sys/fs/cgroup/memory/batch/memory.limit_in_bytes", "314572800\n"},
                       {"/sys/fs/cgroup/unified/job/memory.max", "262144000\n"}}),
              262144000);
}

TEST(CgroupMemoryLimit, NothingToRead) {
    EXPECT_EQ(LimitOf({}), std::nullopt);
    EXPECT_EQ(LimitOf({{"/proc/self/cgroup", "0::/job\n"}}), std::nullopt);
    EXPECT_EQ(
        LimitOf({{"/proc/self/mountinfo", kV2Mount}, {"/sys/fs/cgroup/memory.max", "314572800\n"}}),
        std::nullopt);  // no group of the process's own
}

}  // namespace
