#pragma once

#include "callback/Callback.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// One call of a host function: which recorder tag received which context.
struct Call {
    std::string tag;
    Context context;

    bool operator==(const Call& other) const { return tag == other.tag && context == other.context; }
};

/// Collects the calls of every callback made with record and the address of
/// one of its Sinks, in the order they arrive.
struct Sink {
    std::string tag;
    std::vector<Call>* calls;
};

/// The host function: appends (tag, context) to the sink's list.
inline void record(const std::map<std::string, std::string>& context, void* userData) {
    auto* sink = static_cast<Sink*>(userData);
    sink->calls->push_back({sink->tag, context});
}

/// Returns the contexts of calls, in order.
inline std::vector<Context> contextsOf(const std::vector<Call>& calls) {
    std::vector<Context> contexts;
    for (const Call& call : calls) {
        contexts.push_back(call.context);
    }
    return contexts;
}

/// A recording StateCallback for sink.
inline StateCallback recordingCallback(Sink& sink) { return StateCallback{&record, &sink}; }

} // namespace testing_support
