#pragma once

#include <map>
#include <set>
#include <string>

/// Names one object by the names on its path: object type name to object name.
using Context = std::map<std::string, std::string>;

/// The distinct contexts of one execution, in ascending order.
using ContextSet = std::set<Context>;
