// The messages: each worded once, each code of a failed file operation with its own words, and
// blanks filled without taking a filling's text for a blank.
#include "platform/errors/messages.h"

#include <gtest/gtest.h>

#include <QSet>

#include "platform/errors/exceptions.h"

namespace {

TEST(Messages, EachHasWordsOfItsOwn) {
    QSet<QString> seen;
    for (int i = 0; i < int(Message::Count); ++i) {
        const QString text = MessageText(Message(i));
        EXPECT_FALSE(text.isEmpty()) << i;
        EXPECT_FALSE(seen.contains(text)) << i << ": " << text.toStdString();
        seen.insert(text);
    }
}

TEST(Messages, EachInOutCodeHasItsWords) {
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {1, "I/O error 1"},
        {32, "I/O error 32"},
        {1005, "I/O error 1005"},
        {-1, "I/O error -1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EInOutError(c.code).message(), c.message) << c.code;
    }
}

TEST(Messages, BlanksAreFilledOnceInOrder) {
    // A path or a class name that holds a blank of its own stays as it is.
    EXPECT_EQ(MessageText(Message::CannotOpenFile, QStringLiteral("/tmp/%1 %2.bmp")),
              "Cannot open file /tmp/%1 %2.bmp");
    EXPECT_EQ(MessageText(Message::LastResortWithMessage, QStringLiteral("E%2"),
                          QStringLiteral("said %1")),
              "Exception E%2:\nsaid %1");
    EXPECT_EQ(MessageText(Message::SizeNotTileMultiple, 100, -40, 16, 0),
              "The picture's size 100 x -40 is not a multiple of the tile size 16 x 0");
}

}  // namespace
