// Reading the executive producer's reply into a sheet, field by field (every key optional, a
// value of the wrong type or out of range falls back to the brief's value or a default), and
// correcting it in a fixed order: the musician's CREATE settings, a single drum kit, kit pads
// other strips already cover, the master and second hero, the band rules, the master's kind,
// the genre sheet's form and the song.
#include "services/ai/AiProducer.h"

#include "app/Utf8Text.h"
#include "jorv/library/GenreSheet.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/NoteName.h"
#include "jorv/library/Sheets.h"
#include "services/ai/ProducerText.h"
#include "services/ai/ReplyValues.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

using producer::optInt;
using producer::optString;

// A line of a reply meant for people (an intent, a reason, a name), cut to `chars`
// characters, its control characters spaces: it is shown and quoted into later prompts.
juce::String shownLine(const juce::String& text, int chars)
{
    return withoutControls(producer::firstChars(text, chars));
}

// The writer section of an instrument: 0 drums, 1 bass, 2 chords, 3 melody, 4 other; -1 none.
int sectionOfInstrument(int instrument)
{
    if (instrument < 0 || instrument > 17)
        return -1;
    if (instrument <= 9)
        return 0;
    return (instrument - 10) / 2 + 1;
}

std::string canonicalGenreOf(const std::optional<juce::String>& text)
{
    return text ? library::canonicalGenre(text->toStdString()) : std::string();
}

// The head of a master reply read onto `t`, which starts as the brief's target `asked`: a
// tempo ("tempo", else "bpm") of 50 to 200, a root that names a pitch, the mode of "scale"
// (else of "mood" while the scale is still the asked one) and the two genres.
void readHead(const juce::var& r, const library::Target& asked, library::Target& t)
{
    const char* tempoKey = isJsonNumber(r["tempo"]) ? "tempo" : "bpm";
    const double tempo = producer::optNumber(r, tempoKey, std::nan(""));
    if (std::isfinite(tempo) && tempo >= 50.0 && tempo <= 200.0)
        t.bpm = static_cast<int>(std::round(tempo));
    if (const auto root = optString(r, "root"); root && library::semitoneOf(root->toStdString()) >= 0)
        t.root = root->toStdString();
    if (const auto scale = optString(r, "scale"))
        if (const auto mode = producer::canonicalMode(*scale))
            t.scale = *mode;
    if (!t.scale || t.scale == asked.scale)
        if (const auto mood = optString(r, "mood"))
            if (const auto mode = producer::canonicalMode(*mood))
                t.scale = *mode;
    if (const std::string genre = canonicalGenreOf(optString(r, "genre")); !genre.empty())
        t.genre = genre;
    if (const std::string genre2 = canonicalGenreOf(optString(r, "genre2")); !genre2.empty() && genre2 != t.genre)
        t.genre2 = genre2;
}

// The pad a member name of "kit"."pads" names, or -1.
int padNamed(std::string name)
{
    std::replace(name.begin(), name.end(), '_', ' ');
    name = producer::lowerTrim(name);
    const int lane = library::kitPadForLane(name);
    if (lane >= 0)
        return lane;
    for (std::size_t p = 0; p < library::kKitPadTable.size(); ++p)
        if (name == library::kKitPadTable[p].name)
            return static_cast<int>(p);
    return -1;
}

bool isNullPad(const juce::var& value)
{
    return value.isVoid() || value.isUndefined()
        || (value.isString() && value.toString().trim().equalsIgnoreCase("null"));
}

const char* bandIntent(band::Role role)
{
    switch (role) {
    case band::Role::chords:
        return "CHORDS: the progression, voiced, the harmony bed";
    case band::Role::bass:
        return "BASS: simple, in the genre's rhythm, the notes follow the chords";
    case band::Role::mainMelody:
        return "MAIN MELODY: the hook";
    case band::Role::arp:
        return "ARP: the second melody, an octave away from the main melody";
    case band::Role::drumKit:
        return "DRUM KIT: the skeleton, kick, snare or clap, a basic hat";
    case band::Role::topLoop:
        return "TOP LOOP: a hat or percussion loop with no kick, the groove";
    default:
        return "";
    }
}

// The sheet being read, with what the steps share.
struct Reading {
    AiProducer::Sheet sheet;
    std::array<int, 8> asRead {-1, -1, -1, -1, -1, -1, -1, -1}; // each strip's instrument as read
    const library::Target& brief;
    const std::array<int, 8>* padCounts;
    const std::array<std::vector<std::string>, 18>* held;

    library::Slot& slot(int i) { return sheet.recipe.slots[static_cast<std::size_t>(i)]; }
    int instrument(int i) const { return sheet.recipe.slots[static_cast<std::size_t>(i)].instrument; }

    void resetEngine(int i)
    {
        const auto s = static_cast<std::size_t>(i);
        sheet.engine[s] = AiProducer::kSample;
        sheet.preset[s].clear();
        sheet.kit[s] = {};
    }

    void setInstrument(int i, int instrument)
    {
        slot(i).instrument = instrument;
        sheet.sectionOf[static_cast<std::size_t>(i)] = sectionOfInstrument(instrument);
    }

    void empty(int i)
    {
        resetEngine(i);
        slot(i).instrument = -1;
        sheet.sectionOf[static_cast<std::size_t>(i)] = -1;
    }

    // A kit of all eight pads, no name and no words.
    static AiProducer::KitPlan freshKit()
    {
        AiProducer::KitPlan kit;
        kit.padMask = 0xff;
        return kit;
    }

    // The kit plan of a reply's "kit" object.
    AiProducer::KitPlan readKit(const juce::var& kitValue) const
    {
        AiProducer::KitPlan kit;
        if (const auto name = optString(kitValue, "name"))
            kit.name = shownLine(*name, AiProducer::kMaxKitNameChars);
        const juce::var pads = isJsonObject(kitValue) ? kitValue["pads"] : juce::var();
        const auto setPad = [&](int pad, const juce::var& value) {
            if (pad < 0 || pad > 7)
                return;
            const auto p = static_cast<std::size_t>(pad);
            if (isNullPad(value)) {
                kit.padMask = static_cast<std::uint8_t>(kit.padMask & ~(1u << pad));
                kit.pads[p].clear();
                return;
            }
            kit.padMask = static_cast<std::uint8_t>(kit.padMask | (1u << pad));
            kit.pads[p] = producer::heldOnly(
                producer::canonicalTags(producer::wordsOf(value)), library::kKitPadTable[p].instrument, held);
        };
        if (const juce::Array<juce::var>* items = pads.getArray()) {
            for (int p = 0; p < std::min(8, items->size()); ++p)
                setPad(p, items->getReference(p));
        } else if (isJsonObject(pads)) {
            for (const auto& member : pads.getDynamicObject()->getProperties())
                setPad(padNamed(member.name.toString().toStdString()), member.value);
        } else {
            kit.padMask = 0xff;
        }
        return kit;
    }

    // ---- the reply's fields ----

    // The genre sheet the reply names, else the first whose app genre is the target's; a
    // named sheet gives the genre when the reply gave none.
    void readGenreSheet(const juce::var& r)
    {
        library::Target& t = sheet.recipe.target;
        const std::vector<std::string> sheetNames = library::genreSheetNames();
        if (const auto name = optString(r, "genre_sheet")) {
            const std::string wanted = producer::lowerTrim(name->toStdString());
            if (std::find(sheetNames.begin(), sheetNames.end(), wanted) != sheetNames.end())
                sheet.genre_sheet = wanted;
        }
        if (sheet.genre_sheet.empty() && t.genre) {
            for (const std::string& name : sheetNames)
                if (library::canonicalGenre(library::sheetHead(library::genreSheet(name)).appGenre) == *t.genre) {
                    sheet.genre_sheet = name;
                    break;
                }
        } else if (!sheet.genre_sheet.empty() && !t.genre) {
            const std::string genre
                = library::canonicalGenre(library::sheetHead(library::genreSheet(sheet.genre_sheet)).appGenre);
            if (!genre.empty())
                t.genre = genre;
        }
    }

    // The swing, the energy and the progression, and whether the chords are the brief's own.
    void readNumbers(const juce::var& r, const reply::V3Fields& v3, const juce::String* briefText)
    {
        const library::Target& t = sheet.recipe.target;
        sheet.swing = sheet.genre_sheet.empty() ? 50 : library::sheetHead(library::genreSheet(sheet.genre_sheet)).swing;
        sheet.swing = std::clamp(optInt(r, "swing", sheet.swing), 50, 66);
        sheet.energy = std::clamp(optInt(r, "energy", 3), 1, 5);
        sheet.progression = producer::readProgression(r["progression"], t.root ? library::semitoneOf(*t.root) : -1);
        sheet.progression_id = v3.progressionId;
        sheet.richness = v3.richness;
        sheet.progression_from_brief = v3.progressionFromBrief;
        sheet.chordsFromBrief = briefText != nullptr && !sheet.progression.empty() && v3.progressionWritten
            && !sheet.progression_from_brief.empty()
            && band::briefSays(briefText->toStdString(), sheet.progression_from_brief);
    }

    // The engine an entry's "engine" word names: the kit, the synth, else a sample.
    static int engineNamed(const juce::var& entry)
    {
        std::string engineWord;
        if (const auto engine = optString(entry, "engine")) {
            engineWord = engine->toStdString();
            std::replace(engineWord.begin(), engineWord.end(), '_', ' ');
            std::replace(engineWord.begin(), engineWord.end(), '-', ' ');
            engineWord = producer::lowerTrim(engineWord);
        }
        if (engineWord == "kit" || engineWord == "drum kit" || engineWord == "drumkit")
            return AiProducer::kKit;
        if (engineWord == "synth" || engineWord == "synthesizer")
            return AiProducer::kSynth;
        return AiProducer::kSample;
    }

    // The instrument an entry's "instrument" text names, by its prompt name or as one of the
    // musician's own words (whose name goes to `userInstrument`); -1 for none.
    static int instrumentNamed(const juce::String& text, const library::UserVocab* vocab, std::string& userInstrument)
    {
        int instrument = -1;
        std::string word = producer::lowerTrim(text.toStdString());
        std::replace(word.begin(), word.end(), '/', '_');
        std::replace(word.begin(), word.end(), '-', '_');
        for (int i = 0; i < library::kInstrumentCount && instrument < 0; ++i)
            if (producer::promptName(i).toStdString() == word)
                instrument = i;
        if (instrument < 0 && vocab != nullptr)
            if (const library::UserInstrument* own
                = vocab->instrumentForWord(library::canonicalWord(text.toStdString())))
                if (own->parent >= 0 && own->parent < library::kInstrumentCount) {
                    instrument = own->parent;
                    userInstrument = own->name;
                }
        return instrument;
    }

    // Strip s as a kit or a synth preset, when the entry asks for one and it can be had;
    // false leaves it to be filled as a sample.
    bool fillKitOrSynth(int s, int engine, int instrument, const juce::var& entry)
    {
        const auto si = static_cast<std::size_t>(s);
        if (engine == AiProducer::kKit) {
            const bool anotherKit
                = std::find(sheet.engine.begin(), sheet.engine.end(), AiProducer::kKit) != sheet.engine.end();
            const bool noPads = padCounts != nullptr
                && std::none_of(padCounts->begin(), padCounts->end(), [](int c) { return c > 0; });
            if (anotherKit || noPads)
                return false;
            sheet.engine[si] = AiProducer::kKit;
            slot(s).instrument = 0;
            slot(s).userInstrument.clear();
            slot(s).styles.clear();
            sheet.kit[si] = readKit(isJsonObject(entry) ? entry["kit"] : juce::var());
            return true;
        }
        if (engine == AiProducer::kSynth) {
            const auto presetText = optString(entry, "preset");
            const std::string preset = presetText ? producer::factoryPresetNamed(*presetText) : std::string();
            if (preset.empty())
                return false;
            sheet.engine[si] = AiProducer::kSynth;
            sheet.preset[si] = preset;
            slot(s).instrument = producer::synthDimFor(preset, instrument);
            slot(s).userInstrument.clear();
            slot(s).styles.clear();
            return true;
        }
        return false;
    }

    // Entry e of "slots", onto the strip it names (else strip e) while that strip is still
    // empty; an entry with no instrument and no kit, or none that can be had, is passed over.
    void readStrip(const juce::var& entry, int e, const reply::V3Fields& v3, const library::UserVocab* vocab,
        const std::vector<library::Folder>* folders)
    {
        const auto instrumentText = optString(entry, "instrument");
        const int engine = engineNamed(entry);
        if (!instrumentText && engine != AiProducer::kKit)
            return;
        int s = optInt(entry, "slot", -1);
        if (s < 0 || s > 7)
            s = e;
        const auto si = static_cast<std::size_t>(s);
        if (instrument(s) >= 0)
            return;

        std::string userInstrument;
        const int named = instrumentText ? instrumentNamed(*instrumentText, vocab, userInstrument) : -1;
        asRead[si] = named;
        if (!fillKitOrSynth(s, engine, named, entry)) {
            if (named < 0)
                return;
            sheet.engine[si] = AiProducer::kSample;
            slot(s).instrument = named;
            slot(s).userInstrument = userInstrument;
            slot(s).styles
                = producer::heldOnly(producer::canonicalTags(producer::styleWordsFrom(entry, "style")), named, held);
        }
        sheet.role[si] = v3.roles[si];
        sheet.pick[si] = v3.picks[si];
        sheet.sectionOf[si] = sectionOfInstrument(instrument(s));
        if (const auto folder = optString(entry, "folder"))
            slot(s).folder = producer::folderFromReply(*folder, folders);
        if (auto intent = optString(entry, "intent"))
            sheet.intent[si] = shownLine(*intent, AiProducer::kMaxLineChars);
        else if (auto said = optString(entry, "brief"))
            sheet.intent[si] = shownLine(*said, AiProducer::kMaxLineChars);
    }

    // The master (an object with its slot and anchor, else the older "hero") and the second hero.
    void readMaster(const juce::var& r, const reply::V3Fields& v3)
    {
        const juce::var& master = r["master"];
        if (isJsonObject(master)) {
            sheet.master = optInt(master, "slot", -1);
            const auto anchorText = optString(master, "anchor");
            sheet.anchor = anchorText
                ? library::parseAnchor(anchorText->toStdString()).value_or(library::Anchor::automatic)
                : library::Anchor::automatic;
            if (sheet.anchor == library::Anchor::automatic)
                sheet.anchor = library::Anchor::mainMelody;
            if (sheet.master >= 0 && sheet.master <= 7 && sheet.master == v3.masterSlot)
                sheet.pick[static_cast<std::size_t>(sheet.master)] = v3.picks[static_cast<std::size_t>(sheet.master)];
        } else {
            sheet.master = optInt(r, "hero", -1);
        }
        sheet.hero2 = optInt(r, "hero2", -1);
    }

    // The song options' leaders: each a strip and an anchor, up to kMaxOptions.
    void readOptions(const juce::var& r)
    {
        const juce::Array<juce::var>* options = r["options"].getArray();
        if (options == nullptr)
            return;
        for (const juce::var& o : *options) {
            if (sheet.options.size() >= AiProducer::kMaxOptions)
                break;
            if (!isJsonObject(o))
                continue;
            AiProducer::LeaderPlan plan;
            plan.slot = optInt(o, "slot", -1);
            const auto anchorText = optString(o, "anchor");
            plan.anchor = anchorText
                ? library::parseAnchor(anchorText->toStdString()).value_or(library::Anchor::automatic)
                : library::Anchor::automatic;
            if (plan.slot < 0 || plan.slot > 7 || plan.anchor == library::Anchor::automatic)
                continue;
            if (const auto pick = optString(o, "pick"))
                plan.pick = pick->toStdString();
            if (const auto why = optString(o, "why"))
                plan.why = shownLine(*why, AiProducer::kMaxLineChars);
            sheet.options.push_back(std::move(plan));
        }
    }

    // The band the reply says the brief asked for, taken only when the brief says it.
    void readBriefBand(const reply::V3Fields& v3, const juce::String* briefText)
    {
        sheet.brief_asks = v3.briefAsks;
        sheet.briefOwnBand = briefText != nullptr && !sheet.brief_asks.empty()
            && band::briefSays(briefText->toStdString(), sheet.brief_asks);
        if (!sheet.brief_asks.empty() && !sheet.briefOwnBand)
            sheet.bandNotes.push_back("the reply said the brief asked for \""
                + withoutControls(fromUtf8(sheet.brief_asks)).toStdString()
                + "\" and the brief does not say it: the default band stands");
    }

    // ---- the corrections ----

    // The musician's CREATE settings, strip by strip.
    void applyCreateSettings(const AiProducer::Constraints& c)
    {
        library::Target& t = sheet.recipe.target;
        if (c.tempoFixed)
            t.bpm = brief.bpm;
        if (c.keyFixed) {
            t.root = brief.root;
            t.scale = brief.scale;
        }
        for (int i = 0; i < 8; ++i)
            applyCreateSetting(c, i);
    }

    // Strip i's CREATE setting: a strip kept as it is, one whose notes only are written, a kit,
    // a synth preset, or an instrument or family it must have.
    void applyCreateSetting(const AiProducer::Constraints& c, int i)
    {
        const auto si = static_cast<std::size_t>(i);
        const CreateSettings::Slot& setting = c.slots[si];
        const int stripEngine = c.stripEngine[si];
        const bool kept = !setting.on || setting.source == 2 || c.stripSliced[si]
            || (setting.source == 1 && stripEngine == AiProducer::kSample && c.stripInstrument[si] == -1);
        if (kept) {
            empty(i);
            sheet.kept[si] = true;
            return;
        }
        if (setting.source == 1) {
            writeNotesOnly(c, i);
            return;
        }
        if (setting.kit) {
            if (sheet.engine[si] != AiProducer::kKit) {
                sheet.engine[si] = AiProducer::kKit;
                sheet.kit[si] = freshKit();
            }
            sheet.preset[si].clear();
            slot(i).instrument = 0;
            slot(i).userInstrument.clear();
            slot(i).styles.clear();
            sheet.sectionOf[si] = 0;
            return;
        }
        if (const std::string preset
            = setting.preset.empty() ? std::string() : producer::factoryPresetNamed(fromUtf8(setting.preset));
            !preset.empty()) {
            const int x = sheet.engine[si] == AiProducer::kSynth ? instrument(i) : asRead[si];
            sheet.engine[si] = AiProducer::kSynth;
            sheet.preset[si] = preset;
            sheet.kit[si] = {};
            setInstrument(i, producer::synthDimFor(preset, x));
            slot(i).userInstrument.clear();
            slot(i).styles.clear();
            return;
        }
        applyInstrumentSetting(setting, i);
    }

    // A strip whose notes only are written: it keeps its engine and sound.
    void writeNotesOnly(const AiProducer::Constraints& c, int i)
    {
        const auto si = static_cast<std::size_t>(i);
        const int stripEngine = c.stripEngine[si];
        resetEngine(i);
        sheet.notesOnly[si] = true;
        if (stripEngine == AiProducer::kSynth) {
            sheet.engine[si] = AiProducer::kSynth;
            sheet.preset[si] = c.stripSynthName[si];
            setInstrument(i, producer::synthDimFor(c.stripSynthName[si], c.stripInstrument[si]));
        } else if (stripEngine == AiProducer::kKit) {
            sheet.engine[si] = AiProducer::kKit;
            sheet.kit[si].padMask = c.stripKitPads[si];
            slot(i).instrument = 0;
            sheet.sectionOf[si] = 0;
        } else {
            slot(i).instrument = c.stripInstrument[si];
            if (sheet.sectionOf[si] == -1)
                sheet.sectionOf[si] = sectionOfInstrument(c.stripInstrument[si]);
        }
        slot(i).userInstrument.clear();
    }

    // The instrument or family a strip must have; a kit, or a synth that cannot stay, goes.
    void applyInstrumentSetting(const CreateSettings::Slot& setting, int i)
    {
        const auto si = static_cast<std::size_t>(i);
        const bool mustInstrument = setting.instrument >= 0 && setting.instrument < library::kInstrumentCount;
        const bool mustFamily = setting.family >= 0 && setting.family < library::kFamilyCount;
        if (mustFamily || mustInstrument) {
            const bool wasKit = sheet.engine[si] == AiProducer::kKit;
            const bool synthStays = mustInstrument && setting.word.empty() && instrument(i) == setting.instrument;
            if (wasKit || (sheet.engine[si] == AiProducer::kSynth && !synthStays)) {
                resetEngine(i);
                if (wasKit && asRead[si] >= 0)
                    setInstrument(i, asRead[si]);
            }
        }
        slot(i).instrumentFixed = mustInstrument;
        if (mustInstrument && !(instrument(i) == setting.instrument && slot(i).userInstrument == setting.word)) {
            setInstrument(i, setting.instrument);
            slot(i).userInstrument = setting.word;
        } else if (mustFamily) {
            const library::Family& family = library::kFamilies[static_cast<std::size_t>(setting.family)];
            const int now = instrument(i);
            if (now < 0 || now < family.first || now > family.last)
                setInstrument(i, family.defaultInstrument);
        }
    }

    // One kit: the one a CREATE setting asks for, else the first; the other kits go back to
    // what their strips were read as, or empty. Returns the kit's strip, or -1.
    int keepOneKit(const AiProducer::Constraints* constraints)
    {
        int keeper = -1;
        if (constraints != nullptr)
            for (int i = 0; i < 8 && keeper < 0; ++i)
                if (sheet.engine[static_cast<std::size_t>(i)] == AiProducer::kKit
                    && constraints->slots[static_cast<std::size_t>(i)].kit)
                    keeper = i;
        for (int i = 0; i < 8 && keeper < 0; ++i)
            if (sheet.engine[static_cast<std::size_t>(i)] == AiProducer::kKit)
                keeper = i;
        for (int i = 0; i < 8; ++i) {
            const auto si = static_cast<std::size_t>(i);
            if (i == keeper || sheet.engine[si] != AiProducer::kKit)
                continue;
            resetEngine(i);
            if (asRead[si] >= 0)
                setInstrument(i, asRead[si]);
            else
                empty(i);
        }
        return keeper;
    }

    // The kit's pads that no sample has, or that another strip already plays (kick and snare
    // aside); a kit left with no pad empties its strip.
    void dropCoveredPads(int keeper, const AiProducer::Constraints* constraints)
    {
        if (keeper < 0 || sheet.notesOnly[static_cast<std::size_t>(keeper)])
            return;
        AiProducer::KitPlan& kit = sheet.kit[static_cast<std::size_t>(keeper)];
        for (int p = 0; p < 8; ++p) {
            bool off = padCounts != nullptr && (*padCounts)[static_cast<std::size_t>(p)] < 1;
            const int padInstrument = library::kKitPadTable[static_cast<std::size_t>(p)].instrument;
            if (!off && p != 3 && p != 4)
                for (int j = 0; j < 8 && !off; ++j) {
                    if (j == keeper)
                        continue;
                    const auto sj = static_cast<std::size_t>(j);
                    if (sheet.kept[sj])
                        off = constraints != nullptr && constraints->stripEngine[sj] == AiProducer::kSample
                            && constraints->stripInstrument[sj] == padInstrument;
                    else
                        off = sheet.engine[sj] == AiProducer::kSample && instrument(j) == padInstrument;
                }
            if (off) {
                kit.padMask = static_cast<std::uint8_t>(kit.padMask & ~(1u << p));
                kit.pads[static_cast<std::size_t>(p)].clear();
            }
        }
        if (kit.padMask == 0)
            empty(keeper);
    }

    // The master and second hero only on strips that play; a lone second hero is the master.
    void settleHeroes()
    {
        const auto hasInstrument = [this](int strip) { return strip >= 0 && strip <= 7 && instrument(strip) >= 0; };
        if (!hasInstrument(sheet.master))
            sheet.master = -1;
        if (!hasInstrument(sheet.hero2) || sheet.hero2 == sheet.master)
            sheet.hero2 = -1;
        if (sheet.hero2 >= 0 && sheet.master < 0) {
            sheet.master = sheet.hero2;
            sheet.hero2 = -1;
        }
    }

    // The strips as the band rules see them: kept ones closed, heroes and strips a CREATE
    // setting fixes closed to changes; an ARP hero becomes the MAIN MELODY.
    std::array<band::Strip, 8> bandStrips(const AiProducer::Constraints* constraints)
    {
        std::array<band::Strip, 8> strips;
        for (int i = 0; i < 8; ++i) {
            const auto si = static_cast<std::size_t>(i);
            band::Strip& b = strips[si];
            if (sheet.kept[si]) {
                b.open = false;
                if (constraints != nullptr && !constraints->stripSliced[si]) {
                    b.engine = static_cast<std::uint8_t>(constraints->stripEngine[si]);
                    b.instrument
                        = constraints->stripEngine[si] == AiProducer::kKit ? 0 : constraints->stripInstrument[si];
                }
                continue;
            }
            b.instrument = instrument(i);
            b.engine = static_cast<std::uint8_t>(sheet.engine[si]);
            b.role = sheet.role[si];
            b.preset = sheet.preset[si];
            const bool hero = i == sheet.master || i == sheet.hero2;
            if (hero && b.role == band::Role::arp) {
                b.role = band::Role::mainMelody;
                sheet.bandNotes.push_back(
                    "strip " + std::to_string(i) + ": the ARP is never the master, it is the MAIN MELODY");
            }
            bool mustBe = false;
            if (constraints != nullptr) {
                const CreateSettings::Slot& setting = constraints->slots[si];
                mustBe = setting.kit || !setting.preset.empty() || setting.family >= 0 || setting.instrument >= 0;
            }
            b.open = !hero && !mustBe && !sheet.notesOnly[si];
        }
        return strips;
    }

    // The band check: the band rules settle the strips, and the strips they changed take
    // their verdict.
    void checkBand(const AiProducer::Constraints* constraints, const band::Stock* stock)
    {
        const band::Verdict verdict = band::settle(bandStrips(constraints), sheet.briefOwnBand || stock == nullptr,
            stock != nullptr ? *stock : band::Stock {});
        if (stock != nullptr)
            sheet.bandNotes.insert(sheet.bandNotes.end(), verdict.notes.begin(), verdict.notes.end());
        for (int i = 0; i < 8; ++i) {
            const auto si = static_cast<std::size_t>(i);
            if (sheet.kept[si]) {
                sheet.role[si] = band::Role::none;
                continue;
            }
            const band::Strip& v = verdict.strips[si];
            if (verdict.changed[si]) {
                slot(i) = library::Slot {};
                slot(i).instrument = v.instrument;
                sheet.engine[si] = v.engine;
                sheet.preset[si] = v.preset;
                sheet.kit[si] = {};
                if (v.engine == AiProducer::kKit) {
                    sheet.kit[si].name = "BAND KIT";
                    for (int p = 0; p < 8; ++p)
                        if (padCounts == nullptr || (*padCounts)[static_cast<std::size_t>(p)] > 0)
                            sheet.kit[si].padMask = static_cast<std::uint8_t>(sheet.kit[si].padMask | (1u << p));
                }
                sheet.intent[si] = bandIntent(v.role);
                sheet.addedByBand[si] = true;
            }
            sheet.role[si] = v.role;
            sheet.sectionOf[si] = instrument(i) >= 0 && v.role != band::Role::none ? band::sectionOfRole(v.role) : -1;
        }
    }

    // The master's kind: none where the master cannot lead; a loop anchor only on sample notes
    // with a heard loop, a bass melody only on a bass; the other melodic strips play written
    // notes, and under a bass melody the other basses go.
    void settleMasterKind(const std::array<std::pair<int, int>, 18>* heardLoopCounts)
    {
        const int m = sheet.master;
        const auto mi = static_cast<std::size_t>(std::max(m, 0));
        if (m < 0 || sheet.anchor == library::Anchor::automatic || instrument(m) < 10 || sheet.kept[mi]
            || sheet.engine[mi] == AiProducer::kKit) {
            sheet.anchor = library::Anchor::automatic;
            return;
        }
        const int masterInstrument = instrument(m);
        const bool sampleNotes = sheet.engine[mi] == AiProducer::kSample && !sheet.notesOnly[mi];
        if (library::isLoopAnchor(sheet.anchor)) {
            const bool poly = sheet.anchor == library::Anchor::polyLoop;
            const bool heard = heardLoopCounts == nullptr
                || (poly ? (*heardLoopCounts)[static_cast<std::size_t>(masterInstrument)].first
                         : (*heardLoopCounts)[static_cast<std::size_t>(masterInstrument)].second)
                    >= 1;
            if (sampleNotes && heard) {
                slot(m).masterCrate = true;
                slot(m).heardPoly = poly;
            } else {
                sheet.anchor = poly ? library::Anchor::chordProgression : library::Anchor::mainMelody;
            }
        }
        if (sheet.anchor == library::Anchor::bassMelody && library::familyOf(masterInstrument) != 4)
            sheet.anchor = library::Anchor::mainMelody;
        if (!library::isLoopAnchor(sheet.anchor) && sampleNotes)
            slot(m).playsWrittenNotes = true;
        for (int i = 0; i < 8; ++i) {
            const auto si = static_cast<std::size_t>(i);
            const int other = instrument(i);
            if (i == m || sheet.kept[si] || sheet.notesOnly[si] || other < 10 || other > 17)
                continue;
            if (sheet.anchor == library::Anchor::bassMelody && (other == 10 || other == 11)
                && sheet.engine[si] != AiProducer::kKit) {
                slot(i) = library::Slot {};
                empty(i);
                sheet.role[si] = band::Role::none;
                sheet.intent[si] = {};
                if (sheet.hero2 == i)
                    sheet.hero2 = -1;
            } else if (sheet.engine[si] == AiProducer::kSample) {
                slot(i).playsWrittenNotes = true;
            }
        }
    }

    // The song the musician asked for, from the reply's "song" object, on the strips that play.
    void readSong(const juce::var& r, const AiProducer::Constraints& c)
    {
        std::array<bool, 8> plays {};
        for (int i = 0; i < 8; ++i)
            plays[static_cast<std::size_t>(i)] = instrument(i) >= 0;
        library::SongReply song;
        const juce::var& songValue = r["song"];
        if (isJsonObject(songValue)) {
            if (songValue["anchor"].isString())
                song.anchor = songValue["anchor"].toString().toStdString();
            if (const juce::Array<juce::var>* sections = songValue["sections"].getArray())
                for (const juce::var& s : *sections)
                    if (isJsonObject(s))
                        song.sections.push_back(songSection(s));
            if (const juce::Array<juce::var>* order = songValue["order"].getArray())
                for (const juce::var& o : *order)
                    if (o.isString())
                        song.order.push_back(o.toString().toStdString());
            if (const juce::Array<juce::var>* fillBand = songValue["fill_band"].getArray())
                for (const juce::var& b : *fillBand)
                    if (isJsonNumber(b) && std::abs(static_cast<double>(b)) < 1000000.0)
                        song.fillBand.push_back(static_cast<int>(std::trunc(static_cast<double>(b))));
        }
        sheet.song = library::makeSongSheet(song, c.songAsk, sheet.form, plays);
        for (library::SongSection& section : sheet.song.sections)
            section.progression.clear();
    }

    // One object of the song's "sections".
    static library::SongReply::Section songSection(const juce::var& s)
    {
        library::SongReply::Section section;
        if (const auto type = optString(s, "type"))
            section.type = type->toStdString();
        if (const auto name = optString(s, "name"))
            section.name = withoutControls(name->toLowerCase()).toStdString();
        section.bars = optInt(s, "bars", 0);
        section.energy = optInt(s, "energy", 0);
        if (const juce::Array<juce::var>* strips = s["plays"].getArray())
            for (const juce::var& p : *strips)
                if (isJsonNumber(p) && std::abs(static_cast<double>(p)) < 1000000.0)
                    section.plays.push_back(static_cast<int>(std::trunc(static_cast<double>(p))));
        const juce::var& intents = s["intents"];
        if (const juce::Array<juce::var>* list = intents.getArray()) {
            for (const juce::var& item : *list) {
                const int strip = optInt(item, "slot", -1);
                if (strip < 0 || strip > 7)
                    continue;
                const auto text = optString(item, "intent");
                section.intents[static_cast<std::size_t>(strip)]
                    = text ? withoutControls(*text).toStdString() : std::string();
            }
        } else if (isJsonObject(intents)) {
            for (const auto& member : intents.getDynamicObject()->getProperties()) {
                const juce::String name = member.name.toString().trim();
                if (name.isEmpty() || !name.containsOnly("0123456789") || name.length() > 1 || !member.value.isString())
                    continue;
                const int strip = name.getIntValue();
                if (strip <= 7)
                    section.intents[static_cast<std::size_t>(strip)]
                        = withoutControls(member.value.toString()).toStdString();
            }
        }
        section.fill = producer::optBool(s, "fill");
        return section;
    }
};

} // namespace

std::optional<AiProducer::Sheet> AiProducer::parseMasterReply(const juce::String& replyText,
    const library::Target& target, const Constraints* constraints, const library::UserVocab* vocab,
    const std::array<std::vector<std::string>, 18>* heldStyles, const std::vector<library::Folder>* folders,
    const std::array<int, 8>* padCounts, const std::array<std::pair<int, int>, 18>* heardLoopCounts,
    const juce::String* brief, const band::Stock* stock)
{
    // The text through the reader of outside JSON; the newer fields from the same value.
    juce::var r;
    if (!readReplyJson(replyText, r) || !isJsonObject(r))
        return std::nullopt;
    const reply::V3Fields v3 = reply::readV3(r);

    Reading read {{}, {}, target, padCounts, heldStyles};
    Sheet& sheet = read.sheet;
    library::Target& t = sheet.recipe.target;
    t = target;

    readHead(r, target, t);
    // The folder: the brief's is always dropped.
    t.folder.reset();
    if (const auto folder = optString(r, "folder"))
        t.folder = producer::folderFromReply(*folder, folders);
    read.readGenreSheet(r);
    // Readable at all, and the numbers.
    if (!t.bpm && !t.genre && sheet.genre_sheet.empty())
        return std::nullopt;
    read.readNumbers(r, v3, brief);

    // The strips.
    const juce::Array<juce::var>* slots = r["slots"].getArray();
    if (slots == nullptr)
        return std::nullopt;
    for (int e = 0; e < std::min(8, slots->size()); ++e)
        read.readStrip(slots->getReference(e), e, v3, vocab, folders);

    read.readMaster(r, v3);
    read.readOptions(r);
    read.readBriefBand(v3, brief);

    // The corrections, in their order.
    if (constraints != nullptr)
        read.applyCreateSettings(*constraints);
    read.dropCoveredPads(read.keepOneKit(constraints), constraints);
    read.settleHeroes();
    read.checkBand(constraints, stock);
    read.settleMasterKind(heardLoopCounts);
    // The genre sheet's form.
    if (!sheet.genre_sheet.empty())
        sheet.form = library::sheetForm(library::genreSheet(sheet.genre_sheet));
    if (constraints != nullptr && constraints->song)
        read.readSong(r, *constraints);

    // A sheet only when a strip is filled.
    for (int i = 0; i < 8; ++i)
        if (read.instrument(i) >= 0)
            return std::move(read.sheet);
    return std::nullopt;
}

} // namespace jorv::ui
