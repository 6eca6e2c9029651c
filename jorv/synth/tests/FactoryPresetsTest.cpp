/*
 * Holds the factory presets to literal expectations, so a change to a preset's text, place or
 * category fails here. Entries come from factoryPresets() by index or from factoryPreset() by
 * name. Where the sound matters, parsePatch() turns the entry's text into a SynthPatch, whose
 * parameters and macro routes are then read. Table order is part of the contract: INIT sits at
 * index 0, and a lookup by instrument returns the earliest entry of a category, such as ACID 303
 * for BASS. The tests share no state and can run in any order.
 */
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace jorv::synth;

TEST(FactoryPresets, TableOrderNamesAndCategories)
{
    // Rows are matched to the table by index, so a new preset needs its row at the same position.
    const struct {
        const char* name;
        const char* category;
        bool poly;
    } rows[] = {
        {"INIT", "", false},
        {"ACID 303", "BASS", false},
        {"808", "808", false},
        {"REESE", "BASS", false},
        {"SUPERSAW", "LEADS", true},
        {"TRANCE PLUCK", "KEYS", true},
        {"HOUSE BASS", "BASS", false},
        {"TECHNO RUMBLE", "BASS", false},
        {"PAD", "AMBIENT", true},
        {"POLY STAB", "CHORDS", true},
        {"WOBBLE", "BASS", false},
        {"RISER", "FX", false},
        {"SQUARE LEAD", "LEADS", false},
    };
    const auto table = factoryPresets();
    // This has to be an ASSERT: the loop runs to the table's size and indexes rows with it, so a
    // longer table would read past the end of rows.
    ASSERT_EQ(table.size(), std::size(rows));
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(table[i].name, rows[i].name);
        EXPECT_EQ(table[i].category, rows[i].category);
        bool found = false;
        const SynthPatch p = parsePatch(table[i].text, &found);
        EXPECT_TRUE(found);
        // The name and category exist twice, in the table entry and inside the preset's text, and
        // the two copies must agree.
        EXPECT_EQ(p.nameView(), rows[i].name);
        EXPECT_EQ(p.categoryView(), rows[i].category);
        EXPECT_EQ(p.poly, rows[i].poly);
    }
}

TEST(FactoryPresets, EveryTextSurvivesItsRoundTrips)
{
    for (const FactoryPreset& entry : factoryPresets()) {
        SCOPED_TRACE(std::string(entry.name));
        const std::string_view text = entry.text;
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.find("\n\n"), std::string_view::npos) << "no blank lines";
        EXPECT_EQ(text.find('\r'), std::string_view::npos);
        const SynthPatch first = parsePatch(text);
        // The formatted text is not compared with the factory text, because the formatter writes
        // numbers its own way: a route end given as 120 comes out as 1.2e+02. The stable form
        // therefore starts at the formatter's first output.
        const std::string formatted = formatPatch(first);
        bool found = false;
        const SynthPatch second = parsePatch(formatted, &found);
        EXPECT_TRUE(found);
        // Equal patches show that no value was lost in the text, for instance 300 written as 3e+02
        // and read back. Equal texts show that formatting again changes nothing.
        EXPECT_EQ(second, first);
        EXPECT_EQ(formatPatch(second), formatted) << "format, parse, format is text-identical";
        // Every macro is named and routed.
        for (const Macro& m : first.map.macros) {
            EXPECT_FALSE(m.nameView().empty());
            EXPECT_FALSE(m.routes[0].empty());
        }
    }
}

TEST(FactoryPresets, Acid303IsTheWorkedExample)
{
    // Compared byte for byte, so line order and number spelling count too. The text has no
    // flt.cutoff or amp.dec line; macros 1 and 4 drive those two parameters through their routes.
    const std::string expected = "jorv-synth 1\n"
                                 "name ACID 303\n"
                                 "category BASS\n"
                                 "poly 0\n"
                                 "v.level 0.5\n"
                                 "o1.shape 0\n"
                                 "o1.oct -2\n"
                                 "o1.level 0.9\n"
                                 "flt.slope 1\n"
                                 "flt.key 0.3\n"
                                 "amp.att 0.5\n"
                                 "amp.sus 0.3\n"
                                 "amp.rel 15\n"
                                 "v.vel 0.2\n"
                                 "macro1 0.45\n"
                                 "macro2 0.6\n"
                                 "macro3 0.55\n"
                                 "macro4 0.5\n"
                                 "macro5 0.7\n"
                                 "macro6 0.3\n"
                                 "macro7 0.5\n"
                                 "macro8 0\n"
                                 "macro 1 CUTOFF\n"
                                 "route 1 flt.cutoff 120 2500 exp\n"
                                 "macro 2 RESO\n"
                                 "route 2 flt.reso 0.3 0.95 lin\n"
                                 "macro 3 SWEEP\n"
                                 "route 3 flt.env 0.1 0.9 lin\n"
                                 "macro 4 DECAY\n"
                                 "route 4 amp.dec 60 900 exp\n"
                                 "macro 5 ACCENT\n"
                                 "route 5 v.accent 0 1 lin\n"
                                 "macro 6 DRIVE\n"
                                 "route 6 flt.drive 0 0.8 lin\n"
                                 "macro 7 SLIDE\n"
                                 "route 7 v.slide 20 200 exp\n"
                                 "macro 8 SHAPE\n"
                                 "route 8 o1.shape 0 1 lin\n";
    const FactoryPreset* acid = factoryPreset("ACID 303");
    ASSERT_NE(acid, nullptr);
    EXPECT_EQ(acid->text, expected);

    // Formatting writes out parameters the factory text omits: 2e+04 for flt.cutoff and 3e+02 for
    // amp.dec are their defaults, 20000 and 300.
    const std::string written = formatPatch(parsePatch(acid->text));
    // The newline put on both sides of a line makes the search match it whole, so "macro1 0.45"
    // would not be found inside "macro1 0.455".
    for (const char* line : {"flt.cutoff 2e+04", "amp.dec 3e+02", "macro1 0.45", "o1.oct -2",
             "route 1 flt.cutoff 1.2e+02 2.5e+03 exp", "route 8 o1.shape 0 1 lin"})
        EXPECT_NE(written.find(std::string("\n") + line + "\n"), std::string::npos) << line;
}

TEST(FactoryPresets, InitIsTheDefaultSoundWithTheStandardMacros)
{
    const FactoryPreset& init = factoryPresets()[0];
    EXPECT_NE(init.text.find("\ncategory\n"), std::string_view::npos) << "the bare word";
    // "macro8 " is the start of a line holding the knob's value, while "macro 8 " with the inner
    // space names the macro. Without the value line, the parsed knob must still be 0, as checked
    // below.
    EXPECT_EQ(init.text.find("macro8 "), std::string_view::npos);
    const SynthPatch p = parsePatch(init.text);
    const SynthPatch def;
    // Only parameters below kFirstMacro must equal the defaults. The macro knobs may differ, since
    // their positions are chosen to reproduce defaults through the routes.
    for (const ParamSpec& s : kParams)
        if (s.id < kFirstMacro)
            EXPECT_EQ(p.params[static_cast<std::size_t>(s.id)], def.params[static_cast<std::size_t>(s.id)]) << s.key;
    EXPECT_EQ(p.params[Macro8], 0.0f);
    // The macro values put each routed parameter at or next to its default.
    for (int k = 0; k < kMacroCount; ++k) {
        // Only the first route of a macro is held to this; further routes are not checked here.
        const MacroRoute& r = p.map.macros[static_cast<std::size_t>(k)].routes[0];
        const auto t = static_cast<P>(r.target);
        const float v = evaluateRoute(t, r.from, r.to, r.exp, p.params[static_cast<std::size_t>(kFirstMacro + k)]);
        // The tolerance is 2 percent of the default plus 0.01. A default of 20000 may be off by
        // about 400, and the fixed part leaves a default of 0 some room for rounding.
        EXPECT_NEAR(v, spec(t).def, 0.02f * std::abs(spec(t).def) + 0.01f) << spec(t).key;
    }
}

TEST(FactoryPresets, SpotValues)
{
    const SynthPatch reese = parsePatch(factoryPreset("REESE")->text);
    EXPECT_EQ(reese.params[O2Fine], 14.0f);
    EXPECT_EQ(reese.params[L2Div], 1.0f);
    // Indices count from 0 while the text counts from 1, so this is the second route of macro 2.
    EXPECT_EQ(reese.map.macros[1].routes[1].target, O2Detune);
    EXPECT_EQ(reese.map.macros[5].routes[1].target, O2Spread);

    const SynthPatch eight = parsePatch(factoryPreset("808")->text);
    EXPECT_EQ(eight.map.macros[2].nameView(), "DIVE LEN");
    EXPECT_EQ(eight.params[O1Reset], 1.0f);

    // The riser's length route asks for more than the pitch envelope's range allows.
    const SynthPatch riser = parsePatch(factoryPreset("RISER")->text);
    EXPECT_EQ(riser.map.macros[0].routes[0].target, PeDec);
    // Parsing keeps the route's end as written. Limiting to the target's range happens later, when
    // evaluateRoute() computes a value.
    EXPECT_EQ(riser.map.macros[0].routes[0].to, 5000.0f);
    EXPECT_EQ(riser.map.macros[0].routes[1].target, AmpAtt);
    EXPECT_EQ(riser.map.macros[1].routes[0].from, -48.0f);

    const SynthPatch pad = parsePatch(factoryPreset("PAD")->text);
    EXPECT_EQ(pad.params[O1Shape], 4.0f);
    EXPECT_EQ(pad.params[O1Bank], 2.0f);
    EXPECT_EQ(pad.params[FxCrate], 0.3f);

    const SynthPatch lead = parsePatch(factoryPreset("SQUARE LEAD")->text);
    EXPECT_EQ(lead.params[L1Rate], 5.5f);
    EXPECT_EQ(lead.map.macros[6].routes[0].target, O2Fine);
    EXPECT_EQ(lead.map.macros[6].routes[0].to, 30.0f);
}

TEST(FactoryPresets, Lookups)
{
    // Names match by exact case, and a hit is the address of the table's own element, not of a
    // copy.
    EXPECT_EQ(factoryPreset("acid 303"), nullptr);
    EXPECT_EQ(factoryPreset("ACID 303"), &factoryPresets()[1]);
    EXPECT_EQ(factoryPreset(""), nullptr);

    // The category is the part before the first slash, in upper case and cut to 8 bytes:
    // "percussion/shakers" gives "PERCUSSI", and "/bass" gives an empty one. The part after the
    // slash plays no role, so "Bass/Reese" finds ACID 303 and not REESE. An empty category finds
    // nothing, although INIT has an empty category itself.
    const struct {
        const char* instrument;
        const char* category;
        const char* preset; // null: none
    } cases[] = {
        {"bass/sub", "BASS", "ACID 303"},
        {"bass", "BASS", "ACID 303"},
        {"leads", "LEADS", "SUPERSAW"},
        {"percussion/shakers", "PERCUSSI", nullptr},
        {"/bass", "", nullptr},
        {"", "", nullptr},
        {"keys/piano", "KEYS", "TRANCE PLUCK"},
        {"chords", "CHORDS", "POLY STAB"},
        {"808", "808", "808"},
        {"vocals", "VOCALS", nullptr},
        {"ambient", "AMBIENT", "PAD"},
        {"fx", "FX", "RISER"},
        {"Bass/Reese", "BASS", "ACID 303"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(categoryForInstrument(c.instrument), c.category) << c.instrument;
        const FactoryPreset* entry = factoryPresetForInstrument(c.instrument);
        if (c.preset) {
            ASSERT_NE(entry, nullptr) << c.instrument;
            EXPECT_EQ(entry->name, c.preset) << c.instrument;
        } else {
            EXPECT_EQ(entry, nullptr) << c.instrument;
        }
    }
}

TEST(FactoryPresets, Digest)
{
    // INIT is left out, the other twelve keep their table order, categories are in lower case, and
    // no newline follows the last entry.
    EXPECT_EQ(presetDigest(),
        "synth presets (a SYNTH strip plays one, named exactly):\n"
        "  ACID 303 (bass)\n"
        "  808 (808)\n"
        "  REESE (bass)\n"
        "  SUPERSAW (leads)\n"
        "  TRANCE PLUCK (keys)\n"
        "  HOUSE BASS (bass)\n"
        "  TECHNO RUMBLE (bass)\n"
        "  PAD (ambient)\n"
        "  POLY STAB (chords)\n"
        "  WOBBLE (bass)\n"
        "  RISER (fx)\n"
        "  SQUARE LEAD (leads)");
}
