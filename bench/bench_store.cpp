// Cost of the persistent store's save, which components call every frame and after each change.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "engine/store/store.h"

namespace {

namespace fs = std::filesystem;

// A file-backed store in a fresh temporary folder, filled like a played-through game.
struct TempStore {
    TempStore() {
        char tmpl[] = "/tmp/glom-bench-store-XXXXXX";
        // mkdtemp overwrites the X's in place, so the template must be a writable array, not a
        // string literal; dir keeps its own copy of the name.
        dir = mkdtemp(tmpl);
        store = glom::Store::open(dir / glom::Store::kFileName);
        for (const char* key : {"Coins", "levelReached", "GameMode", "sizeBuy", "speedBuy", "MaterialSelected", "Graphics",
                                "FPSCap", "FPSCounterToggle", "SnakeHighscore"})
            store->setInt(key, 3);
        for (const char* key : {"sizeLevel", "speedLevel", "TotalSizeGained"}) store->setFloat(key, 1.25f);
        for (int i = 0; i < 25; ++i) store->setInt("MaterialSold" + std::to_string(i), i % 2);
        store->setString("Invest1Timer", "6/30/2024 2:05:09 PM");
        // Flushing the seeded keys here keeps that work out of the timed loops.
        store->save();
        store->checkpoint();
    }
    ~TempStore() {
        // Members are destroyed only after this body ends, so the store is released by hand before
        // its folder is deleted.
        store.reset();
        std::error_code ec;
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the program.
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::unique_ptr<glom::Store> store;
};

void BM_SaveOneChangedKey(benchmark::State& state) {
    TempStore t;
    float mass = 0;
    for (auto _ : state) {
        // Successive passes store 0.25, 0.5, 0.75 and so on, the first already unlike the seeded
        // 1.25, so save has a change to write.
        mass += 0.25f;
        t.store->setFloat("TotalSizeGained", mass);
        t.store->save();
    }
    // A store held in memory would time no file writes, so such a run is marked as an error.
    if (!t.store->persistent()) state.SkipWithError("store fell back to memory");
}
BENCHMARK(BM_SaveOneChangedKey)->Unit(benchmark::kMicrosecond);

void BM_SaveNothingChanged(benchmark::State& state) {
    TempStore t;
    for (auto _ : state) {
        t.store->save();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SaveNothingChanged)->Unit(benchmark::kNanosecond);

// The shop's per-frame pattern: store the value already held, then save.
void BM_SaveSameValueRewritten(benchmark::State& state) {
    TempStore t;
    for (auto _ : state) {
        // Must match the 3 seeded by TempStore, or the first pass would be a real change.
        t.store->setInt("Coins", 3);
        t.store->save();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SaveSameValueRewritten)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    glom::log().setEcho(false);
    benchmark::Initialize(&argc, argv);
    // Initialize strips the flags it knows, so anything left over is a mistyped option.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
