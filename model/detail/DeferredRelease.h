#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace vadrel::detail {

/// Drops handle without a recursion that follows the depth of the tree.
/// Freeing an index frees the groups and nodes below it, and each node's
/// subtree calls this again: inside a release already running on this thread
/// the handle is only moved onto that release's worklist, and the outermost
/// release frees the worklist one index at a time. A handle that others share
/// is just dropped (nothing is freed then). Should the worklist not grow
/// (std::bad_alloc), that one index is freed in place.
template <class Index>
void releaseDeferred(std::shared_ptr<Index>& handle) noexcept {
    if (!handle || handle.use_count() != 1) {
        return;
    }
    // The indexes still to free. A chain of objects, one below the other,
    // passes through first alone and allocates nothing.
    struct Worklist {
        std::shared_ptr<Index> first;
        std::vector<std::shared_ptr<Index>> more;
    };
    // A plain pointer, so that reaching it needs no guard and it has nothing to
    // destroy at thread exit: trees released after that still find it empty.
    static thread_local Worklist* running = nullptr;
    if (running != nullptr) {
        if (!running->first) {
            running->first = std::move(handle);
            return;
        }
        try {
            running->more.push_back(std::move(handle));
        } catch (...) {
            // handle still holds the index, which the caller frees in place.
        }
        return;
    }
    Worklist pending;
    running = &pending;
    std::shared_ptr<Index> current = std::move(handle);
    for (;;) {
        current.reset();
        if (!pending.more.empty()) {
            current = std::move(pending.more.back());
            pending.more.pop_back();
        } else if (pending.first) {
            current = std::move(pending.first);
        } else {
            break;
        }
    }
    running = nullptr;
}

} // namespace vadrel::detail
