// Writes the project the soak run plays, with the program's own writers: generated sounds
// (the framework's WAV writer) and a ".jorv" project (SessionFile::save) in which every kind
// of player the program plays has something to play.
//
//   jorv_soak_project FOLDER
//   jorv_soak_project --idle FOLDER
//
// FOLDER gets "sounds/" and "soak.jorv". The players: two loops (one played by resampling,
// one stretched to the tempo), a one-shot and a slice player with patterns, two synths (one
// polyphonic, one with an arpeggio line of notes) and an eight-pad kit with a pattern; each
// has an effect rack, sends and EQ. The scene grid's first row is a song of four scenes that
// bring players in and out and change their levels; it repeats for as long as it plays. A
// second row holds two more scenes.
//
// With --idle, FOLDER gets "sounds/" and "idle.jorv" (scripts/idle.sh): eight players and no
// racks or scenes, a typical small session: kick, snare and hat one-shots with patterns, four
// loops and a polyphonic pad synth.
//
// Exit 0 when everything was written, 1 otherwise.
#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionData.h"
#include "jorv/state/fx/Rack.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "services/project/SessionFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr double kBpm = 124.0;
constexpr double kPi = 3.14159265358979323846;

double beats(double count)
{
    return count * 60.0 / kBpm;
}

// A stereo 24-bit WAV of `seconds`, each frame from `voice(t)` (seconds), the right side a
// little quieter so that the two differ.
bool writeSound(const juce::File& file, double seconds, const std::function<float(double)>& voice)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), kRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    const int frames = static_cast<int>(std::lround(seconds * kRate));
    juce::AudioBuffer<float> buffer(2, frames);
    for (int i = 0; i < frames; ++i) {
        const float v = voice(static_cast<double>(i) / kRate);
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, 0.9f * v);
    }
    return writer->writeFromAudioSampleBuffer(buffer, 0, frames);
}

// A decaying tone from t = 0: a drum-like hit when `drop` bends it down.
float hit(double t, double hz, double decay, double drop = 0.0)
{
    if (t < 0.0)
        return 0.0f;
    const double bent = hz * (1.0 + drop * std::exp(-t * 40.0));
    return static_cast<float>(std::sin(2.0 * kPi * bent * t) * std::exp(-t * decay));
}

// Noise with a fixed seed, for hats and snares.
float noise(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<double>(state >> 8) / 8388608.0 - 1.0);
}

bool writeSounds(const juce::File& sounds)
{
    if (!sounds.createDirectory())
        return false;
    const double beat = beats(1.0);
    std::uint32_t seed = 12345u;
    bool ok = true;
    // Two bars of a beat: kicks on every beat, a hat on every off-beat.
    ok = ok && writeSound(sounds.getChildFile("beat-loop.wav"), 8 * beat, [&](double t) {
        const double inBeat = std::fmod(t, beat);
        const double off = inBeat - beat / 2.0;
        return 0.7f * hit(inBeat, 55.0, 9.0, 2.0) + (off >= 0.0 ? 0.2f * noise(seed) * std::exp(-off * 60.0f) : 0.0f);
    });
    // Four bars of a chord that changes every bar.
    ok = ok && writeSound(sounds.getChildFile("chord-loop.wav"), 16 * beat, [&](double t) {
        static constexpr double roots[] = {220.0, 174.61, 196.0, 164.81};
        const double root = roots[static_cast<int>(t / (4 * beat)) % 4];
        return static_cast<float>(0.15
            * (std::sin(2 * kPi * root * t) + std::sin(2 * kPi * root * 1.26 * t)
                + std::sin(2 * kPi * root * 1.5 * t)));
    });
    ok = ok && writeSound(sounds.getChildFile("stab.wav"), 0.6, [](double t) {
        return 0.5f * hit(t, 440.0, 6.0) + 0.3f * hit(t, 660.0, 8.0);
    });
    // One bar of eight different hits, one per eighth: the slice player's material.
    ok = ok && writeSound(sounds.getChildFile("break.wav"), 4 * beat, [&](double t) {
        const double eighth = beat / 2.0;
        const int n = static_cast<int>(t / eighth);
        const double in = t - n * eighth;
        return n % 2 == 0 ? 0.7f * hit(in, 50.0 + 20.0 * n, 10.0, 1.5) : 0.4f * noise(seed) * std::exp(-in * 25.0f);
    });
    // One bar of a bass line in eighths.
    ok = ok && writeSound(sounds.getChildFile("bass-loop.wav"), 4 * beat, [&](double t) {
        static constexpr double notes[] = {55.0, 55.0, 82.41, 55.0, 73.42, 55.0, 98.0, 82.41};
        const double eighth = beat / 2.0;
        const int n = static_cast<int>(t / eighth) % 8;
        return 0.6f * hit(t - n * eighth, notes[n], 5.0);
    });
    static constexpr const char* kPads[] = {"kick", "snare", "hat", "open-hat", "clap", "tom", "rim", "crash"};
    for (int pad = 0; pad < 8; ++pad)
        ok = ok && writeSound(sounds.getChildFile(juce::String("pad-") + kPads[pad] + ".wav"), 0.4, [&](double t) {
            const float tone = hit(t, 45.0 + 35.0 * pad, 12.0 + 3.0 * pad, pad == 0 ? 2.0 : 0.5);
            return pad % 2 == 0 ? 0.8f * tone
                                : 0.5f * tone + 0.3f * noise(seed) * std::exp(-static_cast<float>(t) * 30.0f);
        });
    return ok;
}

// A rack of the given kinds, each at its default parameters.
void rack(jorv::SessionData::Player& p, std::initializer_list<jorv::fx::Effect> kinds)
{
    int slot = 0;
    for (const jorv::fx::Effect kind : kinds) {
        auto& s = p.fx[static_cast<std::size_t>(slot++)];
        s.kind = static_cast<std::int32_t>(kind);
        s.on = true;
        const auto params = jorv::fx::paramsFor(kind);
        for (std::size_t k = 0; k < params.size() && k < s.params.size(); ++k)
            s.params[k] = params[k].def;
    }
}

std::vector<jorv::Note> pattern(std::initializer_list<int> semis, double step, double length)
{
    std::vector<jorv::Note> notes;
    double at = 0.0;
    for (const int semi : semis) {
        notes.push_back({at, length, semi, 0.8f});
        at += step;
    }
    return notes;
}

jorv::SessionData session(const juce::File& sounds)
{
    using jorv::fx::Effect;
    using Player = jorv::SessionData::Player;
    const auto path = [&](const char* name) { return sounds.getChildFile(name).getFullPathName().toStdString(); };
    const auto presets = jorv::synth::factoryPresets();

    jorv::SessionData s;
    s.bpm = kBpm;
    s.players.resize(jorv::SessionData::kPlayerSlots);

    Player& beat = s.players[0];
    beat.samplePath = path("beat-loop.wav");
    beat.playMode = 0;
    rack(beat, {Effect::comp, Effect::eq8});
    beat.eqLowGainDb = 2.0f;

    Player& chords = s.players[1];
    chords.samplePath = path("chord-loop.wav");
    chords.playMode = 0;
    chords.pitchMode = false; // stretched to the tempo
    chords.sampleBpm = 120.0f;
    chords.bpmManual = true;
    rack(chords, {Effect::flanger, Effect::phaser, Effect::doubler});
    chords.reverbSend = 0.3f;

    Player& stab = s.players[2];
    stab.samplePath = path("stab.wav");
    stab.playMode = 1;
    stab.notes = pattern({0, 3, 7, 10, 7, 3, 0, -2}, 0.5, 0.25);
    stab.seqLengthBarsX100 = 100;
    rack(stab, {Effect::crusher, Effect::comp});
    stab.delaySend = 0.3f;

    Player& slices = s.players[3];
    slices.samplePath = path("break.wav");
    slices.playMode = 2;
    slices.sliceType = 1; // on the beat grid
    slices.sliceGridDiv32 = 4; // eighths
    slices.notes = pattern({0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 4, 4, 2, 6, 1, 7}, 0.25, 0.25);
    slices.seqLengthBarsX100 = 100;
    rack(slices, {Effect::eq8, Effect::doubler});

    Player& lead = s.players[4];
    lead.playMode = 3;
    lead.synth = jorv::synth::parsePatch(presets[0].text);
    lead.notes = pattern({0, 7, 12, 7, 3, 10, 5, 12}, 0.5, 0.4);
    lead.seqLengthBarsX100 = 100;
    rack(lead, {Effect::phaser, Effect::comp, Effect::tune});
    lead.reverbSend = 0.2f;

    Player& pads = s.players[5];
    pads.playMode = 3;
    pads.poly = true;
    pads.synth = jorv::synth::parsePatch(presets[presets.size() / 2].text);
    pads.synth.poly = true;
    pads.notes = {{0.0, 3.5, -12, 0.6f}, {0.0, 3.5, -5, 0.6f}, {0.0, 3.5, 0, 0.6f}, {4.0, 3.5, -9, 0.6f},
        {4.0, 3.5, -2, 0.6f}, {4.0, 3.5, 3, 0.6f}};
    pads.seqLengthBarsX100 = 200;
    rack(pads, {Effect::flanger, Effect::eq8});

    Player& kit = s.players[6];
    kit.playMode = 4;
    kit.kit.name = "Soak kit";
    static constexpr const char* kPads[] = {"kick", "snare", "hat", "open-hat", "clap", "tom", "rim", "crash"};
    for (int pad = 0; pad < 8; ++pad)
        kit.kit.paths[static_cast<std::size_t>(pad)] = path((std::string("pad-") + kPads[pad] + ".wav").c_str());
    kit.notes = pattern({0, 2, 1, 2, 0, 2, 1, 3, 0, 2, 1, 2, 5, 6, 4, 7}, 0.25, 0.2);
    kit.seqLengthBarsX100 = 100;
    rack(kit, {Effect::comp, Effect::crusher});
    kit.isSidechainSource = true;
    kit.kit.keyed = true;
    kit.kit.keySource = 1;
    beat.sidechainAmount = 0.3f;
    return s;
}

// The idle run's session: kick, snare and hat one-shots with patterns, four loops (two of
// them stretched to the tempo) and a polyphonic pad synth.
jorv::SessionData idleSession(const juce::File& sounds)
{
    using Player = jorv::SessionData::Player;
    const auto path = [&](const char* name) { return sounds.getChildFile(name).getFullPathName().toStdString(); };
    const auto presets = jorv::synth::factoryPresets();

    jorv::SessionData s;
    s.bpm = kBpm;
    s.players.resize(jorv::SessionData::kPlayerSlots);
    const auto drum = [&](int slot, const char* sound, std::initializer_list<double> at) {
        Player& p = s.players[static_cast<std::size_t>(slot)];
        p.samplePath = path(sound);
        p.playMode = 1;
        for (const double beat : at)
            p.notes.push_back({beat, 0.2, 0, 0.8f});
        p.seqLengthBarsX100 = 100;
    };
    drum(0, "pad-kick.wav", {0.0, 1.0, 2.0, 3.0});
    drum(1, "pad-snare.wav", {1.0, 3.0});
    drum(2, "pad-hat.wav", {0.5, 1.5, 2.5, 3.5});
    const auto loop = [&](int slot, const char* sound, bool stretched) {
        Player& p = s.players[static_cast<std::size_t>(slot)];
        p.samplePath = path(sound);
        p.playMode = 0;
        if (stretched) {
            p.pitchMode = false;
            p.sampleBpm = 120.0f;
            p.bpmManual = true;
        }
    };
    loop(3, "beat-loop.wav", false);
    loop(4, "chord-loop.wav", true);
    loop(5, "break.wav", false);
    loop(6, "bass-loop.wav", true);

    Player& pad = s.players[7];
    pad.playMode = 3;
    pad.poly = true;
    const jorv::synth::FactoryPreset* padSound = jorv::synth::factoryPreset("PAD");
    pad.synth = jorv::synth::parsePatch(padSound != nullptr ? padSound->text : presets.front().text);
    pad.synth.poly = true;
    pad.notes = {{0.0, 3.5, -12, 0.6f}, {0.0, 3.5, -5, 0.6f}, {0.0, 3.5, 0, 0.6f}, {4.0, 3.5, -9, 0.6f},
        {4.0, 3.5, -2, 0.6f}, {4.0, 3.5, 3, 0.6f}};
    pad.seqLengthBarsX100 = 200;
    return s;
}

// A scene of the session in which `players` take part, their levels scaled by `level`.
jorv::SceneCell scene(
    const jorv::SessionData& base, std::initializer_list<int> players, float level, int number, const char* name)
{
    jorv::SceneCell cell;
    cell.occupied = true;
    cell.name = name;
    cell.number = number;
    cell.session = base;
    for (const int p : players) {
        cell.running[static_cast<std::size_t>(p)] = true;
        cell.session.players[static_cast<std::size_t>(p)].volume *= level;
    }
    return cell;
}

} // namespace

int main(int argc, char** argv)
{
    const bool idle = argc == 3 && std::strcmp(argv[1], "--idle") == 0;
    if (argc != 2 && !idle) {
        std::fprintf(stderr, "usage: jorv_soak_project [--idle] FOLDER\n");
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[argc - 1]);
    const juce::File sounds = folder.getChildFile("sounds");
    if (!folder.createDirectory() || !writeSounds(sounds)) {
        std::fprintf(
            stderr, "jorv_soak_project: could not write the sounds in %s\n", sounds.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::String error;
    if (idle) {
        const juce::File project = folder.getChildFile("idle.jorv");
        if (!jorv::ui::SessionFile::save(project, idleSession(sounds), error, false, nullptr, nullptr)) {
            std::fprintf(stderr, "jorv_soak_project: %s\n", error.toRawUTF8());
            return 1;
        }
        std::printf("%s\n", project.getFullPathName().toRawUTF8());
        return 0;
    }

    const jorv::SessionData s = session(sounds);
    jorv::SceneGrid grid;
    grid.rows = {"SONG", "MORE", "", "", ""};
    grid.cols = {"INTRO", "VERSE", "CHORUS", "BREAK", ""};
    grid.enforceBounds();
    *grid.cellAt(0, 0) = scene(s, {0, 1, 5}, 0.8f, 1, "INTRO");
    *grid.cellAt(0, 1) = scene(s, {0, 2, 3, 4, 6}, 1.0f, 2, "VERSE");
    *grid.cellAt(0, 2) = scene(s, {0, 1, 2, 3, 4, 5, 6}, 0.9f, 3, "CHORUS");
    *grid.cellAt(0, 3) = scene(s, {1, 3, 5, 6}, 0.7f, 4, "BREAK");
    *grid.cellAt(1, 0) = scene(s, {1, 4}, 1.0f, 5, "");
    *grid.cellAt(1, 1) = scene(s, {2, 6}, 1.0f, 6, "");
    grid.songs[0].steps = {{0, 2, -1, false}, {1, 4, -1, false}, {2, 4, -1, false}, {3, 2, -1, false}};
    grid.nextNumber = 7;

    const juce::File project = folder.getChildFile("soak.jorv");
    if (!jorv::ui::SessionFile::save(project, s, error, false, &grid, nullptr)) {
        std::fprintf(stderr, "jorv_soak_project: %s\n", error.toRawUTF8());
        return 1;
    }
    std::printf("%s\n", project.getFullPathName().toRawUTF8());
    return 0;
}
