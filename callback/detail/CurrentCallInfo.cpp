/*
 * Keeps each thread's current call information as a stack linked through the guard objects.
 */
#include "callback/detail/CurrentCallInfo.h"

namespace vadrel::detail {
namespace {

thread_local const CallInfo* current = nullptr;

} // namespace

// Only the address is kept, so info must outlive this object.
CurrentCallInfo::CurrentCallInfo(const CallInfo& info) noexcept : m_previous(current) { current = &info; }

CurrentCallInfo::~CurrentCallInfo() { current = m_previous; }

const CallInfo* CurrentCallInfo::get() noexcept { return current; }

} // namespace vadrel::detail
