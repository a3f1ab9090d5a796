#pragma once

#include "../model/Export.h"

#include <map>
#include <string>

/// The host's callback: called with one context and the user data.
using CallbackFunction = void (*)(const std::map<std::string, std::string>& context, void* userData);

/// A host function together with the opaque user data passed back to it.
///
/// Threads: a value; the function is called on the thread that runs the pool.
class StateCallback {
public:
    /// Holds function and userData; the library never reads through userData.
    StateCallback(CallbackFunction function, void* userData) : m_function(function), m_userData(userData) {}

    /// The function that the agent calls once per context.
    CallbackFunction m_function;
    /// Handed back to the function with every call.
    void* m_userData;
};

/// Does nothing; a callback function a host may use where it needs one.
VADREL_CALLBACK_API void TestCallback(const std::map<std::string, std::string>& context, void* userData);
