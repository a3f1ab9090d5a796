#include "model/ParameterPath.h"

#include "model/detail/QuoteInput.h"

#include <stdexcept>
#include <utility>

namespace {

[[noreturn]] void throwNoParameterName(const std::string& text) {
    throw std::invalid_argument("ParameterPath::ParameterPath: no parameter name in " +
                                vadrel::detail::quoteInput(text));
}

// The last segment names the parameter: it must have a type text and no ":".
// A "/" at the very end leaves the last segment empty, although the object
// path parser drops it.
void checkLastSegment(const std::string& text, const ObjectPath& parsed) {
    if (parsed.size() == 0 || text.back() == '/' || parsed.lastType().empty() || !parsed.lastName().empty()) {
        throwNoParameterName(text);
    }
    const std::size_t start = text.rfind('/') + 1; // 0 without a "/"
    if (text.find(':', start) != std::string::npos) {
        throwNoParameterName(text);
    }
}

} // namespace

ParameterPath::ParameterPath(const std::string& text) {
    ObjectPath parsed(text);
    checkLastSegment(text, parsed);
    m_name = parsed.lastType();
    m_object = parsed.parent();
}

ParameterPath::ParameterPath(ObjectPath object, std::string name)
    : m_object(std::move(object)), m_name(std::move(name)) {}

std::size_t ParameterPath::size() const { return m_object.size() + 1; }

const std::string& ParameterPath::getType(std::size_t i) const {
    // The parameter's own level has no type: with two object levels size() is 3, yet level 2
    // throws.
    if (i >= m_object.size()) {
        throw std::out_of_range("ParameterPath::getType: level " + std::to_string(i) + " out of range in " +
                                vadrel::detail::quoteInput(text()));
    }
    return m_object.type(i);
}

const std::string& ParameterPath::getName() const { return m_name; }

const ObjectPath& ParameterPath::getObjectPath() const { return m_object; }

std::string ParameterPath::text() const { return m_object.text() + "/" + m_name; }

bool ParameterPath::operator==(const ParameterPath& other) const {
    return m_object == other.m_object && m_name == other.m_name;
}
