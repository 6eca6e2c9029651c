// The landed sheet the fuzz targets of the producer's replies read against.
#pragma once

#include "services/ai/AiProducer.h"

namespace jorv::fuzz {

using jorv::ui::AiProducer;

// A band with a strip for every reader: a kit, a bass, chords and a lead over a progression
// in A minor (the lead the master), a top loop and an ARP.
inline AiProducer::Sheet fuzzSheet()
{
    AiProducer::Sheet sheet;
    sheet.recipe.target.root = "A";
    sheet.recipe.target.scale = "minor";
    sheet.progression = {{0, "m", 4, -1}, {8, "M", 4, -1}, {3, "M", 4, -1}, {10, "M", 4, -1}};
    const auto strip = [&sheet](int i, int instrument, int section, jorv::ui::band::Role role, int engine) {
        const auto si = static_cast<std::size_t>(i);
        sheet.recipe.slots[si].instrument = instrument;
        sheet.sectionOf[si] = section;
        sheet.role[si] = role;
        sheet.engine[si] = engine;
    };
    using jorv::ui::band::Role;
    strip(0, 0, 0, Role::drumKit, AiProducer::kKit);
    sheet.kit[0].padMask = 0x5b;
    strip(1, 11, 1, Role::bass, AiProducer::kSample);
    strip(2, 13, 2, Role::chords, AiProducer::kSample);
    strip(3, 14, 3, Role::mainMelody, AiProducer::kSample);
    strip(4, 8, 0, Role::topLoop, AiProducer::kSample);
    strip(5, 12, 3, Role::arp, AiProducer::kSample);
    strip(6, 12, 2, Role::none, AiProducer::kSynth);
    strip(7, 5, 0, Role::drumKit, AiProducer::kSample);
    sheet.master = 3;
    sheet.anchor = jorv::library::Anchor::mainMelody;
    return sheet;
}

} // namespace jorv::fuzz
