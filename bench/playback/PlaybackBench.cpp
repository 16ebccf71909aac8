// Recording search and time-line painting.
//   bench_playback                 (a tree of 64 cameras x 31 days x 48 files is made once in the
//                                   fixture cache and reused)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures/MediaClips.h"
#include "playback/RecordSearch.h"
#include "playback/TimelineListCtrl.h"
#include "tests/playback/RecordTree.h"

namespace fs = std::filesystem;

namespace {

// Each camera gets 31 days of 48 files, 1488 files per camera and 95232 in the tree.
constexpr int kCameras = 64, kDays = 31, kFiles = 48;

// The tree is built once per process. The "done" marker is written only after every file, so a
// tree left half-made by an interrupted run is wiped and rebuilt.
const std::string& Tree() {
    static const std::string root = [] {
        const std::string r = ztx::fixtures::FixtureCacheDir() + "/playback-tree-64x31x48";
        if (!fs::exists(r + "/done")) {
            fs::remove_all(r);
            fs::create_directories(r);
            for (int c = 1; c <= kCameras; ++c) {
                for (int d = 1; d <= kDays; ++d) {
                    for (int f = 0; f < kFiles; ++f) {
                        // f / 2 and (f % 2) * 30 give hour and minute, so files start every half
                        // hour from 00:00 to 23:30. The type cycles 1, 2, 4.
                        ztx::test::WriteRecording(r, "Cam " + std::to_string(c), c,
                                                  ztx::test::Day(2024, 1, d, f / 2, (f % 2) * 30, 0),
                                                  1 << (f % 3), 1800);
                    }
                }
            }
            std::ofstream(r + "/done") << "ok";
        }
        return r;
    }();
    return root;
}

// The counter reports how many files the last iteration found.
void BM_SearchOneCameraDay(benchmark::State& state) {
    const std::string& root = Tree();
    size_t found = 0;
    for (auto _ : state) {
        std::vector<RecordFileEntry> files;
        for (const std::string& folder : FindCameraFolders(root, 17)) {
            CollectDayFiles(folder, "2024-01-15", "20240115", 17, 0, 0, files);
        }
        found = files.size();
        benchmark::DoNotOptimize(files.data());
    }
    state.counters["files"] = double(found);
}
BENCHMARK(BM_SearchOneCameraDay)->Unit(benchmark::kMillisecond);

void BM_SearchOneCamera31Days(benchmark::State& state) {
    const std::string& root = Tree();
    size_t found = 0;
    for (auto _ : state) {
        std::vector<SearchResultEntry> results;
        SearchCameraRange(root, 17, RangeQuery{20240101, 20240131, 0, 235959, 0}, results);
        found = results.size();
    }
    state.counters["files"] = double(found);
}
BENCHMARK(BM_SearchOneCamera31Days)->Unit(benchmark::kMillisecond);

// Eight ticked cameras over the month: stops at 5001 results.
void BM_SearchEightCameras31Days(benchmark::State& state) {
    const std::string& root = Tree();
    size_t found = 0;
    for (auto _ : state) {
        std::vector<SearchResultEntry> results;
        // Cameras are added until the list holds more than 5000 entries. If each camera yields
        // 1488 files, three give 4464, and the fourth brings 5952 and ends the loop.
        for (int id = 1; id <= 8 && results.size() <= 5000; ++id) {
            SearchCameraRange(root, id, RangeQuery{20240101, 20240131, 0, 235959, 0}, results);
        }
        found = results.size();
    }
    state.counters["files"] = double(found);
}
BENCHMARK(BM_SearchEightCameras31Days)->Unit(benchmark::kMillisecond);

// Rows and image are prepared before the loop, so only render is timed.
void BM_PaintTimeline500Bars(benchmark::State& state) {
    CTimelineListCtrl list;
    list.resize(1000, 190);
    list.SetColumnWidths(130, 864);
    for (int r = 0; r < 8; ++r) {
        std::vector<RecordFileEntry> files;
        // Rows 0-3 get 63 bars and rows 4-7 get 62, 500 in all.
        for (int i = 0; i < (r < 4 ? 63 : 62); ++i) {
            RecordFileEntry e;
            // Bars start 1380 seconds apart, one minute later per row. The last (i = 62, row 7)
            // starts at 85980 s, 23:53:00. 900-second bars never overlap.
            const int s = i * 1380 + r * 60;
            char start[8];
            std::snprintf(start, sizeof start, "%02d%02d%02d", s / 3600, s / 60 % 60, s % 60);
            e.start = start;
            e.duration = 900;
            e.type = 1 << (i % 3);
            files.push_back(e);
        }
        list.SetRowFiles(r, std::move(files));
    }
    list.SetPlayingFlag(2, true);
    QImage image(list.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        list.render(&image);
    }
}
BENCHMARK(BM_PaintTimeline500Bars)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Offscreen is used unless the caller chose a platform, so the bench runs without a display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // QApplication must exist before widgets are built; benchmark::Initialize then takes its own
    // flags.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
