// What the inputs of a batch tell the user, in the order of the arguments, though several are
// converted at once: each input's lines for standard error and bytes for standard output go
// out as if the inputs ran one after another. The oldest unfinished input speaks at once, so a
// long batch shows its progress as it goes; what later inputs say is held until their turn.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <vector>

#include "cli/console.h"

class OrderedMessages {
public:
    // `names` label the progress line as each input's turn comes; the first one's shows now.
    // `writeOutput` writes to standard output as WriteStandardOutput does.
    OrderedMessages(Console& console, QStringList names,
                    std::function<void(QByteArrayView)> writeOutput = WriteStandardOutput);

    void note(int input, const QString& line);
    void failure(int input, const QString& file, const QString& message);
    // Bytes for standard output. In the input's turn they are written at once, and a failure
    // raises as WriteStandardOutput. Held ones are written in its turn; a failure there is
    // the input's failure on "standard output", and the last thing it says.
    void output(int input, QByteArrayView bytes);
    // The input has said everything: the turn passes on, past every later input that has
    // finished too.
    void finish(int input);
    // Whether held output of the input could not be written (only once the input's turn has
    // come).
    bool failedLate(int input);

private:
    struct Held {
        bool isOutput;
        QString line;
        QByteArray bytes;
    };

    void say(int input, Held held);
    void release(int input);

    std::mutex mutex_;
    Console& console_;
    const QStringList names_;
    const std::function<void(QByteArrayView)> writeOutput_;
    std::vector<std::vector<Held>> held_;
    std::vector<char> finished_;
    std::vector<char> failedLate_;
    int turn_ = 0;  // the oldest unfinished input
};

// One input's share of OrderedMessages, for the code that converts it.
class InputMessages {
public:
    InputMessages(OrderedMessages& all, int input) : all_(all), input_(input) {}

    void note(const QString& line) { all_.note(input_, line); }
    void failure(const QString& file, const QString& message) {
        all_.failure(input_, file, message);
    }
    void output(QByteArrayView bytes) { all_.output(input_, bytes); }

private:
    OrderedMessages& all_;
    int input_;
};
