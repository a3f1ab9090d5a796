#pragma once

#include "ModelEntry.h"
#include "ModelTree.h"
#include "ParameterPath.h"
#include "ParameterValue.h"
#include "ReadHandle.h"
#include "detail/FindNode.h"

#include <boost/variant/get.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace vadrel::detail {

/// The parameter kind whose plain alternative is T; known only for the four plain types.
template <class T>
struct PlainValueKind {
    static constexpr bool known = false; ///< T is no kind's plain alternative
};

/// A plain type held by the kind K.
template <class K>
struct KnownKind {
    static constexpr bool known = true; ///< T is the plain alternative of Kind
    using Kind = K;                     ///< the kind that holds T
};

/// The plain alternatives of the four scalar kinds.
template <>
struct PlainValueKind<double> : KnownKind<RealParameter> {};
template <>
struct PlainValueKind<std::int32_t> : KnownKind<IntegerParameter> {};
template <>
struct PlainValueKind<bool> : KnownKind<LogicalParameter> {};
template <>
struct PlainValueKind<std::string> : KnownKind<StringParameter> {};

} // namespace vadrel::detail

namespace vadrel {

/// Returns the plain value of value when it holds the kind whose plain
/// alternative is T (RealParameter's double, IntegerParameter's std::int32_t,
/// LogicalParameter's bool, StringParameter's std::string), else an empty
/// optional: no value, an expression, a reference, another kind or a list.
/// Any other T does not compile.
template <class T>
std::optional<T> valueAs(const ParameterValue& value) {
    using Plain = vadrel::detail::PlainValueKind<T>;
    static_assert(Plain::known, "valueAs<T>: T must be double, std::int32_t, bool or std::string, the plain value "
                                "of a RealParameter, IntegerParameter, LogicalParameter or StringParameter");
    if constexpr (Plain::known) {
        const auto* kind = boost::get<typename Plain::Kind>(&value);
        if (kind == nullptr) {
            return std::nullopt;
        }
        const T* plain = boost::get<T>(kind);
        if (plain == nullptr) {
            return std::nullopt;
        }
        return *plain;
    } else {
        return std::nullopt;
    }
}

/// Returns the value of the parameter at path in tree, or nullptr when the
/// tree holds no such object or the object no such parameter. The pointer
/// stays valid as long as tree.
inline const ParameterValue* findParameter(const ModelTree& tree, const ParameterPath& path) {
    const otree::ObjectNode<ModelEntry>* node = vadrel::detail::findNode(tree, path.getObjectPath());
    if (node == nullptr) {
        return nullptr;
    }
    const ModelEntry::Parameters& parameters = vadrel::read(node->entry).parameters();
    const auto parameter = parameters.find(path.getName());
    return parameter == parameters.end() ? nullptr : &parameter->second;
}

/// Returns the value of the parameter that the parameter path text names
/// ("/Zone:z1/Wall:w1/Area"), as the ParameterPath overload does. Throws
/// std::invalid_argument, as ParameterPath does, for a text without a parameter name.
inline const ParameterValue* findParameter(const ModelTree& tree, const std::string& path) {
    return findParameter(tree, ParameterPath(path));
}

} // namespace vadrel
