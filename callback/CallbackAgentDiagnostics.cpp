/*
 * Writes an agent's diagnostic text: pending flag, all-types flag and watched type names.
 */
#include "callback/CallbackAgent.h"

#include <sstream>

std::string CallbackAgent::debugInfo() const {
    std::ostringstream text;
    text << "CallbackAgent debug info"
         << " pending flag " << m_pending << "\n";
    text << "aspect: " << m_aspect.allTypes() << " ";
    for (const std::string& type : m_aspect.types()) {
        text << type << " ";
    }
    text << std::endl;
    return text.str();
}

// The text comes from a virtual method and already ends its line, so an empty line follows.
std::ostream& operator<<(std::ostream& os, const CallbackAgent& agent) {
    os << agent.debugInfo() << std::endl;
    return os;
}
