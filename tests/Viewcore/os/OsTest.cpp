#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "fixtures/Wait.h"
#include "os/Os.h"
#include "os/OsTicker.h"

namespace {
int Item(OsList* list, int i) {
    return static_cast<int>(reinterpret_cast<intptr_t>(OsListGet(list, i)));
}
void* P(int v) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

class OsListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_ = OsListCreate();
        for (int v : {10, 20, 30}) {
            OsListInsert(list_, P(v), -1);
        }
    }
    void TearDown() override { OsListDestroyWith(list_, nullptr); }
    OsList* list_ = nullptr;
};

TEST_F(OsListTest, InsertPositions) {
    struct Case {
        int position;
        int index;  // where the new item lands
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{-1, 3}, Case{99, 3}}) {
        OsList* l = OsListCreate();
        for (int v : {10, 20, 30}) {
            OsListInsert(l, P(v), -1);
        }
        EXPECT_EQ(4, OsListInsert(l, P(5), c.position));
        EXPECT_EQ(5, Item(l, c.index)) << c.position;
        OsListDestroyWith(l, nullptr);
    }
}

TEST_F(OsListTest, OutOfRangeIndexesLeaveTheListUnchanged) {
    for (int index : {-1, 3}) {
        EXPECT_EQ(nullptr, OsListGet(list_, index));
        EXPECT_EQ(-1, OsListRemove(list_, index));
    }
    EXPECT_EQ(3, OsListCount(list_));
    EXPECT_EQ(1, OsListIsEnd(list_, 3));
    EXPECT_EQ(0, OsListIsEnd(list_, 2));
    EXPECT_EQ(-1, OsListCount(nullptr));
    EXPECT_EQ(-1, OsListInsert(nullptr, P(1), 0));
    EXPECT_EQ(2, OsListRemove(list_, 1));
    EXPECT_EQ(30, Item(list_, 1));
}

TEST_F(OsListTest, IterateAndEraseWhileWalking) {
    OsListIter it{};
    for (void* item = OsListBegin(list_, &it); it.pCur != nullptr && it.nIndex < list_->nCount;) {
        item = (item == P(20)) ? OsListEraseCurrent(&it) : OsListNext(&it);
    }
    ASSERT_EQ(2, OsListCount(list_));
    EXPECT_EQ(10, Item(list_, 0));
    EXPECT_EQ(30, Item(list_, 1));
    OsList* empty = OsListCreate();
    EXPECT_EQ(nullptr, OsListBegin(empty, &it));
    OsListDestroy(empty);
}

TEST(OsListDestroyTest, DestroyWithCallsTheFunctionForEachItem) {
    static int calls = 0;
    OsList* l = OsListCreate();
    for (int i = 0; i < 4; ++i) {
        OsListInsert(l, P(i), -1);
    }
    OsListDestroyWith(l, [](void*) { ++calls; });
    EXPECT_EQ(4, calls);
    OsList* owned = OsListCreate();
    OsListInsert(owned, OsMalloc(16), 0);  // freed by OsListDestroy (checked by the sanitizer build)
    OsListDestroy(owned);
}

TEST(OsCondTest, SignalsBeforeTheWaitAreKept) {
    OsCond* c = OsCondCreate();
    OsMutex* m = OsMutexCreate();
    OsMutexLock(m);
    OsCondSignal(c);
    OsCondSignal(c);
    EXPECT_EQ(0, OsCondTimedWait(c, m, 1000));
    EXPECT_EQ(0, OsCondTimedWait(c, m, 1000));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(1, OsCondTimedWait(c, m, 10));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(9));
    OsMutexUnlock(m);
    EXPECT_EQ(-1, OsCondTimedWait(nullptr, m, 10));
    EXPECT_EQ(-1, OsCondSignal(nullptr));
    OsMutexDestroy(m);
    OsCondDestroy(c);
}

TEST(OsCondTest, SignalFromAnotherThreadWakesTheWaiter) {
    OsCond* c = OsCondCreate();
    OsMutex* m = OsMutexCreate();
    std::thread t([c] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        OsCondSignal(c);
    });
    OsMutexLock(m);
    EXPECT_EQ(0, OsCondTimedWait(c, m, 5000));
    OsMutexUnlock(m);
    t.join();
    OsMutexDestroy(m);
    OsCondDestroy(c);
}

TEST(OsStrTest, StrncpyAlwaysTerminates) {
    char dst[16];
    std::memset(dst, 'x', sizeof dst);
    EXPECT_EQ(dst, OsStrncpy(dst, "abcdefghijkl", 8));
    EXPECT_STREQ("abcdefg", dst);
    EXPECT_EQ(nullptr, OsStrncpy(nullptr, "a", 4));
    EXPECT_STREQ("abcdefg", OsStrncpy(dst, nullptr, 4));
    EXPECT_STREQ("abcdefg", OsStrncpy(dst, "zz", 0));
}

TEST(OsThreadTest, RunsAndJoins) {
    std::atomic<int> ran{0};
    OsThread* t = OsThreadCreate(
        2000,
        [](void* a) -> void* {
            static_cast<std::atomic<int>*>(a)->store(1);
            return nullptr;
        },
        &ran);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, OsThreadJoin(t));
    OsFree(t);
    EXPECT_EQ(1, ran.load());
    EXPECT_EQ(-1, OsThreadJoin(nullptr));
    EXPECT_EQ(-1, OsMutexLock(nullptr));
    EXPECT_EQ(-1, OsSemPost(nullptr));
}

TEST(OsTickerTest, TicksUntilStopped) {
    COsTicker ticker;
    std::atomic<int> ticks{0};
    ASSERT_EQ(0, ticker.Start(2000, [&] {
        ++ticks;
        return true;
    }));
    EXPECT_EQ(-1, ticker.Start(2000, [] { return true; }));
    ASSERT_TRUE(ztx::fixtures::WaitFor([&] { return ticks.load() > 5; }));
    ticker.Stop();
    const int seen = ticks.load();
    // Nothing to wait for: no tick may come after the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(seen, ticks.load());
    ticker.Stop();
}

TEST(OsTickerTest, SleepsWhileNotWantedAndWakesAtOnceWhenWanted) {
    COsTicker ticker;
    std::atomic<bool> wanted{false};
    std::atomic<int> ticks{0};
    ASSERT_EQ(0, ticker.Start(2000, [&] {
        ++ticks;
        return wanted.load();
    }));
    ASSERT_TRUE(ztx::fixtures::WaitFor([&] { return ticker.IsIdle(); }));
    EXPECT_EQ(static_cast<uint64_t>(ticks.load()), ticker.TickCount());
    // Wanted again, over and over: a wake that comes while the ticker is deciding to sleep is
    // never lost (it would leave the ticker asleep with its callback wanted).
    for (int round = 0; round < 200; ++round) {
        const int seen = ticks.load();
        wanted = true;
        ticker.Wake();
        ASSERT_TRUE(ztx::fixtures::WaitFor([&] { return ticks.load() > seen + 2; })) << round;
        wanted = false;
        ASSERT_TRUE(ztx::fixtures::WaitFor([&] { return ticker.IsIdle(); })) << round;
    }
    // Stopping a sleeping ticker ends its thread.
    ticker.Stop();
    EXPECT_FALSE(ticker.IsRunning());
}
}  // namespace
