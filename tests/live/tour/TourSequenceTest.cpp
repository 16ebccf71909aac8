// Which camera a tour shows at which second, with the seconds brought in by hand.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "live/tour/TourSequence.h"

using live::CTourSequence;
using live::TourStep;

namespace {

RoundRecord Round(std::initializer_list<std::pair<int, int>> entries) {
    RoundRecord r{};
    r.id = 7;
    r.enable = 1;
    int i = 0;
    for (auto [camera, seconds] : entries) {
        r.camera[i] = camera;
        r.duration[i] = seconds;
        ++i;
    }
    return r;
}

struct World {
    std::set<int> gone;        // neither in the engine nor in table camera
    std::set<int> unreadable;  // camera row cannot be read
    CTourSequence::CameraCheck Exists() const {
        return [this](int id) { return gone.count(id) == 0; };
    }
    CTourSequence::CameraCheck Readable() const {
        return [this](int id) { return gone.count(id) == 0 && unreadable.count(id) == 0; };
    }
};

// The camera shown during each of n seconds, and the steps that were not "stay".
std::vector<int> Seconds(CTourSequence& t, const World& w, int seconds,
                         std::vector<TourStep>* steps = nullptr) {
    std::vector<int> shown;
    int showing = t.CameraId();
    for (int s = 0; s < seconds; ++s) {
        shown.push_back(showing);
        const TourStep step = t.Tick(w.Exists(), w.Readable());
        if (step.kind == TourStep::kSwitch) {
            showing = step.cameraId;
        }
        if (steps != nullptr && step.kind != TourStep::kStay) {
            steps->push_back(step);
        }
    }
    return shown;
}

std::vector<int> Expect(std::initializer_list<std::pair<int, int>> spans) {
    std::vector<int> out;
    for (auto [camera, seconds] : spans) {
        out.insert(out.end(), seconds, camera);
    }
    return out;
}

}  // namespace

TEST(TourSequence, EntriesCycleForTheirOwnSeconds) {
    struct Case {
        const char* name;
        RoundRecord round;
        int seconds;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"10 s and 20 s", Round({{11, 10}, {22, 20}}), 70,
         Expect({{11, 10}, {22, 20}, {11, 10}, {22, 20}, {11, 10}})},
        {"three entries", Round({{1, 5}, {2, 7}, {3, 6}}), 24,
         Expect({{1, 5}, {2, 7}, {3, 6}, {1, 5}, {2, 1}})},
        {"one entry stays", Round({{5, 10}}), 25, Expect({{5, 25}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTourSequence t;
        t.Start(c.round);
        World w;
        EXPECT_EQ(Seconds(t, w, c.seconds), c.shown);
    }
}

TEST(TourSequence, OnlyTheFirstTenEntriesRun) {
    RoundRecord r{};
    for (int i = 0; i < 12; ++i) {
        r.camera[i] = 100 + i;
        r.duration[i] = 1;
    }
    CTourSequence t;
    t.Start(r);
    EXPECT_EQ(t.EntryCount(), 10);
    World w;
    const std::vector<int> shown = Seconds(t, w, 12);
    EXPECT_EQ(shown.front(), 100);
    EXPECT_EQ(shown[9], 109);
    EXPECT_EQ(shown[10], 100);  // entries 10 and 11 are never shown
}

TEST(TourSequence, EndsWhenEveryCameraIsGone) {
    struct Case {
        const char* name;
        RoundRecord round;
        std::set<int> gone;
        bool ends;
    };
    const Case cases[] = {
        {"all gone", Round({{1, 10}, {2, 10}}), {1, 2}, true},
        {"one left", Round({{1, 10}, {2, 10}}), {1}, false},
        {"no cameras at all", Round({}), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTourSequence t;
        t.Start(c.round);
        World w;
        w.gone = c.gone;
        const TourStep step = t.Tick(w.Exists(), w.Readable());
        EXPECT_EQ(step.kind == TourStep::kEnd, c.ends);
        EXPECT_EQ(t.Ticks(), c.ends ? 0 : 1);  // an ending tour counts nothing
    }
}

// An entry whose camera row is gone is passed over: the picture stays, the row is reread.
TEST(TourSequence, EntryWithoutCameraRowIsSkipped) {
    CTourSequence t;
    t.Start(Round({{1, 3}, {2, 3}, {3, 3}}));
    World w;
    w.unreadable = {2};
    std::vector<TourStep> steps;
    const std::vector<int> shown = Seconds(t, w, 10, &steps);
    // Camera 1 for 3 s and one more while entry 2 is passed over; then camera 3.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, TourStep::kSkip);
    EXPECT_EQ(steps[1].kind, TourStep::kSwitch);
    EXPECT_EQ(steps[1].cameraId, 3);
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 5), (std::vector<int>{1, 1, 1, 1, 3}));
    // The last entry unreadable: back to the first at once.
    CTourSequence u;
    u.Start(Round({{1, 2}, {2, 2}}));
    w.unreadable = {2};
    EXPECT_EQ(u.Tick(w.Exists(), w.Readable()).kind, TourStep::kStay);
    const TourStep skip = u.Tick(w.Exists(), w.Readable());
    EXPECT_EQ(skip.kind, TourStep::kSkip);
    EXPECT_EQ(u.Index(), 0);
}
