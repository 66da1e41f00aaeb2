// Saves held to end together: nothing of a held file reaches its target before finish(), which
// puts every file in place but one that its placing refuses; what is held when the holder goes
// is discarded.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "platform/errors/exceptions.h"
#include "platform/files/fileservices.h"

namespace {

class HeldSavesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    void put(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    // The folder's entries: a held file's new file is among them until it is placed.
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Writes `bytes` as the file `name` of `owner`, held by `held`; `decide` as the placing's.
    void save(HeldSaves& held, const QString& name, const QByteArray& bytes, int owner,
              std::function<void(const FileInPlacing&)> decide = {}) const {
        WriteWholeFile(
            path(name), bytes, 1 << 20,
            {decide ? decide : [](const FileInPlacing& file) { file.put(); }, &held, owner, name});
    }

    QTemporaryDir dir_;
};

TEST_F(HeldSavesTest, TargetsChangeOnlyWhenTheHeldSavesFinish) {
    put("old.bin", "old bytes");
    HeldSaves held;
    save(held, "old.bin", "new bytes", 0);
    save(held, "new.bin", "made", 1);

    EXPECT_EQ(held.size(), 2);
    EXPECT_EQ(read("old.bin"), "old bytes");
    EXPECT_EQ(read("new.bin"), "(none)");
    EXPECT_EQ(entries().size(), 3);  // the old file and the two new ones beside it

    EXPECT_TRUE(held.finish().empty());
    EXPECT_EQ(held.size(), 0);
    EXPECT_EQ(read("old.bin"), "new bytes");
    EXPECT_EQ(read("new.bin"), "made");
    EXPECT_EQ(entries(), QStringList({"new.bin", "old.bin"}));
}

TEST_F(HeldSavesTest, SavesHeldWhenTheHolderGoesAreDiscarded) {
    put("old.bin", "old bytes");
    {
        HeldSaves held;
        save(held, "old.bin", "new bytes", 0);
        save(held, "new.bin", "made", 0);
    }
    EXPECT_EQ(read("old.bin"), "old bytes");
    EXPECT_EQ(entries(), QStringList({"old.bin"}));
}

TEST_F(HeldSavesTest, RefusedPlacingFailsItsOwnerAloneAndLeavesItsTarget) {
    put("b.bin", "old b");
    HeldSaves held;
    int decided = 0;
    const auto counted = [&](const FileInPlacing& file) {
        ++decided;
        file.put();
    };
    save(held, "a.bin", "new a", 0, counted);
    save(held, "b.bin", "new b", 1, [](const FileInPlacing&) { throw Exception("refused"); });
    save(held, "c.bin", "new c", 2, counted);
    EXPECT_EQ(decided, 0);  // placing is decided at the end, by the file then there

    const std::vector<HeldSaves::Failure> failures = held.finish();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].owner, 1);
    EXPECT_EQ(failures[0].file, QString());  // the placing concerns the owner
    EXPECT_EQ(failures[0].message, "refused");
    EXPECT_TRUE(failures[0].lost);
    EXPECT_EQ(decided, 2);
    EXPECT_EQ(read("a.bin"), "new a");
    EXPECT_EQ(read("b.bin"), "old b");
    EXPECT_EQ(read("c.bin"), "new c");
    EXPECT_EQ(entries(), QStringList({"a.bin", "b.bin", "c.bin"}));
}

}  // namespace
