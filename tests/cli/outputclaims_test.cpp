// Inputs claim their files in order and wait only for earlier inputs that write the same file.
#include "cli/outputclaims.h"

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "platform/errors/exceptions.h"

namespace {

TEST(OutputClaims, InputsWithFilesOfTheirOwnDoNotWait) {
    OutputClaims claims(3);
    claims.claim(0, {"path:/o/a.bin", "path:/o/a.png"});
    claims.claim(1, {"path:/o/b.bin"});
    claims.claim(2, {"path:/o/c.bin", "path:/o/c.bin"});  // twice: not a wait for itself
    // None of them has finished: a wait here would never end.
    claims.awaitEarlier(2);
    claims.awaitEarlier(1);
    claims.awaitEarlier(0);
}

TEST(OutputClaims, ALaterInputWaitsUntilTheEarlierWriterOfItsFileHasFinished) {
    OutputClaims claims(3);
    claims.claim(0, {"path:/o/x.bin"});
    claims.claim(1, {"path:/o/y.bin"});
    claims.claim(2, {"file:1:2", "path:/o/x.bin"});
    claims.finish(1);  // not the one it waits for

    std::atomic<bool> firstFinished{false};
    bool sawFirstFinished = false;
    bool sawWritten = false;
    std::thread later([&] {
        claims.awaitEarlier(2);
        sawFirstFinished = firstFinished.load();
        sawWritten = claims.written("file:7:7");
    });
    claims.wrote(0, "o/x.bin", "file:7:7");
    firstFinished = true;
    claims.finish(0);
    later.join();
    EXPECT_TRUE(sawFirstFinished);
    EXPECT_TRUE(sawWritten);
    EXPECT_FALSE(claims.written("file:7:8"));
}

// One file under several names, checked as each input's file takes its place: it is kept for
// the earliest input, whichever came first, and each later one fails once.
TEST(OutputClaims, AFileOfSeveralInputsIsKeptForTheEarliest) {
    std::vector<std::pair<int, QString>> told;
    OutputClaims claims(4, [&](int input, const QString& path) { told.push_back({input, path}); });
    QByteArray there;  // the file at the one target
    const auto place = [&](int input, const char* path, const QByteArray& made) -> std::string {
        try {
            claims.place(input, path, {[&] { return there; }, made, [&] { there = made; }});
        } catch (const Exception& e) {
            return e.message().toStdString();
        }
        return {};
    };
    EXPECT_EQ(place(2, "c/x.bin", "file:1:1"), "");
    EXPECT_EQ(place(1, "b/x.bin", "file:1:2"), "") << "taken from the later input";
    EXPECT_EQ(there, "file:1:2");
    EXPECT_EQ(place(3, "d/x.bin", "file:1:3"), "d/x.bin was already written for another input");
    EXPECT_EQ(there, "file:1:2");
    EXPECT_EQ(place(2, "c/y.bin", "file:1:4"), "c/x.bin was already written for another input")
        << "an input that lost a file places no more, and says so itself";
    claims.finish(2);
    EXPECT_TRUE(told.empty());

    claims.finish(1);
    EXPECT_EQ(place(0, "a/x.bin", "file:1:5"), "");
    EXPECT_EQ(told, (std::vector<std::pair<int, QString>>{{1, "b/x.bin"}}))
        << "a finished input is told by the one that took its file";
    EXPECT_EQ(place(3, "d/z.bin", "file:1:5"), "d/z.bin was already written for another input")
        << "written over in place: never taken from another input";
    EXPECT_EQ(claims.filesLost(0), 0);
    EXPECT_EQ(claims.filesLost(1), 1);
    EXPECT_EQ(claims.filesLost(2), 1);
    EXPECT_EQ(claims.filesLost(3), 0);
}

}  // namespace
