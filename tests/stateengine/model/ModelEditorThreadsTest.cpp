// An editor that goes on editing in place after each commit while other
// threads read the committed states and drop them, often before the editor's
// next edit. Every state a reader sees must hold what it held when it was
// committed; run under ThreadSanitizer, a write into an object that a reader
// still reads shows up as a race.
#include "callback/Callback.h"

#include "support/StateContents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::contentsOf;
using testing_support::StateContents;

constexpr std::size_t kReaders = 6;
constexpr int kCommits = 60;
constexpr int kEditsPerCommit = 8;

// A committed state and what it held at its commit.
struct Published {
    ModelTree state;
    StateContents contents;
};

// The newest committed state, handed from the editing thread to the reader
// that takes it first: that reader then holds it alone and drops it when done,
// often while the editor goes on from the objects it shared.
class Board {
public:
    void publish(std::shared_ptr<const Published> published) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_latest = std::move(published);
    }

    std::shared_ptr<const Published> take() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_latest);
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<const Published> m_latest;
};

ObjectPath wallPath(int wall) {
    return ObjectPath("/Zone:z" + std::to_string(wall % 3) + "/Wall:w" + std::to_string(wall));
}

TEST(ModelEditorThreadsTest, ReadersOfCommittedStatesSeeThemAsCommittedWhileTheEditorGoesOn) {
    ModelEditor editor{ModelTree()};
    Board board;
    std::atomic<bool> done{false};
    std::atomic<std::size_t> mismatches{0};
    std::vector<std::thread> readers;
    for (std::size_t r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const std::shared_ptr<const Published> published = board.take();
                if (published && contentsOf(published->state) != published->contents) {
                    ++mismatches;
                }
            }
        });
    }
    for (int commit = 0; commit < kCommits; ++commit) {
        for (int edit = 0; edit < kEditsPerCommit; ++edit) {
            const int wall = (commit * kEditsPerCommit + edit) % 12;
            editor.setParameter(wallPath(wall), "Area", RealParameter(commit + 0.5 * edit))
                .setParameters(wallPath(wall), {{"Height", RealParameter(2.0 + commit)}});
            if (edit % 4 == 3) {
                editor.removeObject(wallPath((wall + 5) % 12));
            }
        }
        Published published{editor.commit(), {}};
        published.contents = contentsOf(published.state);
        board.publish(std::make_shared<const Published>(std::move(published)));
    }
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(mismatches.load(), 0u);
}

// Commits of one editor on two threads at once each return the edited
// state; the editor goes on afterwards without changing what they returned.
TEST(ModelEditorThreadsTest, TwoThreadsCommittingOneEditorGetTheSameState) {
    ModelEditor editor{ModelTree()};
    for (int round = 0; round < 200; ++round) {
        const std::string name = "w" + std::to_string(round);
        editor.setParameter(ObjectPath("Zone:z1/Wall:" + name), "Area", RealParameter(round));
        ModelTree first;
        ModelTree second;
        std::thread other([&] { first = editor.commit(); });
        second = editor.commit();
        other.join();
        ASSERT_EQ(first.childrenHandle(), second.childrenHandle());
        editor.setParameter(ObjectPath("Zone:z1/Wall:" + name), "Area", RealParameter(-1.0));
        ASSERT_TRUE(findEntry(first, ObjectPath("Zone:z1/Wall:" + name))->parameters().at("Area") ==
                    ParameterValue(RealParameter(round)));
    }
}

} // namespace
