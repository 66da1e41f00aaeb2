// Inputs claim their files in order and wait only for earlier inputs that write the same file.
#include "cli/outputclaims.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    claims.wrote("file:7:7");
    firstFinished = true;
    claims.finish(0);
    later.join();
    EXPECT_TRUE(sawFirstFinished);
    EXPECT_TRUE(sawWritten);
    EXPECT_FALSE(claims.written("file:7:8"));
}

}  // namespace
