// Seeds of the text readers, written by the program's own writers: the library's files, the
// hearing and song analysis texts, synth patches (the factory presets), song plans, the
// grids and chord tokens the AI writers answer in, the genre sheets the program carries and
// the song forms written from them.
#include "tests/fuzz/FuzzSeeds.h"

#include "jorv/state/engine/SongPlan.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/DegreeGrid.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/PitchedGrid.h"
#include "jorv/library/GenreSheet.h"
#include "jorv/library/RecentRing.h"
#include "jorv/library/Sheets.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/UserVocab.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "jorv/track/TrackAnalysis.h"
#include "jorv/track/tests/TrackRecords.h"
#include "ui/tracks/TrackCache.h"

#include <map>
#include <string>
#include <vector>

namespace jorv::fuzz {

namespace {

namespace lib = jorv::library;

// Builds three rows that stress the CSV writer in different ways: a loop whose tags draw on six
// sources (file name, folder, AI, user, audio, duration), a one-shot with a user instrument, and a
// row with nothing but a path, which leaves its tags unset.
lib::TagStore seedStore()
{
    std::vector<lib::SampleTags> rows(3);
    rows[0].path = "/home/me/Samples/Pack/Keys 124 Am.wav";
    rows[0].kind.set(lib::Kind::Loop, 0.95f, lib::Source::Filename);
    rows[0].bpm.set(124, 0.9f, lib::Source::Filename);
    rows[0].root.set("A", 0.8f, lib::Source::Filename);
    rows[0].scale.set("minor", 0.8f, lib::Source::Filename);
    rows[0].instrument.set(12, 0.95f, lib::Source::Folder);
    rows[0].genre.set("house", 0.9f, lib::Source::Ai);
    rows[0].style.set("dark warm", 0.85f, lib::Source::Ai);
    // Quotes, a comma and a line break all carry meaning in CSV, so this one field makes the seed
    // hold the writer's escaped form. The reader then starts from a record that spans two lines.
    rows[0].notes.set("a \"quoted\", note\nover two lines", 1.0f, lib::Source::User);
    rows[0].bright.set(0.25f, 0.7f, lib::Source::Audio);
    // 7.742 seconds is 16 beats at the row's 124 bpm: 16 * 60 / 124 = 7.742. Keep it in step with
    // the bpm if either changes.
    rows[0].seconds.set(7.742f, 1.0f, lib::Source::Duration);
    rows[0].play_as.set(lib::PlayAs::Sample, 1.0f, lib::Source::User);
    rows[0].asked = 2;
    rows[0].heard = 1;
    // The comma sits in the path itself, so the row's identifying field needs escaping too, not
    // just free text.
    rows[1].path = "/Volumes/Packs/Drums/Kick, hard.wav";
    rows[1].kind.set(lib::Kind::OneShot, 0.9f, lib::Source::Duration);
    // Instrument 0 is a value that has been set, unlike the third row, where the instrument is
    // left unset.
    rows[1].instrument.set(0, 0.95f, lib::Source::Filename);
    rows[1].user_instrument.set("bigkick", 1.0f, lib::Source::User);
    rows[1].voicing.set(lib::Voicing::Mono, 0.6f, lib::Source::Audio);
    // The bytes c3 bc are one UTF-8 letter; the hex escape ends there because the following 'l' is
    // not a hex digit.
    rows[2].path = "/home/me/Samples/m\xc3\xbcller/Pad.flac";
    lib::TagStore store;
    // The rows are moved into the store, so the vector must not be read after this.
    store.merge(std::move(rows));
    return store;
}

// Covers an instrument with aliases, one without, and a concept that fills in genre, style and a
// tempo range.
lib::UserVocab seedVocab()
{
    lib::UserVocab vocab;
    vocab.add(lib::UserInstrument {"rhodes", 12, {"fender", "suitcase"}});
    // The same word as the user instrument of the second row in seedStore, so in the joined
    // library seed the tag refers to a word the vocabulary defines. Rename both together.
    vocab.add(lib::UserInstrument {"bigkick", 0, {}});
    lib::Concept word;
    word.name = "latenight";
    word.band = 1;
    word.aliases = {"afterhours"};
    word.genre = "deep-house";
    word.style = {"dark", "warm"};
    word.bpmLo = 110;
    word.bpmHi = 124;
    vocab.add(word);
    return vocab;
}

// One major chord that starts at 0 and covers the whole length of 4. The bass grid below is parsed
// against it.
harmony::ChordTrack seedTrack()
{
    harmony::ChordTrack t;
    t.length = 4;
    t.spans = {{0, 4, 0, "M", -1}};
    t.key = {0, 0, 1.0f, 1};
    return t;
}

} // namespace

void writeTextSeeds(const juce::File& folder)
{
    // The library's files, and the four of them as the library_files target takes them.
    const lib::TagStore store = seedStore();
    const lib::UserVocab vocab = seedVocab();
    lib::RecentRing ring;
    // Both recorded paths are rows of the store, and the folders below contain them, so the joined
    // files agree with each other. The store's third row lies outside both folders.
    ring.record("/home/me/Samples/Pack/Keys 124 Am.wav");
    ring.record("/Volumes/Packs/Drums/Kick, hard.wav");
    const std::string folders = "/home/me/Samples/Pack\n/Volumes/Packs\n";
    seed(folder, "tags_csv", "tags.csv", store.toCsv());
    seed(folder, "tags_csv", "empty.csv", lib::TagStore {}.toCsv());
    seed(folder, "vocabulary", "vocabulary.txt", vocab.toText());
    std::string all = store.toCsv();
    // Joins the four files with three NUL bytes: tags, vocabulary, recent ring, folders. The
    // separator has to be a char added to a std::string; the literal "\0" would count as an empty
    // C string and add nothing.
    for (const std::string& part : {vocab.toText(), ring.toText(), folders})
        all += '\0' + part;
    seed(folder, "library_files", "library", all);
    // Without a NUL the input ends after the first file, which gives the target a start where the
    // other three are absent.
    seed(folder, "library_files", "tags-only", store.toCsv());

    // A hearing of heard audio and one of a played part.
    harmony::Hearing heard;
    heard.tonal = true;
    heard.voicing = 2;
    heard.poly = 0.42f;
    heard.length = 7.742;
    heard.notes = {{0.0, 1.5, 57, 0.8f}, {0.5, 1.0, 60, 0.6f}, {1.5, 0.25, 64, 0.4f}};
    seed(folder, "hearing", "heard.txt", harmony::encode(heard));
    // The copy keeps the tonal flag, poly value and notes of the heard one, so the two seeds
    // differ in just the three fields set below.
    harmony::Hearing played = heard;
    played.beats = true;
    played.voicing = 1;
    // The same stretch as the 7.742 above, counted in beats at 124 bpm.
    played.length = 16;
    seed(folder, "hearing", "played.txt", harmony::encode(played));
    seed(folder, "hearing", "empty.txt", harmony::encode(harmony::Hearing {}));

    // A song analysis with a key, bars, parts and cues.
    const std::string song = track::encodeTrack(track::test::sampleRecord());
    seed(folder, "track_analysis", "song.json", song);
    // The same text serves two targets: the analysis reader, and the general JSON reader beneath
    // it.
    seed(folder, "harmony_json", "song.json", song);

    // The track cache's user grid and index.
    ui::tracks::UserGrid grid;
    grid.playAs = 1;
    grid.bpm = 124.5;
    grid.firstDownbeatSec = 0.25;
    // Slots 0, 1, 3, 6 and 7 are set. Slot 1 holds a plain 0, a cue at the very start, beside
    // slots marked with kUnsetCue. The loops in the next line sit on slots 0, 3 and 7, all of them
    // set cues.
    grid.cues = {3, 0, ui::tracks::kUnsetCue, 16, ui::tracks::kUnsetCue, ui::tracks::kUnsetCue, 40, 64};
    grid.cueLoops = {4, 0, 0, 8, 0, 0, 0, 32};
    grid.cueBeat = 8;
    grid.cueLoopBars = 2;
    seed(folder, "track_cache", "grid.json", ui::tracks::encodeUser(grid));
    // Written by hand because it has a shape encodeUser is not given here: four cues instead of
    // eight, with a null, a negative and a fractional entry, and no loops or tempo.
    seed(folder, "track_cache", "old-grid.json", R"({"kind":"jorv-track-user","v":1,"cues":[3,null,-4,2.7],"cueBeat":4})");
    std::map<std::string, ui::tracks::IndexEntry> index;
    // The map key repeats the path in the entry, and the size passed to keyText is the entry's own
    // size. The third number is too large for 32 bits, so it checks that the reader parses it wide
    // enough.
    index["/home/me/Music/a song.mp3"] = {"/home/me/Music/a song.mp3", 4812733, 1700000000123, 245.25,
        ui::tracks::keyText(0x0123456789abcdefull, 4812733)};
    // A tab inside the path collides with the separator of a tab-separated file. The negative
    // number, zero duration and empty key text are the entry's other edge values.
    index["/home/me/Music/tab\there.wav"] = {"/home/me/Music/tab\there.wav", 10, -3, 0.0, ""};
    seed(folder, "track_cache", "index.tsv", ui::tracks::indexText(index));

    // Synth patches: a few factory presets and the default patch.
    int presets = 0;
    // Takes the presets at positions 0, 8, 16 and so on. The counter has already moved on when the
    // name is built, so the files are called preset-1, preset-9, preset-17.
    for (const synth::FactoryPreset& p : synth::factoryPresets()) {
        if (presets++ % 8 != 0)
            continue;
        // Parsing and formatting again puts the preset into the writer's own form. The temporary
        // string behind c_str() lives until the call returns.
        seed(folder, "synth_patch", ("preset-" + std::to_string(presets) + ".txt").c_str(),
            synth::formatPatch(synth::parsePatch(p.text)));
    }
    seed(folder, "synth_patch", "init.txt", synth::formatPatch(synth::SynthPatch {}));

    // Song plans.
    SongPlan plan;
    plan.steps = {{0, 8, 0, false}, {3, 16, 1, false}, {3, 8, 3, true}, {1, 128, -1, true}, {2, 1, -1, false}};
    seed(folder, "song_plan", "plan.txt", formatSongPlan(plan));

    // The AI writers' grids: a degree grid (its first byte picks one bar of C major, the
    // melody role and stacks), pitched grids, drum lanes, a kit's lanes, chord tokens.
    {
        harmony::DegreePart part;
        part.length = 4;
        // The notes go through six degree kinds, and two of them start together at 2, which makes
        // a stack.
        part.notes = {{0, 1, 0.8f, harmony::DegreeKind::degree, 1, 0, 0, true},
            {1, 0.5, 1.0f, harmony::DegreeKind::degree, 5, 1, 0, true},
            {1.5, 0.25, 0.5f, harmony::DegreeKind::bass, 1, -1, 0, true},
            {2, 1, 0.8f, harmony::DegreeKind::chordTone, 3, 0, 0, true},
            {2, 1, 0.8f, harmony::DegreeKind::fixed, 7, 0, 0, true},
            {3, 0.25, 0.8f, harmony::DegreeKind::approachBelow, 1, 0, 0, true},
            {3.5, 0.5, 0.8f, harmony::DegreeKind::colour, 1, 0, 0, true}};
        seed(folder, "degree_grid", "melody.txt", std::string(1, '\x18') + harmony::formatDegreeGrid(part));
        // The hand-written grid is parsed as a bass line over the chord from seedTrack, then
        // formatted, so the seed holds the writer's spelling.
        seed(folder, "degree_grid", "bass-progression.txt",
            std::string(1, '\x01')
                + harmony::formatDegreeGrid(
                    harmony::parseDegreeGrid("@1 - @B . @5' - @> .", seedTrack(), harmony::Role::bass, false)));
    }
    // Start, length, pitch and velocity. The two notes at beat 1 form a chord, and the last ends
    // at 2.5 + 0.5 = 3, inside a four-beat bar.
    const std::vector<Note> notes {{0, 1, 57, 0.8f}, {1, 0.25, 60, 1.0f}, {1, 0.25, 64, 1.0f}, {2.5, 0.5, 52, 0.5f}};
    seed(folder, "pitched_grid", "pitched.txt", lib::formatPitchedGrid(notes, 1, 9));
    seed(folder, "pitched_grid", "drums.txt", lib::formatDrumLane(notes, 2));
    // Here the third number is a pad, not a pitch. The notes are out of time order on purpose of
    // variety, and the last ends at 3.75 + 0.25 = 4, exactly on the bar line.
    const std::vector<Note> kit {{0, 0.25, 0, 1.0f}, {1, 0.25, 1, 0.8f}, {0.5, 0.25, 2, 0.4f}, {3.75, 0.25, 5, 0.8f}};
    seed(folder, "pitched_grid", "kit.txt", lib::formatKitLanes(kit, 1));
    // Two bars of eight cells as literal text, mixing a slash chord, a negative root and tokens
    // with the marks ! and ~.
    seed(folder, "pitched_grid", "chords.txt", "0:m7 - - - 5:M7/9 - - - | -3:7 . 0:sus4! . 7~ - . .");
    // The second step corresponds to the token 5:M7/9 above. The others add a negative root and an
    // empty quality.
    const std::vector<lib::ChordStep> chords {{0, "m7", 4, -1}, {5, "M7", 4, 9}, {-3, "7", 2, -1}, {7, "", 2, 11}};
    int n = 0;
    for (const lib::ChordStep& step : chords)
        seed(folder, "chord_token", ("chord-" + std::to_string(n++) + ".txt").c_str(), lib::chordToken(step));

    // More of the producer's session sheets and the writers' replies, in the shapes the prompts
    // ask for (the chat services write these).
    seed(folder, "producer_replies", "song-sheet.json",
        R"({"tempo": 122, "root": "A", "scale": "minor", "genre": "house", "genre_sheet": "house", "swing": 54,
 "energy": 4, "progression_id": "minor-axis", "richness": 1, "progression": ["0:m", "8:M7", "3", "10:sus4/7"],
 "master": {"slot": 2, "anchor": "chord progression"}, "hero2": 3,
 "options": [{"anchor": "mono loop", "slot": 3, "pick": "L1", "why": "the lead could lead"}],
 "band": {"brief_asks": "a rhodes", "roles": ["DRUM KIT", "BASS", "CHORDS"]},
 "song": {"anchor": "chorus", "order": ["intro", "verse", "chorus", "verse", "chorus"], "fill_band": [0, 1],
  "sections": [{"type": "intro", "bars": 8, "energy": 2, "plays": [0, 2], "intents": {"2": "sparse"}},
   {"type": "chorus", "name": "drop", "bars": 16, "energy": 5, "progression": ["0:m", "5:m"], "fill": true}]},
 "slots": [{"slot": 0, "instrument": "kick", "role": "DRUM KIT", "engine": "kit", "kit": {"name": "Dusty kit",
   "pads": {"kick": ["punchy"], "snare": "crisp", "hihat": ["tight"]}}},
  {"slot": 1, "instrument": "bass", "role": "BASS", "engine": "synth", "preset": "Sub Bass", "pick": "P2"},
  {"slot": 2, "instrument": "chords", "role": "CHORDS", "intent": "the bed", "style": ["warm", "dark"]},
  {"slot": 3, "instrument": "leads", "role": "MAIN MELODY"}, {"slot": 4, "instrument": "top_loops", "role": "TOP LOOP"},
  {"slot": 5, "instrument": "rhodes", "role": "ARP"}, null, null], "folder": "Pack"})");
    // A minimal sheet: one slot without a slot number, and no root, scale or song.
    seed(folder, "producer_replies", "loop-sheet.json",
        R"({"bpm": 90, "genre": "hip-hop", "slots": [{"instrument": "drum_loops"}]})");
    // Three slot shapes in one reply: named lanes of 16 cells, a mode with a style and no pattern,
    // and a two-bar grid of 16 cells per bar split by |.
    seed(folder, "producer_replies", "writer-drums.json",
        R"({"slots": [{"slot": 0, "lanes": {"kick": "x...x...x...x...", "snare": "....x.......x..."}},
 {"slot": 4, "mode": "groove", "style": "tight, lo-fi"}, {"slot": 5, "bars": 2, "grid": "x.x.x.x.x.x.x.x.|xxxxxxxxxxxxxxxx"}]})");
    // The first bar has 16 cells and the second 8, so the bars of one grid differ in resolution.
    seed(folder, "producer_replies", "writer-bass.json",
        R"({"slots": [{"slot": 1, "bars": 2, "grid": "@1 . . . @5 . . . @1 . . . @5 . . . | @B - - - @> . @< ."}]})");
    seed(folder, "producer_replies", "writer-chords.json",
        R"({"slots": [{"slot": 2, "grid": "0:m7 - - - - - - - 5:M7/9 - - - - - - -", "strum": true}]})");
    // The second note leaves out len and vel, which puts a note with missing fields among the
    // seeds.
    seed(folder, "producer_replies", "writer-melody.json",
        R"({"slots": [{"slot": 3, "notes": [{"beat": 0, "len": 1, "semi": 7, "vel": 0.9}, {"beat": 2.5, "semi": 12}]}]})");

    // The genre sheets the program carries, their forms as the writer writes them, and the
    // song sheet target's input: its choices, then a form.
    for (const std::string& name : lib::genreSheetNames()) {
        const std::string_view sheet = lib::genreSheet(name);
        seed(folder, "genre_sheet", (name + ".md").c_str(), sheet);
        // A sheet without form sections still seeds genre_sheet above, but is skipped for the two
        // form targets.
        const lib::FormBlock form = lib::sheetForm(sheet);
        if (form.sections.empty())
            continue;
        // song_form gets the block inside its fence, as it stands in a reply; song_sheet below
        // gets the bare block.
        const std::string fenced = "```form\n" + lib::formatFormBlock(form) + "\n```\n";
        seed(folder, "song_form", (name + ".txt").c_str(), fenced);
        // The explicit count must equal the number of bytes in the literal: a larger one would
        // read past its end, a smaller one would shift where the form begins.
        seed(folder, "song_sheet", (name + ".txt").c_str(),
            std::string("\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01", 20)
                + lib::formatFormBlock(form));
    }
}

} // namespace jorv::fuzz
