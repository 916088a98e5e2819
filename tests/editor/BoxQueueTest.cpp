// One modal box at a time: which turns run at once and which wait, the order they run in once what
// was up has gone, and what becomes of the ones still waiting when the window goes.
#include "editor/dialogs/BoxQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A window as the queue sees it: whether a box is up, and the wakes it was asked for.
struct FakeWindow {
    bool boxUp = false;
    int wakes = 0;
    std::vector<std::string> ran;
    BoxQueue queue { [this] { return boxUp; }, [this] { ++wakes; } };

    BoxQueue::Turn Note(const std::string& name)
    {
        return [this, name] { ran.push_back(name); };
    }
    // A turn that shows a box: while it runs, the box is up and `meanwhile` happens.
    BoxQueue::Turn Box(const std::string& name, std::function<void()> meanwhile = {})
    {
        return [this, name, meanwhile] {
            ran.push_back(name);
            boxUp = true;
            if (meanwhile)
                meanwhile();
            boxUp = false;
        };
    }
};

}  // namespace

TEST(BoxQueue, ATurnRaisedWhileABoxIsUpWaitsAndTheWaitingRunInTheOrderRaised)
{
    FakeWindow w;
    EXPECT_TRUE(w.queue.Raise(w.Box("export dialog", [&] {
        // Raised from inside the box's loop: late results, a job's question.
        EXPECT_FALSE(w.queue.Raise(w.Note("notice")));
        EXPECT_FALSE(w.queue.Raise(w.Note("question")));
        EXPECT_EQ(w.ran, std::vector<std::string> { "export dialog" }) << "a box came up over another";
        w.queue.RunWaiting();  // a wake inside the loop: the box is still up
    })));
    // Once the turn is over, what waited for it follows before Raise returns.
    EXPECT_EQ(w.ran, (std::vector<std::string> { "export dialog", "notice", "question" }));
    EXPECT_FALSE(w.queue.Waiting());
}

TEST(BoxQueue, WhatIsRaisedAfterOthersWaitWaitsBehindThemEvenWithNoBoxUp)
{
    FakeWindow w;
    w.boxUp = true;  // a box the queue did not show (a desktop dialog): the window is disabled
    EXPECT_FALSE(w.queue.Raise(w.Note("first")));
    w.boxUp = false;  // it went; the wake has not run yet
    EXPECT_FALSE(w.queue.Raise(w.Note("second"))) << "it jumped the turn that waited";
    w.queue.RunWaiting();
    EXPECT_EQ(w.ran, (std::vector<std::string> { "first", "second" }));
}

TEST(BoxQueue, ATurnBetweenItsBoxesHoldsOthersBackAndAWaitingTurnStopsAtTheNextBox)
{
    FakeWindow w;
    w.queue.Raise([&] {
        w.ran.push_back("launch");
        // Between its boxes (waiting for an ending job) the window serves its messages.
        EXPECT_FALSE(w.queue.Raise(w.Note("done box")));
        w.queue.RunWaiting();
        EXPECT_EQ(w.ran, std::vector<std::string> { "launch" }) << "another turn ran inside this one";
        w.boxUp = true;  // it ends with a box of another's up (a desktop dialog)
    });
    EXPECT_EQ(w.ran, (std::vector<std::string> { "launch" })) << "a turn came up over a box";
    w.queue.RunWaiting();
    EXPECT_EQ(w.ran, (std::vector<std::string> { "launch" }));
    w.boxUp = false;
    w.queue.RunWaiting();
    EXPECT_EQ(w.ran, (std::vector<std::string> { "launch", "done box" }));
}

TEST(BoxQueue, WhenTheWindowGoesTheWaitingTurnsAndLaterOnesAreDroppedUnrunAndLetGo)
{
    FakeWindow w;
    w.boxUp = true;
    auto held = std::make_shared<int>(0);  // what a waiting turn holds: a job's question, say
    const std::weak_ptr<int> watch = held;
    w.queue.Raise([&w, held = std::move(held)] { w.ran.push_back("waiting"); });
    w.queue.Close();
    EXPECT_TRUE(watch.expired()) << "a dropped turn still holds what it was given";
    w.boxUp = false;
    EXPECT_FALSE(w.queue.Raise(w.Note("after")));
    w.queue.RunWaiting();
    EXPECT_TRUE(w.ran.empty());
}
