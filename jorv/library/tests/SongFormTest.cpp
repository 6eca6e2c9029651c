// The song form: section words are read leniently (case, spaces, hyphens, underscores and a
// few aliases), a form fence is found anywhere in a sheet and read piece by piece so one bad
// piece spoils nothing else, the first listing of a section wins, and writing a block and
// reading it back gives the same block.
#include "jorv/library/SongForm.h"

#include <gtest/gtest.h>

namespace lib = jorv::library;
using lib::SectionType;
using lib::TransitionKind;

namespace {

// Written exactly as formatFormBlock writes it, down to the missing final newline, because a test
// compares the two as text. The bytes E2 86 92 are the arrow in UTF-8. The literal is split after
// an arrow wherever the next word starts with b or c: those are hex digits, and would be read as
// part of the escape before them.
const char* kExample = "sections: intro 8, verse 16, build-up 4, chorus 16, bridge 8\n"
                       "order: intro, verse, build-up, chorus, verse, build-up, chorus, bridge, chorus\n"
                       "names: build-up=pre-hook, chorus=hook\n"
                       "transitions: intro\xE2\x86\x92verse fill, verse\xE2\x86\x92"
                       "build-up fill, build-up\xE2\x86\x92"
                       "chorus crash, chorus\xE2\x86\x92verse cut, chorus\xE2\x86\x92"
                       "bridge cut, bridge\xE2\x86\x92"
                       "chorus fill";

// Puts prose on both sides of the fence, so the reader has to find where the block starts and stop
// where it ends. The newline after body is needed since the bodies passed in end without one.
std::string fenced(const std::string& body)
{
    return "# A sheet\n\nSome prose.\n\n```form\n" + body + "\n```\n\nMore prose.\n";
}

} // namespace

TEST(SongForm, SectionWords)
{
    struct Case {
        const char* word;
        std::optional<SectionType> type;
    };
    // Case and surrounding spaces are ignored and hyphen, underscore and space count alike, so a
    // text made of those alone is as good as empty. Words such as outro or solo have no type and
    // are not mapped to a near one.
    const Case cases[] = {
        {"intro", SectionType::intro},
        {" Verse ", SectionType::verse},
        {"build-up", SectionType::buildUp},
        {"BUILD_UP", SectionType::buildUp},
        {"Pre-Chorus", SectionType::buildUp},
        {"pre chorus", SectionType::buildUp},
        {"rise", SectionType::buildUp},
        {"drop", SectionType::chorus},
        {"Hook", SectionType::chorus},
        {"refrain", SectionType::chorus},
        {"after-chorus", SectionType::postChorus},
        {"post chorus", SectionType::postChorus},
        {"groove", SectionType::postChorus},
        {"Middle 8", SectionType::bridge},
        {"breakdown", SectionType::bridge},
        {"switch", SectionType::bridge},
        {"outro", std::nullopt},
        {"tag", std::nullopt},
        {"solo", std::nullopt},
        {" - _ ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib::sectionTypeFromWord(c.word), c.type) << '"' << c.word << '"';

    // Indexed by the numeric value of SectionType. The loop runs to kSectionTypeCount, so a type
    // added or moved in the enum needs this table changed with it, or the read goes past its six
    // entries.
    const int energies[] = {1, 2, 4, 5, 3, 2};
    for (int t = 0; t < lib::kSectionTypeCount; ++t) {
        const auto type = static_cast<SectionType>(t);
        EXPECT_EQ(lib::sectionTypeFromWord(lib::sectionTypeWord(type)), type);
        EXPECT_EQ(lib::defaultSectionEnergy(type), energies[t]);
    }
    EXPECT_STREQ(lib::sectionTypeWord(static_cast<SectionType>(6)), "?");
    EXPECT_STREQ(lib::sectionTypeWord(SectionType::none), "?");
    EXPECT_EQ(lib::defaultSectionEnergy(static_cast<SectionType>(9)), 3);
}

TEST(SongForm, TheExampleReadsWhole)
{
    const lib::FormBlock b = lib::readFormBlock(fenced(kExample));
    ASSERT_EQ(b.sections.size(), 5u);
    EXPECT_EQ(b.sections[2], (lib::FormSection {SectionType::buildUp, 4, "pre-hook"}));
    EXPECT_EQ(b.barsOf(SectionType::verse), 16);
    EXPECT_EQ(b.nameOf(SectionType::chorus), "hook");
    EXPECT_EQ(b.nameOf(SectionType::verse), "verse");
    EXPECT_EQ(b.order.size(), 9u);
    EXPECT_EQ(b.order.back(), SectionType::chorus);
    ASSERT_EQ(b.transitions.size(), 6u);
    EXPECT_EQ(b.transition(SectionType::buildUp, SectionType::chorus), TransitionKind::crash);
    EXPECT_EQ(b.transition(SectionType::chorus, SectionType::intro), std::nullopt);

    // Missing sections fall back to the defaults.
    EXPECT_EQ(b.section(SectionType::postChorus), nullptr);
    EXPECT_EQ(b.barsOf(SectionType::postChorus), 8);
    EXPECT_EQ(b.nameOf(SectionType::postChorus), "post-chorus");
    const lib::FormBlock none;
    EXPECT_EQ(none.barsOf(SectionType::verse), 16);
    EXPECT_EQ(none.barsOf(SectionType::chorus), 16);
    EXPECT_EQ(none.barsOf(SectionType::intro), 8);
}

TEST(SongForm, WrittenAndReadBackIsTheSameBlock)
{
    const lib::FormBlock b = lib::readFormBlock(fenced(kExample));
    EXPECT_EQ(lib::formatFormBlock(b), kExample);
    EXPECT_EQ(lib::readFormBlock(fenced(lib::formatFormBlock(b))), b);

    // Duplicates and pieces that do not read are gone from the written text.
    const lib::FormBlock messy = lib::readFormBlock(fenced("sections: verse 16, verse 8, outro 4, chorus 16 bars, hook 8\n"
                                                           "order: verse, bridge, chorus\n"
                                                           "transitions: verse -> chorus fill, chorus->verse swoosh"));
    // verse 8 loses to the earlier verse 16. chorus 16 bars does not read, so it does not claim
    // the chorus either, and hook 8 becomes chorus 8. bridge leaves the order because it has no
    // section, and swoosh is no transition kind. The plain -> is written back as the arrow.
    EXPECT_EQ(lib::formatFormBlock(messy),
        "sections: verse 16, chorus 8\norder: verse, chorus\ntransitions: verse\xE2\x86\x92"
        "chorus fill");
    EXPECT_EQ(lib::formatFormBlock(lib::FormBlock {}), "");
    lib::FormBlock orderOnly;
    orderOnly.order = {SectionType::verse};
    EXPECT_EQ(lib::formatFormBlock(orderOnly), "") << "no sections, nothing written";
}

TEST(SongForm, PiecesThatDoNotRead)
{
    struct Case {
        const char* text;
        lib::FormBlock block;
    };
    // The members are sections, order and transitions; this is what is left when the verse is the
    // one piece that reads.
    const lib::FormBlock verse16 {{{SectionType::verse, 16, ""}}, {}, {}};
    // The fence word must be lower case, while the key sections may have capitals and a space
    // before its colon. order is accepted ahead of sections, so its words are checked against the
    // sections of the whole block. Names are stored in lower case, and an empty name or one
    // without = changes nothing. Of the five transitions in the last case one stays: the others
    // lack a kind, name the unknown boom, use a single >, or lead to a bridge that has no section.
    const Case cases[] = {
        {"no fence at all\nsections: verse 16\n", {}},
        {"```form", {}}, // the fence is the last line
        {"```FORM\nsections: verse 16\n```\n", {}},
        {"```form\nsections: verse 16\n", verse16}, // an unclosed block reads to the end
        {"```form\nsections: intro, verse 16\n```", verse16},
        {"```form\nsections: chorus 16 bars, verse 16\n```", verse16},
        {"```form\nsections: chorus 0, bridge -2, verse 16\n```", verse16},
        {"```form\nsections: verse 16, verse 8\n```", verse16},
        {"```form\n# sections: chorus 8\nSections : verse 16\n```", verse16},
        {"```form\norder: verse, chorus\nnames: verse=First\n```", {}}, // no sections: nothing else
        {"```form\norder: verse, chorus, verse\nsections: verse 16\n```",
            {{{SectionType::verse, 16, ""}}, {SectionType::verse, SectionType::verse}, {}}},
        {"```form\nsections: post chorus 8, Pre-Chorus 4\n```",
            {{{SectionType::postChorus, 8, ""}, {SectionType::buildUp, 4, ""}}, {}, {}}},
        {"```form\nsections: chorus 16\nnames: chorus=The Drop\n```", {{{SectionType::chorus, 16, "the drop"}}, {}, {}}},
        {"```form\nsections: chorus 16\nnames: chorus=, chorus\n```", {{{SectionType::chorus, 16, ""}}, {}, {}}},
        {"```form\nsections: chorus 16, verse 16\ntransitions: verse -> chorus fill, verse\xE2\x86\x92"
         "chorus, chorus\xE2\x86\x92verse boom, verse>chorus cut, chorus -> bridge cut\n```",
            {{{SectionType::chorus, 16, ""}, {SectionType::verse, 16, ""}}, {},
                {{SectionType::verse, SectionType::chorus, TransitionKind::fill}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib::readFormBlock(c.text), c.block) << c.text;
}
