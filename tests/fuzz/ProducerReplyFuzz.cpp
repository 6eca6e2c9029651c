// The executive producer's reply (the session sheet) on any bytes, read and corrected the way
// a build reads it (AiProducer::parseMasterReply), once with nothing beside the reply and once
// with a whole build's context (a brief's tempo and key, CREATE settings asking for a song,
// the musician's words, held styles, folders, kit pad and loop counts, the library's stock),
// and its newer fields read on their own (reply::readV3). Every reader returns, and every
// field of a sheet is within its bounds whatever the reply held: at most 8 chords, a short
// lower-case progression id, the band ask and the brief's chords of at most 400 bytes, at
// most 9 options, swing 50-66, energy 1-5, strips, engines and sections that exist, lines for
// people and kit names short and free of control characters, at most 3 style words a pad,
// and a song whose sections and order are in range.
#include "tests/fuzz/FuzzText.h"
#include "ui/ai/AiWindow.h"
#include "ui/ai/SheetReply.h"

#include <algorithm>

namespace {

using jorv::fuzz::require;
using namespace jorv;
using jorv::ui::AiProducer;

bool fuzzNoControls(const juce::String& line)
{
    for (auto p = line.getCharPointer(); !p.isEmpty();)
        if (p.getAndAdvance() < 0x20)
            return false;
    return true;
}

bool fuzzLowerCase(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

void fuzzCheckSheet(const AiProducer::Sheet& sheet)
{
    require(sheet.progression.size() <= 8, "at most 8 chords");
    require(sheet.progression_id.size() <= ui::reply::kMaxProgressionId && fuzzLowerCase(sheet.progression_id),
        "a short lower-case progression id");
    require(sheet.richness >= -1 && sheet.richness <= 2, "a richness of none or 0-2");
    require(
        sheet.progression_from_brief.size() <= ui::reply::kMaxBriefWords, "the brief's chords of at most 400 bytes");
    require(sheet.brief_asks.size() <= ui::reply::kMaxBriefWords, "the band ask of at most 400 bytes");
    require(sheet.options.size() <= AiProducer::kMaxOptions, "at most 9 options");
    for (const auto& option : sheet.options) {
        require(option.slot >= -1 && option.slot <= 7, "an option names a strip");
        require(option.why.length() <= AiProducer::kMaxLineChars && fuzzNoControls(option.why), "an option's reason");
    }
    require(sheet.swing >= 50 && sheet.swing <= 66, "swing 50-66");
    require(sheet.energy >= 1 && sheet.energy <= 5, "energy 1-5");
    require(sheet.master >= -1 && sheet.master <= 7 && sheet.hero2 >= -1 && sheet.hero2 <= 7, "heroes are strips");
    if (sheet.recipe.target.bpm)
        require(*sheet.recipe.target.bpm >= 50 && *sheet.recipe.target.bpm <= 200, "a tempo of 50-200");
    for (std::size_t i = 0; i < 8; ++i) {
        const int instrument = sheet.recipe.slots[i].instrument;
        require(instrument >= -1 && instrument < 18, "an instrument of the eighteen");
        require(sheet.engine[i] >= AiProducer::kSample && sheet.engine[i] <= AiProducer::kKit, "an engine");
        require(sheet.sectionOf[i] >= -1 && sheet.sectionOf[i] < 5, "a writer section");
        require(sheet.intent[i].length() <= AiProducer::kMaxLineChars && fuzzNoControls(sheet.intent[i]), "an intent");
        require(sheet.kit[i].name.length() <= AiProducer::kMaxKitNameChars && fuzzNoControls(sheet.kit[i].name),
            "a kit's name");
        for (const auto& words : sheet.kit[i].pads)
            require(words.size() <= 3, "at most 3 style words a pad");
    }
    const library::SongSheet& song = sheet.song;
    const auto count = static_cast<std::int32_t>(song.sections.size());
    require(song.anchor >= -1 && song.anchor < count, "the song's anchor is a section");
    for (const library::SongSection& s : song.sections)
        require(s.bars >= kMinSectionBars && s.bars <= kMaxSectionBars && s.energy >= 1 && s.energy <= 5,
            "a song section's bars and energy");
    for (const std::int32_t s : song.order)
        require(s >= 0 && s < count, "the song's order names sections");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const juce::String reply = juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size));

    const ui::reply::V3Fields v3 = ui::reply::readV3(reply);
    for (const std::string& pick : v3.picks)
        require(pick.size() <= ui::reply::kMaxHandle, "a short handle");
    require(v3.briefAsks.size() <= ui::reply::kMaxBriefWords, "the band ask of at most 400 bytes");
    require(v3.progressionId.size() <= ui::reply::kMaxProgressionId, "a short progression id");
    require(v3.richness >= -1 && v3.richness <= 2, "a richness of none or 0-2");

    if (const auto sheet = AiProducer::parseMasterReply(
            reply, {}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        fuzzCheckSheet(*sheet);

    library::Target target;
    target.bpm = 90;
    target.root = "A";
    target.scale = "minor";
    AiProducer::Constraints constraints;
    constraints.slots[2].on = false;
    constraints.slots[5].instrument = 11;
    constraints.stripInstrument = {0, 2, 13, 11, 14, -1, 16, 17};
    constraints.stripEngine = {AiProducer::kKit, 0, 0, 0, AiProducer::kSynth, 0, 0, 0};
    constraints.stripKitPads = {0x0F, 0, 0, 0, 0, 0, 0, 0};
    constraints.stripSynthName[4] = "Lead";
    library::UserVocab vocab;
    vocab.add(library::UserInstrument {"rhodes", 12, {"fender"}});
    std::array<std::vector<std::string>, 18> held;
    held[11] = {"dark", "warm"};
    held[0] = {"punchy"};
    const std::vector<library::Folder> folders {
        {"Pack", "/home/me/Samples/Pack/", 40, 0, 0.0f}, {"Drums", "/Volumes/Drums/", 12, 1, 0.5f}};
    const std::array<int, 8> pads {10, 4, 0, 2, 1, 0, 3, 5};
    std::array<std::pair<int, int>, 18> heard {};
    heard[12] = {3, 5};
    const juce::String brief = "a dark house loop in A minor with a rhodes";
    ui::band::Stock stock;
    stock.shots.fill(5);
    stock.loops.fill(2);
    stock.playable.fill(1);
    stock.kitPads = 6;
    if (const auto sheet = AiProducer::parseMasterReply(
            reply, target, &constraints, &vocab, &held, &folders, &pads, &heard, &brief, &stock))
        fuzzCheckSheet(*sheet);
    return 0;
}
