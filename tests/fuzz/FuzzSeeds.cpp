// Writes the fuzzers' starting inputs with the program's own writers: saved projects, whole-
// player favourites, "general.json", "inputs.json", "midi-routing.json", an update feed of
// the form the update check reads, and the analysis cache's documents; and the inputs that
// broke the framework's parsers. The other targets' seeds are written by FuzzSeedsText.cpp
// and FuzzSeedsFiles.cpp.
//   jorv_fuzz_seeds <folder>   writes <folder>/<target>/<name> for each target
#include "tests/fuzz/FuzzSeeds.h"
#include "app/GeneralPrefs.h"
#include "app/InputMatrix.h"
#include "app/MidiMatrix.h"
#include "app/MidiMap.h"
#include "app/SettingsIo.h"
#include "jorv/groove/FxDocument.h"
#include "jorv/groove/GrooveDocument.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/MapDocument.h"
#include "services/ai/ArpText.h"
#include "services/project/SessionFile.h"
#include "services/project/tests/ProjectFixtures.h"
#include "services/scenes/DragPayloads.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace jorv::fuzz {

// Builds each starting input in memory, from the program's own writers or as literal text, and
// puts it down as one file per target and name. seed does the writing; fuzzSeed passes JUCE text
// on, and fuzzDocument gives one document to two targets. main fills its sample values before it
// turns them into text, files the same text under several targets where their readers overlap, and
// last hands the folder to three further writers. A file that seed can't write ends the program
// with status 1, so a partial set isn't reported as success.
void seed(const juce::File& folder, const char* target, const char* name, std::string_view bytes)
{
    const juce::File dir = folder.getChildFile(target);
    // Makes missing parent folders as well. The result isn't looked at here: a folder that
    // couldn't be made shows up below as a stream that didn't open.
    dir.createDirectory();
    // Empty inputs are written too (replaceWithData would delete the file instead).
    juce::FileOutputStream out(dir.getChildFile(name));
    // A JUCE file stream opens an existing file at its end, so without the move to 0 a second run
    // would append to the first run's seeds. The order matters because truncate cuts at the
    // current position: an old file of 10 bytes given 4 new ones ends up with 4.
    if (!out.openedOk() || !out.setPosition(0) || !out.truncate().wasOk() || !out.write(bytes.data(), bytes.size())) {
        std::fprintf(stderr, "could not write %s/%s\n", target, name);
        std::exit(1);
    }
}

} // namespace jorv::fuzz

namespace {

// A plain literal passed here becomes a juce::String through the constructor meant for ASCII. Text
// with other characters has to be decoded by the caller first, as is done for the bounce folder
// and the MIDI map below.
void fuzzSeed(const juce::File& folder, const char* target, const char* name, const juce::String& text)
{
    jorv::fuzz::seedText(folder, target, name, text);
}

juce::String fuzzFeed()
{
    // The XML declaration follows the opening bracket directly, since XML allows it only at the
    // very start of a document. The two items differ in form: the first has an element for its
    // dotted version and the plain number 300 on its enclosure, the second only an enclosure
    // carrying 0.2.0. Inside CDATA, &amp; is left undecoded by an XML parser.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:up="http://example.org/xml-namespaces/update">
  <channel>
    <title>Jorv Studio</title>
    <item>
      <title>Version 0.3.0</title>
      <link>https://example.org/releases/0.3.0</link>
      <up:shortVersionString>0.3.0</up:shortVersionString>
      <description><![CDATA[<p>Fixes &amp; more</p>]]></description>
      <enclosure url="https://example.org/jorv-0.3.0.tar.gz" up:version="300" length="123" type="application/gzip"/>
    </item>
    <item>
      <title>Version 0.2.0</title>
      <enclosure url="https://example.org/jorv-0.2.0.tar.gz" up:version="0.2.0"/>
    </item>
  </channel>
</rss>
)";
}

// The analysis cache's documents seed their readers and the JSON reader under them.
void fuzzDocument(const juce::File& folder, const char* name, const juce::String& text)
{
    for (const char* target : {"sample_documents", "harmony_json"})
        fuzzSeed(folder, target, name, text);
}

} // namespace

// Returns 2 for a wrong call. A repeated run replaces files of the same name but removes none, so
// a seed that was renamed or dropped here stays in an old folder until that is cleared.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: jorv_fuzz_seeds <folder>\n");
        return 2;
    }
    using namespace jorv::ui;
    // A relative argument is taken from the working directory; getChildFile returns an absolute
    // one as it is.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);

    // Projects small enough for the fuzzer to work on (it takes at most 64 kB): the rich
    // session's master, options and first players; a scene grid on its own; players of each
    // kind as favourites.
    SessionFile::Extras extras;
    extras.emplace_back(3, jorv::test::richPlayer(0, 2));
    jorv::SessionData session = jorv::test::project::richSession();
    session.players.resize(2);
    const jorv::SceneGrid grid = jorv::test::project::richGrid();
    // The three texts cover the optional parts separately: extras without a grid, a grid over a
    // default session, and neither. extras and grid go in by address, so both must be complete by
    // now.
    const juce::String project = SessionFile::toJson(session, nullptr, &extras);
    const juce::String scenes = SessionFile::toJson(jorv::SessionData {}, &grid, nullptr);
    const juce::String bare = SessionFile::toJson(jorv::SessionData {}, nullptr, nullptr);

    GeneralPrefs prefs;
    prefs.gridIndex = 4;
    // The bytes c3 bc are one UTF-8 letter. A hex escape takes in every hex digit after it, so the
    // name works in one literal only because an l, not a digit or a to f, follows.
    prefs.bounceFolder = juce::String(juce::CharPointer_UTF8("/home/m\xc3\xbcller/Music"));
    prefs.shareArtist = "The \"Quoted\" Band";
    prefs.hearNotesOnGrid = false;
    const juce::String general = prefs.toText();

    InputMatrix::Persisted persisted;
    persisted.defaultFirst = 2;
    // Rows 0, 1 and 30 are changed and the others keep their defaults, so the row table must hold
    // at least 31 entries.
    persisted.rows[0].follows = false;
    persisted.rows[0].first = 4;
    persisted.rows[0].stereo = true;
    persisted.rows[0].gainDb = -6.5f;
    persisted.rows[1].live = true;
    persisted.rows[30].channel = true;
    persisted.deviceName = "Dummy Audio";
    persisted.deviceInputs = 8;
    const juce::String inputs = settings::formatJson(InputMatrix::toJson(persisted));

    MidiMatrix midi;
    midi.setWantedDevices({"Keys", "Pads"});
    midi.defaultDevice = "Keys";
    midi.setLink(0, "", 1);
    midi.setLink(5, "Pads", 10);
    const juce::String routing = settings::formatJson(midi.toJson());

    for (const char* target : {"json_read", "session_file"}) {
        fuzzSeed(folder, target, "project.jorv", project);
        fuzzSeed(folder, target, "scenes.jorv", scenes);
        fuzzSeed(folder, target, "bare.jorv", bare);
        // One favourite for each mode from 0 to 4, the range the favourite target accepts for a
        // card's remembered modes. The second argument moves along with the mode, from 1 to 5.
        for (int mode = 0; mode < 5; ++mode)
            fuzzSeed(folder, target, ("favourite-" + std::to_string(mode) + ".jorvplayer").c_str(),
                SessionFile::favouriteToJson(jorv::test::richPlayer(mode, mode + 1)));
    }
    jorv::ui::MidiMap bindings;
    bindings.takeover = jorv::ui::MidiMap::Takeover::Jump;
    bindings.padRows = 2;
    bindings.bind({"Pads", 10, jorv::ui::MidiMap::CtrlType::Note, 36}, "g.pad.0.0");
    bindings.bind({"", 0, jorv::ui::MidiMap::CtrlType::Cc, 7}, "m.volume");
    // back() is the last entry of the list, so these three edits must stay between the bind of
    // m.volume and the next one. 0.2f has no exact binary form (about 0.200000003 as a double), so
    // its written digits depend on rounding, unlike the gain of -6.5 above.
    bindings.bindings.back().min = 0.2f;
    bindings.bindings.back().invert = true;
    bindings.bindings.back().encoding = jorv::ui::MidiMap::Encoding::TwosComp;
    bindings.bind({"", 3, jorv::ui::MidiMap::CtrlType::Bend, 0}, "sel.vol");
    fuzzSeed(folder, "midi_map", "midi-map.json", juce::String::fromUTF8(bindings.toText().c_str()));
    // Valid JSON with awkward values: a negative count, numbers given as strings, a bare 7 among
    // the objects, an empty target and an entry with few fields. 1e300 is a finite double, yet far
    // beyond any 64-bit integer.
    fuzzSeed(folder, "midi_map", "odd-values.json",
        R"({"takeover": "JUMP", "padRows": 12, "padCols": -3, "bindings": [{"target": "a", "channel": "20", "number": 1e300,
        "min": -0.5, "max": "2", "type": "Note", "step": 0}, 7, {"target": ""}, {"target": "b", "type": "pressure"}]})");
    // json_read already holds the project files from the loop above; names must stay distinct
    // within a target, or the later file replaces the earlier.
    for (const char* target : {"json_read", "settings"}) {
        fuzzSeed(folder, target, "general.json", general);
        fuzzSeed(folder, target, "inputs.json", inputs);
        fuzzSeed(folder, target, "midi-routing.json", routing);
    }
    fuzzSeed(folder, "update_feed", "feed.xml", fuzzFeed());
    // Prose comes before the fence, and the answer is keyed by number. The doubled backslashes
    // leave the escapes for the JSON reader, which must join the surrogate pair: 0x10000 + 0x3D *
    // 0x400 + 0x200 = 0x1F600.
    fuzzSeed(folder, "tag_reply", "keyed.txt",
        "Here it "
        "is:\n```json\n{\"1\":{\"k\":\"loop\",\"b\":124.5,\"key\":\"F#m\",\"in\":\"Keys/Piano\",\"g\":\"house\","
        "\"s\":[\"dark\",\"warm punchy\"],\"t\":\"caf\\u00e9 \\ud83d\\ude00\"},\"2\":{\"in\":\"fender\"}}\n```");
    // The same kind of answer as a list; the second item has no n, and a second, empty list
    // follows.
    fuzzSeed(folder, "tag_reply", "items.txt", "{\"items\":[{\"n\":3,\"g\":\"techno\"},{\"sc\":\"minor\"}],\"i\":[]}");
    // Slot 2.5 is a number but not a whole one; a plain conversion to int would make it 2.
    fuzzSeed(folder, "song_replies", "arranger.json",
        R"({"sections": [{"type": "verse", "slots": [{"slot": 1, "bars": 2, "mode": "sequenced", "grid": "@1 . . . @5 . . .",
        "variant": "@1 . . . @1 . . ."}, {"slot": 0, "lanes": {"kick": "x...x...x...x..."}, "variant_lanes": {"snare":
        "....x......."}}]}, {"name": "Drop", "slots": [{"slot": 2.5, "grid": "0:m - - - 8:M - - -", "strum": true}]}]})");
    // Slot -0.5 is negative, yet conversion to int cuts it to 0, so a range check gives different
    // answers before and after converting. The last lanes value is one string instead of an
    // object; in a raw literal its \n stays two characters, which JSON reads as a line end.
    fuzzSeed(folder, "song_replies", "fills.json",
        R"({"fills": [{"name": "snare roll", "slots": [{"slot": 0, "lanes": {"snare": "....x...xxxxXXXX"}},
        {"slot": 1, "grid": "@1 . . . @5 . . . @1 . @3 . @5 . . ."}, {"slot": 3, "grid": "0 . 3 . 7 . 10 ."}]},
        {"name": "the cut", "slots": [{"slot": -0.5, "lanes": "kick: x...............\nclap: ....x..."}]}]})");
    fuzzSeed(folder, "song_replies", "transitions.json",
        R"({"transitions": [{"section": "verse", "name": "lift", "slots": [{"slot": 1, "grid": "0 . . . 7 . . ."}]},
        {"section": "Chorus", "name": "Fill", "slots": [{"slot": 0, "lanes": {"kick": "x.x.x.x."}}]}]})");

    // The producer's replies: an executive producer's sheet with the newer fields, a song and
    // a kit; writers' replies in degrees, pitched grids, drum lanes, kit lanes and notes.
    fuzzSeed(folder, "producer_replies", "sheet.json",
        R"({"tempo": 122, "root": "A", "scale": "minor", "genre": "house", "genre_sheet": "house", "swing": 56,
"energy": 4, "progression_id": "minor-axis", "richness": 1, "progression": [{"chord": "Am", "beats": 4}, "F"],
"progression_from_brief": "Am F", "band": {"brief_asks": "its own band"},
"master": {"slot": 3, "anchor": "main melody", "pick": "L1"}, "hero2": 2,
"options": [{"anchor": "poly loop", "slot": 2, "pick": "L2", "why": "warmer"}],
"slots": [{"slot": 0, "engine": "kit", "role": "DRUM KIT", "kit": {"name": "dusty", "pads": ["warm", null, "null"]}},
{"slot": 1, "instrument": "bass", "role": "BASS", "style": "dark, warm", "pick": "P1", "intent": "low"},
{"slot": 2, "instrument": "keys_piano", "engine": "synth", "preset": "poly stab", "role": "CHORDS"},
{"slot": 3, "instrument": "leads", "role": "Main-Melody"}, {"slot": 4, "instrument": "top_loops", "pick": "T1"}],
"song": {"anchor": "drop", "sections": [{"type": "intro", "bars": 8, "energy": 2, "plays": [0, 4], "fill": true},
{"type": "drop", "bars": 16, "energy": 5, "plays": [0, 1, 2, 3], "intents": {"3": "the hook"}}],
"order": ["intro", "drop"], "fill_band": [0]}})");
    // The slots are out of order (7 before 5) and 6 is absent. Slot 3 claims four bars but its
    // grid has two groups around the bar sign, and slot 4 has no grid at all.
    fuzzSeed(folder, "producer_replies", "writers.json",
        R"({"slots": [{"slot": 0, "bars": 2, "lanes": {"kick": "x...x...x...x...", "snare": "....x.......x..."}},
{"slot": 1, "grid": "@1 . . . @5 . . . @1 . . . @5 . . ."}, {"slot": 2, "grid": "@ - - - - - - - @ - - - - - - -", "strum": true},
{"slot": 3, "bars": 4, "grid": "0 . 7 . 0 . 7 . 0 . 7 . 0 . 7 . | 0 . . . . . . . . . . . . . . ."},
{"slot": 4, "mode": "groove", "style": ["tight"]}, {"slot": 7, "grid": "x.x.x.x.x.x.x.x."},
{"slot": 5, "notes": [{"beat": 0, "len": 1, "semi": 7, "vel": 0.9}]}]})");
    {
        jorv::harmony::arp::Shape shape;
        // The count is held apart from the steps, so the two must be changed together: three
        // steps, count 3.
        shape.stepCount = 3;
        shape.steps = {0, 2, 4};
        shape.octaves = 2;
        shape.colour = 0.1f;
        shape.bars = 2;
        shape.seed = 7;
        fuzzSeed(folder, "arp_text", "line.txt", juce::String(jorv::ui::arptext::toText(shape)));
        fuzzSeed(folder, "arp_text", "defaults.txt", juce::String(jorv::ui::arptext::toText({})));
    }
    // The three drag payloads as another program would hand them over: JSON text.
    const auto payload = [](const juce::var& v) { return juce::JSON::toString(v, true); };
    fuzzSeed(folder, "drag_payload", "scene.json", payload(scenedrag::sceneDragDescription(2, 3)));
    fuzzSeed(folder, "drag_payload", "player.json", payload(scenedrag::playerDragDescription(5, juce::Colours::red)));
    // The samples lie inside the ranges the drag target checks: player 5 of 0-23, and 124.5 of
    // 40-300 BPM.
    fuzzSeed(folder, "drag_payload", "bpm.json", payload(scenedrag::bpmDragDescription(124.5)));

    // A sample map with a key, a meter, bars and notes; a reason for no map; a groove; a shape.
    {
        jorv::harmony::SampleMap map;
        map.id = "k1";
        map.name = "Keys 124 Am.wav";
        map.seconds = 7.742;
        // Filled by position, so it depends on the field order of the tempo type. The numbers
        // agree with the length above: 16 beats at 124 BPM last 16 * 60 / 124 = 7.742 seconds.
        map.tempo = {124.0, "filename", 4.0, 4, 16, true, true, std::nullopt};
        jorv::harmony::KeyAnswer key;
        key.set = {"D0", -1, "C major / A minor", 0.9};
        key.mode = {"minor", -1, "A minor", 0.8};
        key.modeWord = "minor";
        key.tonic = 9;
        key.named = true;
        key.says = "A minor";
        key.notesGiveIt = 0.7;
        map.key = key;
        map.meter = jorv::harmony::Meter {"3/4", 3, 4};
        jorv::harmony::MapBar bar;
        bar.chord = "Am";
        bar.root = 9;
        bar.q = "m";
        // The resize must come before beats[0] is touched; the other three beats keep their
        // defaults.
        bar.beats.resize(4);
        bar.beats[0].root = 9;
        bar.beats[0].chord = "Am";
        bar.beats[0].rootP = 0.9;
        // A, C and E as MIDI notes. 57 % 12 = 9, the same pitch class as the root and the key's
        // tonic, counted from C as 0.
        bar.beats[0].notes = {57, 60, 64};
        // Both entries are copies, so the bar has to be finished before this line.
        map.bars = {bar, bar};
        map.notes = {{0.0, 1.9, 57, 0.8, 0}, {1.9, 0.5, 60, 0.4, 0}};
        fuzzDocument(folder, "map.json", juce::String(jorv::harmony::encodeMap(map)));
        fuzzDocument(folder, "none.json", juce::String(jorv::harmony::noMapText("heard no pitch")));
        jorv::groove::Groove groove = jorv::groove::grooveFromSwing(62);
        // Set after grooveFromSwing, whose result fills the whole groove and would overwrite them.
        groove.bpm = 124;
        groove.bars = 4;
        fuzzDocument(folder, "groove.json", juce::String(jorv::groove::encodeGroove(groove)));
        jorv::fx::FxShape shape;
        shape.shape = jorv::fx::Kind::rise;
        shape.seconds = 4;
        // The peak stays within the shape's length, 3 of 4 seconds.
        shape.peakSeconds = 3;
        fuzzDocument(folder, "fxshape.json", juce::String(jorv::fx::encodeFx(shape)));
    }

    // Inputs that hung, over-read or misread in the framework's parsers: every run starts by
    // reading them under the sanitizers.
    const char* const jsonCases[] = {"[-", "{\"a\":-", "[9223372036854775808]", "[1e3000000000]",
        "[18446744073709551617]", "{\"gridIndex\": -1e3000000000}"};
    // Two cases end straight after a minus sign. 9223372036854775808 is 2^63, one above the
    // largest signed 64-bit value; 18446744073709551617 is 2^64 + 1, which wraps to 1 in 64 bits.
    // The exponent 3000000000 doesn't fit a 32-bit int itself. Files are numbered by position, so
    // adding a case at the end keeps the existing names.
    for (const char* target : {"json_read", "session_file", "settings", "sample_documents", "harmony_json", "midi_map"})
        for (int i = 0; i < static_cast<int>(std::size(jsonCases)); ++i)
            fuzzSeed(folder, target, ("regression-" + std::to_string(i) + ".json").c_str(), jsonCases[i]);
    // Joined in the source, the last three characters of the tag could be read as the trigraph for
    // a closing brace. Trigraphs are replaced before neighbouring literals are joined, so the
    // split keeps the bytes.
    fuzzSeed(folder, "update_feed", "regression-0.xml",
        "<a><?"
        "?>b"); // split: no trigraph
    // A hexadecimal character reference that ends with the text, with no digit and no semicolon.
    fuzzSeed(folder, "update_feed", "regression-1.xml", "<a>&#X");

    jorv::fuzz::writeTextSeeds(folder);
    jorv::fuzz::writeFileSeeds(folder);
    jorv::fuzz::writeStoreSeeds(folder);
    return 0;
}
