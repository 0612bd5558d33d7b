#include "session/ChangeWatch.h"

#include <gtest/gtest.h>

namespace
{
// The saved state is a text the test changes; the watch is looked at by
// hand instead of by its timer.
struct Watched
{
    std::string state = "as loaded";
    int firstChanges = 0;
    int looks = 0;
    ChangeWatch watch { [this] { ++looks; return state; }, [this] { ++firstChanges; } };
};

TEST (ChangeWatchTest, ReportsTheFirstChangeSinceTheLastSaveOnce)
{
    Watched w;
    w.watch.look();
    EXPECT_EQ (w.firstChanges, 0) << "nothing changed";

    w.state = "edited";
    w.watch.look();
    EXPECT_EQ (w.firstChanges, 1);
    EXPECT_TRUE (w.watch.isDirty());

    // Further changes, and a change back, are no new first change; a dirty
    // watch does not even look.
    const int looksWhenDirty = w.looks;
    w.state = "edited again";
    w.watch.look();
    w.state = "as loaded";
    w.watch.look();
    EXPECT_EQ (w.firstChanges, 1);
    EXPECT_EQ (w.looks, looksWhenDirty);

    // The save: what stands now is clean, the next change counts again.
    w.state = "saved";
    w.watch.markClean();
    EXPECT_FALSE (w.watch.isDirty());
    w.watch.look();
    EXPECT_EQ (w.firstChanges, 1);
    w.state = "edited after the save";
    w.watch.look();
    EXPECT_EQ (w.firstChanges, 2);
}
} // namespace
