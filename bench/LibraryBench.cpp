// Cost of indexing a large sample library: guessing rows from 50,000 realistic paths, and
// writing and reading back a 50,000-row library file, in memory and through the disk. Then
// what a library of 100,000 rows costs, each step of which must stay well under a second: on
// the message thread, loading the library file, the start-up refresh of every row, reading a
// long vocabulary file, filtering and counting the view and taking a snapshot for a request;
// and what the producer asks of the library when a build starts: its folder list, a brief
// ranked over every row, the eight crates of a recipe and a drum kit's pad crates, and the
// digests.
#include "jorv/library/Digest.h"
#include "jorv/library/Filter.h"
#include "jorv/library/LibraryFiles.h"
#include "jorv/library/LibraryFolders.h"
#include "jorv/library/LibrarySnapshot.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/Target.h"
#include "jorv/library/UserVocab.h"
#include "jorv/library/VocabApply.h"
#include "jorv/pick/Crates.h"
#include "jorv/pick/Ranking.h"

#include "tests/support/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 50000;
constexpr int kBigRows = 100000;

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

// A vocabulary of a few words that the library's paths say, as a user would have.
jorv::library::UserVocab userWords()
{
    jorv::library::UserVocab vocab;
    vocab.add(jorv::library::UserInstrument {"rhodes", 12, {"suitcase"}});
    jorv::library::Concept warehouse;
    warehouse.name = "warehouse";
    warehouse.genre = "techno";
    warehouse.style = {"dark"};
    vocab.add(warehouse);
    jorv::library::Concept rollers;
    rollers.name = "rollers";
    rollers.bpmLo = 170;
    rollers.bpmHi = 176;
    vocab.add(rollers);
    return vocab;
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

// A library of 100,000 rows guessed from paths across 16 packs and 12 folders, a quarter of
// them with genres and style words as the AI tagger leaves them.
const jorv::library::TagStore& bigStore()
{
    static const jorv::library::TagStore store = [] {
        static const std::array<const char*, 12> kFolders {"Drum Loops", "One Shots/Kicks", "One Shots/Snares",
            "One Shots/Hats", "Bass Loops", "Bass One Shots", "Melodic Loops/Chords", "Keys", "Leads", "Vocals/Chops",
            "FX/Risers", "Tops"};
        static const std::array<const char*, 12> kNames {"Drum Loop %d 124bpm", "Kick_Hard_%d", "Snare %d",
            "HH_Closed_%d", "Bass Loop %d 122 BPM Am", "Sub Bass %d F", "Chords_F#min_%d 120bpm", "Rhodes Bbmaj %d",
            "Lead Pluck %d Cm 128bpm", "Vox Chop %d Eb", "Riser_%d_8A", "TopLoop_%d_126bpm"};
        static const std::array<const char*, 6> kGenreWords {"house", "techno", "soul", "disco", "hip-hop", "lo-fi"};
        static const std::array<const char*, 6> kStyleWords {"dark", "warm deep", "punchy", "vintage", "dreamy", "raw"};
        std::vector<jorv::library::SampleTags> rows;
        rows.reserve(kBigRows);
        for (int i = 0; i < kBigRows; ++i) {
            const auto k = static_cast<std::size_t>(i % 12);
            std::string name = kNames[k];
            name.replace(name.find("%d"), 2, std::to_string(i));
            auto row = jorv::library::analyzePath(
                "/home/me/Samples/Pack " + std::to_string(i / 12 % 16) + "/" + kFolders[k] + "/" + name + ".wav");
            if (i % 4 == 0) {
                row.genre.set(kGenreWords[static_cast<std::size_t>(i / 4 % 6)], 0.8f, jorv::library::Source::Ai);
                row.style.set(kStyleWords[static_cast<std::size_t>(i / 8 % 6)], 0.8f, jorv::library::Source::Ai);
            }
            rows.push_back(std::move(row));
        }
        jorv::library::TagStore s;
        s.merge(std::move(rows));
        return s;
    }();
    return store;
}

const char* kBrief = "dark deep house at 122 bpm in A minor with warm rhodes chords and a rolling bass";

jorv::library::Recipe bigRecipe()
{
    jorv::library::Recipe recipe;
    recipe.target = jorv::library::parseTarget(kBrief);
    const int instruments[] = {9, 0, 2, 5, 11, 13, 12, 15};
    for (std::size_t i = 0; i < recipe.slots.size(); ++i)
        recipe.slots[i].instrument = instruments[i];
    recipe.slots[5].styles = {"warm", "deep"};
    recipe.slots[4].preferOneShots = true;
    return recipe;
}

void BM_FolderList100k(benchmark::State& state)
{
    const auto& store = bigStore();
    const auto target = jorv::library::parseTarget(kBrief);
    const auto words = jorv::library::briefWords(kBrief, target);
    for (auto _ : state)
        benchmark::DoNotOptimize(jorv::library::libraryFolders(store, {"/home/me/Samples"}, 60, words));
    state.SetItemsProcessed(state.iterations() * kBigRows);
}
BENCHMARK(BM_FolderList100k)->Unit(benchmark::kMillisecond);

// Parsing the brief and ranking every row of the library against it.
void BM_RankBrief100k(benchmark::State& state)
{
    const auto& store = bigStore();
    std::vector<const jorv::library::SampleTags*> rows;
    for (const auto& r : store.rows)
        rows.push_back(&r);
    jorv::library::RecentRing recent;
    for (int i = 0; i < 240; ++i)
        recent.record(store.rows[static_cast<std::size_t>(i * 97)].path);
    for (auto _ : state) {
        const auto target = jorv::library::parseTarget(kBrief);
        benchmark::DoNotOptimize(
            jorv::library::rankedOf(rows, target, jorv::library::Slot {}, 7, kBigRows, &recent, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * kBigRows);
}
BENCHMARK(BM_RankBrief100k)->Unit(benchmark::kMillisecond);

// The eight crates of a build: each slot's candidates ranked, its head and wild picks drawn.
void BM_PickCrates100k(benchmark::State& state)
{
    const auto& store = bigStore();
    const auto recipe = bigRecipe();
    jorv::library::RecentRing recent;
    for (int i = 0; i < 240; ++i)
        recent.record(store.rows[static_cast<std::size_t>(i * 97)].path);
    for (auto _ : state)
        benchmark::DoNotOptimize(jorv::library::pickCrates(store, recipe, 7, &recent, nullptr, nullptr, nullptr));
    state.SetItemsProcessed(state.iterations() * kBigRows);
}
BENCHMARK(BM_PickCrates100k)->Unit(benchmark::kMillisecond);

void BM_PadCrates100k(benchmark::State& state)
{
    const auto& store = bigStore();
    jorv::library::Slot kit;
    kit.instrument = 0;
    kit.styles = {"punchy", "dark"};
    const auto target = jorv::library::parseTarget(kBrief);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            jorv::library::pickPadCrates(store, target, kit, 7, nullptr, 3, jorv::library::CrateDepth::standard));
    state.SetItemsProcessed(state.iterations() * kBigRows);
}
BENCHMARK(BM_PadCrates100k)->Unit(benchmark::kMillisecond);

// What a build starts with: the library digest, eighteen stock lines and style lists, the kit
// and heard digests.
void BM_Digests100k(benchmark::State& state)
{
    const auto& store = bigStore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(jorv::library::digest(store));
        for (int i = 0; i < 18; ++i) {
            benchmark::DoNotOptimize(jorv::library::digestFor(store, {i}));
            benchmark::DoNotOptimize(jorv::library::stylesPresent(store, i));
        }
        benchmark::DoNotOptimize(jorv::library::kitDigest(store));
        benchmark::DoNotOptimize(jorv::library::heardDigest(store));
    }
    state.SetItemsProcessed(state.iterations() * kBigRows);
}
BENCHMARK(BM_Digests100k)->Unit(benchmark::kMillisecond);

// Start-up: "tags.csv" of 100,000 rows read from the disk and parsed.
void BM_LoadLibrary100k(benchmark::State& state)
{
    jorv::test::TempDir dir;
    const auto file = dir / jorv::library::kTagsFileName;
    std::string error;
    if (!jorv::library::saveTagStore(bigStore(), file, error))
        state.SkipWithError(error.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(jorv::library::loadTagStore(file));
    state.SetItemsProcessed(state.iterations() * kBigRows);
}
BENCHMARK(BM_LoadLibrary100k)->Unit(benchmark::kMillisecond);

// Start-up: every row copied and brought up to date with the name rules and the user's
// words, and the changed rows merged back.
void BM_RefreshLibrary100k(benchmark::State& state)
{
    const jorv::library::UserVocab vocab = userWords();
    for (auto _ : state) {
        state.PauseTiming();
        jorv::library::TagStore store = bigStore();
        state.ResumeTiming();
        std::vector<jorv::library::SampleTags> changed;
        for (const auto& row : store.rows) {
            jorv::library::SampleTags copy = row;
            const bool named = jorv::library::refreshFromName(copy);
            const bool worded = jorv::library::applyUserVocab(copy, vocab);
            const bool pruned = jorv::library::pruneUserInstrument(copy, vocab);
            if (named || worded || pruned)
                changed.push_back(std::move(copy));
        }
        store.merge(std::move(changed));
        benchmark::DoNotOptimize(store.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kBigRows);
}
BENCHMARK(BM_RefreshLibrary100k)->Unit(benchmark::kMillisecond);

// "vocabulary.txt" of 32,000 entries, each with two aliases.
void BM_ReadVocabulary32k(benchmark::State& state)
{
    jorv::library::UserVocab vocab;
    for (int i = 0; i < 32000; ++i) {
        const std::string n = "w" + std::to_string(i);
        if (i % 2 == 0) {
            vocab.instruments.push_back({n, 11, {n + "a", n + "b"}});
        } else {
            jorv::library::Concept c;
            c.name = n;
            c.bpmLo = 80 + i % 60;
            c.aliases = {n + "a", n + "b"};
            vocab.concepts.push_back(c);
        }
    }
    const std::string text = vocab.toText();
    for (auto _ : state)
        benchmark::DoNotOptimize(jorv::library::UserVocab::fromText(text));
    state.SetItemsProcessed(state.iterations() * 32000);
}
BENCHMARK(BM_ReadVocabulary32k)->Unit(benchmark::kMillisecond);

// The samples panel's view: the rows passing a filter of several chips, and every chip's count.
void BM_FilterLibrary100k(benchmark::State& state)
{
    const jorv::library::UserVocab vocab = userWords();
    jorv::library::Filter filter;
    filter.toggleInstrument(11); // bass
    filter.toggleInstrument(13); // chords
    filter.toggleGenre("house");
    filter.toggleGenre("techno");
    filter.toggleConcept(*vocab.conceptNamed("warehouse"));
    filter.folder = "/home/me/Samples/";
    for (auto _ : state) {
        benchmark::DoNotOptimize(jorv::library::apply(filter, bigStore()));
        benchmark::DoNotOptimize(jorv::library::countTags(bigStore(), filter, vocab));
    }
    state.SetItemsProcessed(state.iterations() * kBigRows);
}
BENCHMARK(BM_FilterLibrary100k)->Unit(benchmark::kMillisecond);

// What a request costs the message thread before it leaves: a copy of every row.
void BM_SnapshotLibrary100k(benchmark::State& state)
{
    const jorv::library::UserVocab vocab = userWords();
    jorv::library::RecentRing recent;
    for (int i = 0; i < 240; ++i)
        recent.record(bigStore().rows[static_cast<std::size_t>(i) * 400].path);
    for (auto _ : state)
        benchmark::DoNotOptimize(jorv::library::takeSnapshot(bigStore(), recent, vocab));
    state.SetItemsProcessed(state.iterations() * kBigRows);
}
BENCHMARK(BM_SnapshotLibrary100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
