// The messages of a parallel batch come out in the order of its inputs: the oldest unfinished
// input speaks at once, later ones are held until their turn.
#include "cli/orderedmessages.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/errors/exceptions.h"
#include "platform/files/ioerror.h"

namespace {

// What a console wrote, with standard output written into the same file as "<bytes>", so
// that the order between the two shows.
class Captured {
public:
    Captured() : file_(std::tmpfile()) {}
    ~Captured() { std::fclose(file_); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    std::FILE* file() const { return file_; }
    void writeOutput(QByteArrayView bytes) const {
        const QByteArray marked = '<' + bytes.toByteArray() + '>';
        std::fwrite(marked.constData(), 1, marked.size(), file_);
    }
    QByteArray text() const {
        std::fflush(file_);
        QByteArray all(std::ftell(file_), '\0');
        std::rewind(file_);
        all.truncate(qsizetype(std::fread(all.data(), 1, all.size(), file_)));
        std::fseek(file_, 0, SEEK_END);
        return all;
    }

private:
    std::FILE* file_;
};

constexpr char kClear[] = "\r\x1b[K";

TEST(OrderedMessages, LaterInputsWaitForTheirTurnWhileTheOldestSpeaksAtOnce) {
    Captured captured;
    Console console(true, captured.file());
    OrderedMessages messages(console, {"a.bmp", "b.bmp", "c.bmp"},
                             [&](QByteArrayView bytes) { captured.writeOutput(bytes); });
    QByteArray expected = "\r[1/3] a.bmp\x1b[K";
    EXPECT_EQ(captured.text(), expected);

    messages.note(2, "c: first");
    messages.output(1, "B");
    messages.failure(1, "b.bmp", "Bitmap image is not valid");
    messages.note(0, "a: first");
    expected += kClear + QByteArray("a: first\n");
    EXPECT_EQ(captured.text(), expected) << "only the oldest speaks";

    messages.finish(2);  // not its turn: it stays held
    messages.output(0, "A");
    expected += "<A>";
    EXPECT_EQ(captured.text(), expected);

    messages.finish(0);
    expected += "\r[2/3] b.bmp\x1b[K<B>" + QByteArray(kClear) +
                "penumbrix-convert: b.bmp: Bitmap image is not valid.\n";
    EXPECT_EQ(captured.text(), expected) << "b's turn, held in order";

    messages.note(1, "b: last");
    expected += "b: last\n";
    EXPECT_EQ(captured.text(), expected) << "in its turn at once";

    messages.finish(1);
    expected += "\r[3/3] c.bmp\x1b[K" + QByteArray(kClear) + "c: first\n";
    EXPECT_EQ(captured.text(), expected) << "c had finished: its turn passes at once";
}

TEST(OrderedMessages, WithoutProgressOnlyTheLinesShow) {
    Captured captured;
    Console console(false, captured.file());
    OrderedMessages messages(console, {"a", "b"},
                             [&](QByteArrayView bytes) { captured.writeOutput(bytes); });
    messages.note(1, "b");
    messages.finish(1);
    messages.note(0, "a");
    messages.finish(0);
    EXPECT_EQ(captured.text(), "a\nb\n");
}

TEST(OrderedMessages, OutputThatCannotBeWrittenFailsItsInput) {
    Captured captured;
    Console console(false, captured.file());
    OrderedMessages messages(console, {"a", "b", "c"},
                             [](QByteArrayView) { throw EInOutError(kDiskFullCode); });
    messages.output(1, "B");
    messages.note(1, "said after the output, so never said");
    messages.note(2, "c");
    // In its turn the write raises to the input, as written one by one.
    EXPECT_THROW(messages.output(0, "A"), EInOutError);
    messages.finish(0);
    messages.note(1, "still not said");
    messages.finish(1);
    messages.finish(2);

    EXPECT_EQ(captured.text(), "penumbrix-convert: standard output: Disk full.\nc\n");
    EXPECT_FALSE(messages.failedLate(0));
    EXPECT_TRUE(messages.failedLate(1));
    EXPECT_FALSE(messages.failedLate(2));
}

}  // namespace
