#pragma once

#include <cstdint>

namespace vadrel::detail {

/// Names the editing session that made the object carrying it: a ModelEditor
/// changes in place exactly the objects that carry its current session, which
/// no state returned so far holds. Zero names no session. A copy of an object
/// is made by nobody until an editor marks it, so copying gives zero and
/// assignment keeps the target's own mark.
class EditToken {
public:
    EditToken() = default;
    EditToken(const EditToken&) noexcept {}
    EditToken& operator=(const EditToken&) noexcept { return *this; }
    ~EditToken() = default;

    /// Answers whether the session made the object.
    bool madeBy(std::uint64_t session) const { return m_session == session; }

    /// Marks the object as made by session; only before any state holds it.
    void mark(std::uint64_t session) { m_session = session; }

private:
    std::uint64_t m_session = 0;
};

} // namespace vadrel::detail
