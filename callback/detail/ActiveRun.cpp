#include "callback/detail/ActiveRun.h"

namespace vadrel::detail {

namespace {

// The liveness flag of the active run on this thread, or nullptr.
thread_local const bool* activeAlive = nullptr;

} // namespace

ActiveRun::ActiveRun(const bool& alive) : m_outer(activeAlive) { activeAlive = &alive; }

ActiveRun::~ActiveRun() { activeAlive = m_outer; }

bool ActiveRun::stopped() { return activeAlive != nullptr && !*activeAlive; }

} // namespace vadrel::detail
