// The song sheet made from the chat model's song answer, on any answer: the input is taken
// apart into an answer (anchor, sections with their words, bars, energies, strips, intents,
// progressions and fills, play order, fill band), a request, a genre sheet's form and the
// strips in use. Every field of the sheet is in range whatever the answer held (one section
// per type, names, 1-128 bars, energies 1-5, intents of playing strips only and at most 200
// bytes, at most 8 chords, at most 5 fill strips, an anchor and an order that name sections,
// each section played at least once), and the scene row's plan made from it plays only the
// cells given, for 1-128 bars a step.
#include "jorv/pick/SongSheet.h"
#include "tests/fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace lib = jorv::library;
    FuzzedDataProvider in(data, size);

    lib::SongAsk ask;
    for (int t = 0; t < lib::kSectionTypeCount; ++t) {
        ask.types[static_cast<std::size_t>(t)] = in.ConsumeBool();
        ask.energy[static_cast<std::size_t>(t)] = in.ConsumeIntegralInRange<std::int32_t>(-1, 7);
    }
    std::array<bool, 8> strips {};
    for (bool& on : strips)
        on = in.ConsumeBool();

    lib::SongReply reply;
    reply.anchor = in.ConsumeRandomLengthString(16);
    const int sections = in.ConsumeIntegralInRange(0, 10);
    for (int i = 0; i < sections; ++i) {
        lib::SongReply::Section s;
        s.type = in.ConsumeRandomLengthString(16);
        s.name = in.ConsumeRandomLengthString(32);
        s.bars = in.ConsumeIntegral<std::int32_t>();
        s.energy = in.ConsumeIntegral<std::int32_t>();
        const int plays = in.ConsumeIntegralInRange(0, 10);
        for (int p = 0; p < plays; ++p)
            s.plays.push_back(in.ConsumeIntegralInRange<std::int32_t>(-2, 9));
        for (std::string& intent : s.intents)
            intent = in.ConsumeRandomLengthString(260);
        const int chords = in.ConsumeIntegralInRange(0, 12);
        for (int c = 0; c < chords; ++c)
            s.progression.push_back({in.ConsumeIntegralInRange(-24, 24), "m7", 4, -1});
        s.fill = in.ConsumeBool();
        reply.sections.push_back(std::move(s));
    }
    const int order = in.ConsumeIntegralInRange(0, 20);
    for (int i = 0; i < order; ++i)
        reply.order.push_back(in.ConsumeRandomLengthString(16));
    const int band = in.ConsumeIntegralInRange(0, 10);
    for (int i = 0; i < band; ++i)
        reply.fillBand.push_back(in.ConsumeIntegralInRange<std::int32_t>(-2, 9));
    const lib::FormBlock form = lib::readFormBlock("```form\n" + in.ConsumeRemainingBytesAsString() + "\n```\n");

    const lib::SongSheet sheet = lib::makeSongSheet(reply, ask, form, strips);
    std::set<lib::SectionType> types;
    for (const lib::SongSection& s : sheet.sections) {
        require(ask.types[static_cast<std::size_t>(s.type)], "only the types asked for");
        require(types.insert(s.type).second, "one section per type");
        require(!s.name.empty(), "every section has a name");
        require(s.bars >= jorv::kMinSectionBars && s.bars <= jorv::kMaxSectionBars, "1-128 bars");
        require(s.energy >= 1 && s.energy <= 5, "an energy of 1-5");
        for (std::size_t i = 0; i < 8; ++i) {
            require(!s.plays[i] || strips[i], "only strips in use play");
            require(s.intents[i].size() <= lib::kMaxIntentBytes, "an intent of at most 200 bytes");
            require(s.plays[i] || s.intents[i].empty(), "only playing strips have intents");
        }
        require(s.progression.size() <= lib::kMaxSectionChords, "at most 8 chords");
    }
    require(
        std::count(sheet.fillBand.begin(), sheet.fillBand.end(), true) <= lib::kMaxFillBand, "at most 5 fill strips");
    for (std::size_t i = 0; i < 8; ++i)
        require(!sheet.fillBand[i] || strips[i], "only strips in use play fills");
    const auto count = static_cast<std::int32_t>(sheet.sections.size());
    require(sheet.anchor >= -1 && sheet.anchor < count, "the anchor names a section");
    if (sheet.anchor >= 0) {
        for (const std::int32_t s : sheet.order)
            require(s >= 0 && s < count, "the order names sections");
        for (std::int32_t s = 0; s < count; ++s)
            require(std::find(sheet.order.begin(), sheet.order.end(), s) != sheet.order.end(), "every section plays");
        require(sheet.firstVisits().size() == sheet.sections.size(), "every section is visited once first");
    }

    std::vector<int> cells;
    for (std::int32_t s = 0; s < count; ++s)
        cells.push_back(s % 3 == 2 ? -1 : s * 2);
    const jorv::SongPlan plan = lib::makeSongPlan(sheet, cells);
    for (const jorv::SongStep& step : plan.steps) {
        require(step.col >= 0 && step.col % 2 == 0 && step.col < 2 * count, "a step plays a cell given");
        require(step.bars >= jorv::kMinSectionBars && step.bars <= jorv::kMaxSectionBars, "a step of 1-128 bars");
    }
    return 0;
}
