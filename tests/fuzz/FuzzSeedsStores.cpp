// Seeds of the stores' file readers, written with the stores' own writers: each input is a
// file name line and then the file (see namedFile in FuzzHome.h). Synth presets as the store
// saves them, kits of the user and of the producer, and whole-player favourites with a card.
#include "tests/fuzz/FuzzSeeds.h"

#include "jorv/synth/FactoryPresets.h"
#include "tests/support/SessionFixtures.h"
#include "ui/strips/FavoriteStore.h"
#include "ui/strips/KitStore.h"

#include <string>

namespace jorv::fuzz {

void writeStoreSeeds(const juce::File& folder)
{
    namespace synth = jorv::synth;
    synth::SynthPatch bass = synth::parsePatch(synth::factoryPreset("REESE")->text);
    bass.setName("DEEP BASS");
    seed(folder, "synth_preset_file", "deep-bass.txt", "deep bass\n" + synth::formatPatch(bass));
    seed(folder, "synth_preset_file", "init.txt", "#1 & -_\n" + synth::formatPatch(synth::SynthPatch {}));
    seed(folder, "synth_preset_file", "factory-name.txt", "pad\n" + synth::formatPatch(bass));

    SessionData::Player::Kit kit;
    kit.paths = {"/samples/kick 1.wav", "/samples/snare.wav", "", "/samples/h\xc3\xa9t.wav", "", "", "", "/c.wav"};
    kit.volumes = {1.0f, 1.25f, 0.0f, 0.5f, 1.0f, 1.5f, 0.7f, 1.0f};
    kit.drives = {0.0f, 0.25f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.001f};
    kit.keySource = 1;
    kit.ducks = {false, true, true, false, false, false, false, false};
    kit.name = "DUSTY";
    seed(folder, "kit_file", "user.txt", "dusty\n" + ui::kitfile::format(kit));
    kit.name = "HOUSE 1";
    kit.keySource = 2;
    seed(folder, "kit_file", "producer.txt", "@house 1\n" + ui::kitfile::format(kit));
    seed(folder, "kit_file", "one-pad.txt", "ONE\njorvkit 1\npad 5 0.700\n");

    for (int mode = 0; mode < 5; ++mode) {
        ui::wholeplayer::Preset preset;
        preset.name = "FAVOURITE " + std::to_string(mode);
        preset.player = jorv::test::richPlayer(mode, mode + 3);
        preset.card.name = "Lead";
        preset.card.crate = {{"/s/a.wav", -2, true}, {"/s/b.wav", 0, false}};
        preset.card.pick = 1;
        preset.card.padCrates[1] = {{"/k/snare.wav", 0, false}};
        preset.card.padPick[1] = 1;
        preset.card.synthChosen = mode == 3;
        preset.card.modeBeforeSynth = mode;
        preset.card.modeBeforeKit = 4 - mode;
        preset.card.handLoaded = mode % 2 == 0;
        seedText(folder, "favorite_file", ("favourite-" + std::to_string(mode) + ".txt").c_str(),
            "favourite " + juce::String(mode) + "\n" + ui::FavoriteStore::toJson(preset));
    }
}

} // namespace jorv::fuzz
