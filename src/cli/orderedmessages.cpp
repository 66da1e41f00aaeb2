#include "cli/orderedmessages.h"

#include <new>
#include <utility>

#include "cli/messages.h"
#include "platform/errors/exceptions.h"

OrderedMessages::OrderedMessages(Console& console, QStringList names,
                                 std::function<void(QByteArrayView)> writeOutput)
    : console_(console),
      names_(std::move(names)),
      writeOutput_(std::move(writeOutput)),
      held_(names_.size()),
      finished_(names_.size()),
      failedLate_(names_.size()) {
    if (!names_.isEmpty()) {
        console_.progress(1, int(names_.size()), names_.first());
    }
}

void OrderedMessages::note(int input, const QString& line) {
    say(input, {false, line, {}});
}

void OrderedMessages::failure(int input, const QString& file, const QString& message) {
    say(input, {false, FailureLine(file, message), {}});
}

void OrderedMessages::output(int input, QByteArrayView bytes) {
    const std::lock_guard lock(mutex_);
    if (failedLate_[input]) {
        return;
    }
    if (input == turn_) {
        writeOutput_(bytes);
    } else {
        held_[input].push_back({true, {}, bytes.toByteArray()});
    }
}

void OrderedMessages::say(int input, Held held) {
    const std::lock_guard lock(mutex_);
    if (failedLate_[input]) {
        return;
    }
    if (input == turn_) {
        console_.note(held.line);
    } else {
        held_[input].push_back(std::move(held));
    }
}

void OrderedMessages::finish(int input) {
    const std::lock_guard lock(mutex_);
    finished_[input] = true;
    const int total = int(names_.size());
    while (turn_ < total && finished_[turn_]) {
        if (++turn_ < total) {
            console_.progress(turn_ + 1, total, names_[turn_]);
            release(turn_);
        }
    }
}

bool OrderedMessages::failedLate(int input) {
    const std::lock_guard lock(mutex_);
    return failedLate_[input];
}

void OrderedMessages::release(int input) {
    std::vector<Held> held = std::exchange(held_[input], {});
    for (const Held& h : held) {
        if (!h.isOutput) {
            console_.note(h.line);
            continue;
        }
        try {
            writeOutput_(h.bytes);
        } catch (const Exception& e) {
            console_.failure(StandardOutputName(), e.message());
            failedLate_[input] = true;
            return;
        } catch (const std::bad_alloc&) {
            console_.failure(StandardOutputName(), EOutOfResources().message());
            failedLate_[input] = true;
            return;
        }
    }
}
