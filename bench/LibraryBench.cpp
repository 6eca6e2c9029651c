// Cost of indexing a large sample library: guessing rows from 50,000 realistic paths, and
// writing and reading back a 50,000-row library file, in memory and through the disk.
#include "jorv/library/LibraryFiles.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/TagStore.h"

#include "tests/support/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 50000;

std::vector<std::string> libraryPaths()
{
    static const std::array<const char*, 8> kPacks {"Deep House Essentials 124", "Techno Warehouse Vol 2",
        "Lo-Fi Hip Hop Kit", "DnB Rollers 174", "Trap Soul Melodies", "Cinematic Textures", "Afro Grooves",
        "Vintage Soul Keys"};
    static const std::array<const char*, 8> kFolders {"Drum Loops", "One Shots/Kicks", "Bass Loops",
        "Melodic Loops/Chords", "Vocals/Chops", "FX/Risers", "Tops", "Keys"};
    static const std::array<const char*, 8> kNames {"Kick_Hard_%d", "Bass Loop %d BPM Am", "Chords_F#min_%d",
        "Vox Chop %d Eb", "Riser_%d_8A", "TopLoop_%d_128bpm", "Rhodes Bbmaj %d", "Snare Hit %d"};
    std::vector<std::string> paths;
    paths.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        std::string name = kNames[static_cast<std::size_t>(i % 8)];
        const auto at = name.find("%d");
        name.replace(at, 2, std::to_string(90 + i % 90));
        paths.push_back(std::string("/Users/me/Samples/") + kPacks[static_cast<std::size_t>((i / 8) % 8)] + "/"
            + kFolders[static_cast<std::size_t>((i / 64) % 8)] + "/" + name + " " + std::to_string(i) + ".wav");
    }
    return paths;
}

jorv::library::TagStore guessedStore()
{
    std::vector<jorv::library::SampleTags> rows;
    rows.reserve(kRows);
    for (const auto& p : libraryPaths())
        rows.push_back(jorv::library::analyzePath(p));
    jorv::library::TagStore store;
    store.merge(rows);
    return store;
}

void BM_AnalyzePaths(benchmark::State& state)
{
    const auto paths = libraryPaths();
    for (auto _ : state) {
        for (const auto& p : paths)
            benchmark::DoNotOptimize(jorv::library::analyzePath(p));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AnalyzePaths)->Unit(benchmark::kMillisecond);

void BM_WriteCsv(benchmark::State& state)
{
    const auto store = guessedStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.toCsv());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);

void BM_ReadCsv(benchmark::State& state)
{
    const std::string text = guessedStore().toCsv();
    for (auto _ : state)
        benchmark::DoNotOptimize(jorv::library::TagStore::fromCsv(text));
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);

void BM_SaveAndLoadFile(benchmark::State& state)
{
    const auto store = guessedStore();
    jorv::test::TempDir dir;
    const auto file = dir / jorv::library::kTagsFileName;
    std::string error;
    for (auto _ : state) {
        if (!jorv::library::saveTagStore(store, file, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(jorv::library::loadTagStore(file));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SaveAndLoadFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
