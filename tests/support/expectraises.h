// The check that a call raises one class of our errors with one exact message.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <utility>

// Fails unless `call` raises E (or a class derived from it) whose message is `message`; an
// error of another class escapes to the test.
template <typename E, typename Call>
void ExpectRaises(Call&& call, const QString& message) {
    try {
        std::forward<Call>(call)();
        ADD_FAILURE() << "nothing raised";
    } catch (const E& e) {
        EXPECT_EQ(e.message(), message);
    }
}
