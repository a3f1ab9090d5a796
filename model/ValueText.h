#pragma once

// The text forms of parameter values, and the stream operators of values,
// object paths and entries.

#include "ModelEntry.h"
#include "ObjectPath.h"
#include "ParameterValue.h"

#include <boost/variant/apply_visitor.hpp>
#include <boost/variant/static_visitor.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace vadrel::detail {

/// Returns the shortest text in the stream's default form that reads back as
/// value (finite values only): of the forms with 1 to 17 significant digits
/// that read back, the shortest, the fewest digits on a tie ("100", not
/// "1e+02"). The classic locale keeps the decimal point a ".". Used where the
/// standard library has no std::to_chars for double.
inline std::string realTextByStream(double value) {
    std::string shortest;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    for (int digits = 1; digits <= 17; ++digits) {
        out.str(std::string());
        out.precision(digits);
        out << value;
        std::istringstream in(out.str());
        in.imbue(std::locale::classic());
        double readBack = 0.0;
        const bool readsBack = static_cast<bool>(in >> readBack) && readBack == value;
        if ((readsBack && (shortest.empty() || out.str().size() < shortest.size())) ||
            (digits == 17 && shortest.empty())) {
            shortest = out.str();
        }
    }
    return shortest;
}

/// Appends the shortest text that reads back as value: "12.5", "0.1", "1e+20",
/// "-0"; "nan", "-nan", "inf", "-inf" for the values that are not finite.
inline void appendReal(std::string& text, double value) {
    if (std::isnan(value)) {
        text += std::signbit(value) ? "-nan" : "nan";
        return;
    }
    if (std::isinf(value)) {
        text += value < 0 ? "-inf" : "inf";
        return;
    }
#if defined(__cpp_lib_to_chars)
    char buffer[32]; // the shortest form of a double takes at most 24 characters
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
#else
    text += realTextByStream(value);
#endif
}

/// Appends value between double quotes, with a backslash before every quote
/// and backslash, and the control bytes written as \n, \t, \r or \xHH, so
/// that distinct texts give distinct quoted forms.
inline void appendQuoted(std::string& text, const std::string& value) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    text += '"';
    for (const char character : value) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\') {
            text += '\\';
            text += character;
        } else if (character == '\n') {
            text += "\\n";
        } else if (character == '\t') {
            text += "\\t";
        } else if (character == '\r') {
            text += "\\r";
        } else if (byte < 0x20 || byte == 0x7f) {
            text += "\\x";
            text += kHexDigits[byte >> 4];
            text += kHexDigits[byte & 0xf];
        } else {
            text += character;
        }
    }
    text += '"';
}

/// Appends the text of one alternative of a scalar kind, the kind left out.
class AlternativeText : public boost::static_visitor<void> {
public:
    /// Appends to text.
    explicit AlternativeText(std::string& text) : m_text(&text) {}

    /// Appends "<no value>".
    void operator()(const NoValue&) const { *m_text += "<no value>"; }
    /// Appends the shortest text that reads back as the number.
    void operator()(double value) const { appendReal(*m_text, value); }
    /// Appends the number in decimal.
    void operator()(std::int32_t value) const { *m_text += std::to_string(value); }
    /// Appends "true" or "false".
    void operator()(bool value) const { *m_text += value ? "true" : "false"; }
    /// Appends the text quoted.
    void operator()(const std::string& value) const { appendQuoted(*m_text, value); }
    /// Appends "expression" and the formula quoted.
    void operator()(const Expression& value) const {
        *m_text += "expression ";
        appendQuoted(*m_text, value.text);
    }
    /// Appends "reference" and the referenced text quoted.
    void operator()(const Reference& value) const {
        *m_text += "reference ";
        appendQuoted(*m_text, value.text);
    }

private:
    std::string* m_text;
};

/// Appends the kind's name, a space and the text of its alternative.
template <class Scalar>
void appendScalar(std::string& text, const char* kindName, const Scalar& value) {
    text += kindName;
    text += ' ';
    boost::apply_visitor(AlternativeText(text), value);
}

/// Appends the kind's name and its elements between brackets, separated by ", ".
template <class Scalar>
void appendList(std::string& text, const char* kindName, const std::vector<Scalar>& values) {
    text += kindName;
    text += " [";
    const char* separator = "";
    for (const Scalar& value : values) {
        text += separator;
        boost::apply_visitor(AlternativeText(text), value);
        separator = ", ";
    }
    text += ']';
}

/// Appends the text form of each of the nine kinds.
class KindText : public boost::static_visitor<void> {
public:
    /// Appends to text.
    explicit KindText(std::string& text) : m_text(&text) {}

    /// Appends "Real" and the alternative.
    void operator()(const RealParameter& value) const { appendScalar(*m_text, "Real", value); }
    /// Appends "Integer" and the alternative.
    void operator()(const IntegerParameter& value) const { appendScalar(*m_text, "Integer", value); }
    /// Appends "Logical" and the alternative.
    void operator()(const LogicalParameter& value) const { appendScalar(*m_text, "Logical", value); }
    /// Appends "String" and the alternative.
    void operator()(const StringParameter& value) const { appendScalar(*m_text, "String", value); }
    /// Appends "RealTriplet" and the elements.
    void operator()(const RealTripletParameter& value) const { appendList(*m_text, "RealTriplet", value.values); }
    /// Appends "RealList" and the elements.
    void operator()(const RealListParameter& value) const { appendList(*m_text, "RealList", value.values); }
    /// Appends "IntegerList" and the elements.
    void operator()(const IntegerListParameter& value) const { appendList(*m_text, "IntegerList", value.values); }
    /// Appends "LogicalList" and the elements.
    void operator()(const LogicalListParameter& value) const { appendList(*m_text, "LogicalList", value.values); }
    /// Appends "StringList" and the elements.
    void operator()(const StringListParameter& value) const { appendList(*m_text, "StringList", value.values); }

private:
    std::string* m_text;
};

/// Returns the text form of one kind's value, as a ParameterValue holding it reads.
template <class Kind>
std::string kindText(const Kind& value) {
    std::string text;
    KindText{text}(value);
    return text;
}

} // namespace vadrel::detail

namespace vadrel {

/// Returns the text form of value: the kind's name, a space, then its value.
/// Scalar kinds: `Real 12.5`, `Integer -3`, `Logical true`, `String "brick"`;
/// any of them `<no value>` without a value (`Real <no value>`); expressions
/// and references as `Real expression "a+b"`, `Real reference "Zone/Wall/Area"`.
/// Lists and the triplet: their elements in brackets, `RealTriplet [1, 2, <no value>]`,
/// `StringList ["a", "b"]`, `IntegerList []`. A real is the shortest text
/// that reads back as the same double (`0.1`, `1e+20`, `-0`, `nan`, `inf`);
/// a text is quoted, with a backslash before each double quote and backslash
/// in it and its control bytes written as `\n`, `\t`, `\r` or `\x` and two hex
/// digits, so distinct values give distinct texts.
inline std::string valueText(const ParameterValue& value) {
    std::string text;
    boost::apply_visitor(vadrel::detail::KindText(text), value);
    return text;
}

} // namespace vadrel

/// Writes valueText(value) to out.
inline std::ostream& operator<<(std::ostream& out, const ParameterValue& value) {
    return out << vadrel::valueText(value);
}

/// Writes a real parameter as valueText writes it ("Real 12.5").
inline std::ostream& operator<<(std::ostream& out, const RealParameter& value) {
    return out << vadrel::detail::kindText(value);
}

/// Writes an integer parameter as valueText writes it ("Integer 3").
inline std::ostream& operator<<(std::ostream& out, const IntegerParameter& value) {
    return out << vadrel::detail::kindText(value);
}

/// Writes a logical parameter as valueText writes it ("Logical true").
inline std::ostream& operator<<(std::ostream& out, const LogicalParameter& value) {
    return out << vadrel::detail::kindText(value);
}

/// Writes a string parameter as valueText writes it (`String "brick"`).
inline std::ostream& operator<<(std::ostream& out, const StringParameter& value) {
    return out << vadrel::detail::kindText(value);
}

/// Writes path.text() to out ("/Zone:z1/Wall:w1"; nothing for the root).
inline std::ostream& operator<<(std::ostream& out, const ObjectPath& path) { return out << path.text(); }

/// Writes the entry's path, a space and its parameters in name order as
/// `name: value` between braces: `/Zone:z1/Wall:w1 {Area: Real 12.5, Material: String "brick"}`,
/// `/Zone:z1 {}` without parameters, `{}` alone for the default entry.
inline std::ostream& operator<<(std::ostream& out, const ModelEntry& entry) {
    if (entry.path().size() != 0) {
        out << entry.path() << ' ';
    }
    out << '{';
    const char* separator = "";
    for (const auto& [name, value] : entry.parameters()) {
        out << separator << name << ": " << vadrel::valueText(value);
        separator = ", ";
    }
    return out << '}';
}
