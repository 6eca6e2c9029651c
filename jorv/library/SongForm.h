// The song form of a genre sheet: which sections a genre uses and how many bars each lasts,
// the order they are played in, the genre's own names for them and how one hands over to the
// next; with the words of the six section types, read leniently, and their default energies.
//
// Text form, the lines of a "form" fence (the writer produces exactly such lines):
//   sections: intro 8, verse 16, build-up 4, chorus 16, bridge 8
//   order: intro, verse, build-up, chorus, verse, build-up, chorus, bridge, chorus
//   names: build-up=pre-hook, chorus=hook
//   transitions: intro→verse fill, verse→build-up fill, build-up→chorus crash
#pragma once

#include "jorv/library/SectionType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::library {

enum class TransitionKind : std::int32_t { fill = 0, cut = 1, crash = 2 };

struct FormSection {
    SectionType type = SectionType::intro;
    std::int32_t bars = 8; // at least 1 in a block read from text
    std::string name; // the genre's own name, lower case; empty for none

    friend bool operator==(const FormSection&, const FormSection&) = default;
};

struct FormTransition {
    SectionType from = SectionType::intro;
    SectionType to = SectionType::intro;
    TransitionKind kind = TransitionKind::fill;

    friend bool operator==(const FormTransition&, const FormTransition&) = default;
};

// A whole form; the empty block stands for a sheet without one.
struct FormBlock {
    std::vector<FormSection> sections; // at most one per type, in text order
    std::vector<SectionType> order; // play order, revisits allowed; every type has a section
    std::vector<FormTransition> transitions; // text order; the first of a pair counts

    // The first section of the type, or null.
    const FormSection* section(SectionType type) const;
    // The section's name, else the type's word.
    std::string nameOf(SectionType type) const;
    // The section's bars, else 16 for verse and chorus and 8 for the others.
    int barsOf(SectionType type) const;
    std::optional<TransitionKind> transition(SectionType from, SectionType to) const;

    friend bool operator==(const FormBlock&, const FormBlock&) = default;
};

// "intro", "verse", "build-up", "chorus", "post-chorus", "bridge"; "?" for anything else.
const char* sectionTypeWord(SectionType type);
// Case, spaces, hyphens and underscores do not matter, and a few other words are read too
// ("pre-chorus" and "build" are a build-up, "drop" and "hook" a chorus, "breakdown" and
// "middle 8" a bridge, ...); empty for a word that names no section.
std::optional<SectionType> sectionTypeFromWord(std::string_view word);
// 1 intro, 2 verse, 4 build-up, 5 chorus, 3 post-chorus, 2 bridge; 3 for anything else.
int defaultSectionEnergy(SectionType type);
// "fill", "cut" or "crash".
const char* transitionKindWord(TransitionKind kind);

// Finds the first "form" fence in any text (a whole genre sheet) and reads it; what does not
// read is skipped, down to the empty block.
FormBlock readFormBlock(std::string_view text);
// The block's lines without the fence and without a final line feed; empty without sections.
std::string formatFormBlock(const FormBlock& block);

} // namespace jorv::library
