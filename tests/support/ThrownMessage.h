#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace testing_support {

namespace thrown {

// The message of the exception being handled, for a failure message.
inline std::string currentMessage() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "<not a std::exception>";
    }
}

} // namespace thrown

/// Returns the message of the Exception that action throws, or "<no exception>";
/// an exception of another type passes on.
template <class Exception = std::exception, class Action>
std::string messageOf(const Action& action) {
    try {
        action();
    } catch (const Exception& error) {
        return error.what();
    }
    return "<no exception>";
}

/// Expects action to throw an Exception whose message matches expected: a
/// text it must equal, or a matcher such as testing::HasSubstr("..."). A
/// failure names the line of the call.
template <class Exception = std::exception, class Action, class Matcher>
void expectThrowsWithMessage(const Action& action, const Matcher& expected, const char* file = __builtin_FILE(),
                             int line = __builtin_LINE()) {
    const ::testing::ScopedTrace trace(file, line, "expectThrowsWithMessage");
    try {
        action();
    } catch (const Exception& error) {
        EXPECT_THAT(std::string(error.what()), expected);
        return;
    } catch (...) {
        ADD_FAILURE_AT(file, line) << "an exception of another type: " << thrown::currentMessage();
        return;
    }
    ADD_FAILURE_AT(file, line) << "no exception";
}

} // namespace testing_support
