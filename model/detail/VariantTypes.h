#pragma once

#include <boost/mpl/protect.hpp>
#include <boost/mpl/transform.hpp>
#include <boost/variant.hpp>

namespace vadrel::detail {

/// The alternatives of the boost::variant Variant in the form its converting
/// constructors hand to boost's trait is_variant_constructible_from.
template <class Variant>
using VariantInternalTypes =
    typename boost::mpl::transform<typename Variant::recursive_enabled_types,
                                   boost::mpl::protect<boost::detail::make_reference_content<>>>::type;

} // namespace vadrel::detail
