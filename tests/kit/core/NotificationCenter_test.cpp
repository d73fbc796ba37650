/*
 * Checks callbacks registered under an owner's address, both in the process-wide notification
 * center and in an observable property. Posting or setting runs the callbacks on the calling
 * thread, so the tests join that thread before reading what it recorded. The center outlives each
 * test, so observers are removed before the locals they capture go.
 */
#include "kit/core/NotificationCenter.h"
#include "kit/core/ObservableProperty.h"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

TEST(NotificationCenter, DeliversOnThePostingThreadToObserversOfThatNameOnly) {
    auto& center = kit::NotificationCenter::defaultCenter();
    int owner = 0;
    std::thread::id deliveredOn;
    int other = 0;
    center.addObserver(&owner, "cachemediasuccess", [&] { deliveredOn = std::this_thread::get_id(); });
    center.addObserver(&owner, "cacheModelisok", [&] { ++other; });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post("cachemediasuccess");
    });
    t.join();
    EXPECT_EQ(deliveredOn, poster);
    EXPECT_EQ(other, 0);
    center.removeObserver(&owner);
}

TEST(NotificationCenter, NeverDeliversToARemovedOrDestroyedOwner) {
    auto& center = kit::NotificationCenter::defaultCenter();
    int calls = 0;
    {
        // Ties the registration to this scope: the post inside it is counted, the one after it is
        // not.
        kit::Observations scoped(&calls);
        scoped.observe("appdidbecome", [&] { ++calls; });
        center.post("appdidbecome");
    }
    center.post("appdidbecome");
    EXPECT_EQ(calls, 1);

    auto* object = new QObject;
    center.addObserver(object, "appdidbecome", [&] { ++calls; });
    center.post("appdidbecome");
    // Deleting a QObject owner ends its registration with no explicit removal, so the count stops
    // at 2.
    delete object;
    center.post("appdidbecome");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center.observerCount("appdidbecome"), 0);
}

TEST(NotificationCenter, RemovingOneNameKeepsTheOthers) {
    auto& center = kit::NotificationCenter::defaultCenter();
    int owner = 0;
    int a = 0, b = 0;
    center.addObserver(&owner, "a", [&] { ++a; });
    center.addObserver(&owner, "b", [&] { ++b; });
    center.removeObserver(&owner, "a");
    center.post("a");
    center.post("b");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    center.removeObserver(&owner);
}

TEST(NotificationCenter, PostingFromManyThreadsWhileObserversComeAndGo) {
    auto& center = kit::NotificationCenter::defaultCenter();
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            while (!stop)
                center.post("stress");
        });
    for (int i = 0; i < 200; ++i) {
        // A new local each round, which may reuse the same address. It must be removed before the
        // round ends, while the posters are still delivering.
        int owner = i;
        center.addObserver(&owner, "stress", [&] { ++delivered; });
        center.removeObserver(&owner);
    }
    stop = true;
    for (auto& t : posters)
        t.join();
    EXPECT_EQ(center.observerCount("stress"), 0);
}

TEST(ObservableProperty, ObserversSeeEveryChangeOnTheChangingThread) {
    kit::ObservableProperty<int> remaining(0);
    std::vector<int> seen;
    std::thread::id seenOn;
    int owner = 0;
    remaining.observe(&owner, [&](const int& v) {
        seen.push_back(v);
        seenOn = std::this_thread::get_id();
    });
    std::thread::id writer;
    std::thread t([&] {
        writer = std::this_thread::get_id();
        remaining.set(1799);
        // Setting an equal value again still notifies, so two entries are expected.
        remaining.set(1799);
    });
    t.join();
    EXPECT_EQ(seen, (std::vector<int>{1799, 1799}));
    EXPECT_EQ(seenOn, writer);
    remaining.removeObserver(&owner);
    remaining.set(3);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(remaining.value(), 3);
}


TEST(ObservableProperty, RemovingAnObserverWaitsForItsDeliveryOnAnotherThread) {
    using namespace std::chrono_literals;
    kit::ObservableProperty<int> value(0);
    std::atomic<bool> inside{false}, removed{false}, removedWhileInside{false};
    auto owner = std::make_unique<int>(0); // on the heap, so that a late write is a use after free
    value.observe(owner.get(), [&, o = owner.get()](const int& v) {
        inside = true;
        // Stays long enough for a removal that does not wait to return and free the owner (a
        // fixed wait: the removal must not return meanwhile; it ends early if it does).
        for (int i = 0; i < 50 && !removed; ++i)
            std::this_thread::sleep_for(2ms);
        // Once true it stays true, so a removal that returned during the delivery is remembered.
        removedWhileInside = removedWhileInside || removed.load();
        *o = v;
    });
    std::thread writer([&] { value.set(7); });
    // Removal must begin while the delivery is under way; started earlier, it would have nothing
    // to wait for.
    while (!inside)
        std::this_thread::yield();
    value.removeObserver(owner.get());
    removed = true;
    // Frees the int that the callback writes through its raw pointer, which is valid only if
    // removeObserver has waited for that write.
    owner.reset();
    writer.join();
    EXPECT_FALSE(removedWhileInside);

    // Removing itself from inside its own delivery does not wait for itself.
    int self = 0;
    int calls = 0;
    value.observe(&self, [&](const int&) {
        ++calls;
        value.removeObserver(&self);
    });
    value.set(1);
    value.set(2);
    // The first set delivers once and removes the observer from within; the second finds nobody,
    // so the count stays at 1.
    EXPECT_EQ(calls, 1);
}

} // namespace
