/*
 * Tests the patch text format from single numbers up to whole patches, then the bridge between a
 * patch and live synth controls. Round trips through formatPatch and parsePatch are judged by
 * SynthPatch's own equality, so the equality rules checked here decide what they prove. The parser
 * drops bad lines and carries on, which is why one text can hold many good and bad cases. Random
 * tests use fixed seeds, and CommaLocale changes the locale of the whole process until its
 * destructor puts it back.
 */
#include "jorv/synth/SynthPatch.h"

#include "jorv/dsp/Param.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <clocale>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace jorv::synth;

namespace {

// Splits at the line feed only, so a carriage return would stay at the end of a line. The final
// newline adds no empty entry, which lets the tests count lines exactly.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Compares whole lines: a plain search for "macro8 0" would also accept "macro8 0.5".
bool hasLine(const std::string& text, const std::string& line)
{
    for (const std::string& l : lines(text))
        if (l == line)
            return true;
    return false;
}

// Adds the header itself, so bodies are passed without one.
SynthPatch parsed(const std::string& body)
{
    bool found = false;
    SynthPatch p = parsePatch("jorv-synth 1\n" + body, &found);
    EXPECT_TRUE(found);
    return p;
}

// Switches the C library to a locale whose decimal separator is a comma for one scope.
class CommaLocale {
public:
    CommaLocale()
    {
        // With nullptr this only asks for the current locale. The answer is copied because a later
        // setlocale call may overwrite the returned buffer.
        previous_ = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
            if (std::setlocale(LC_ALL, name)) {
                // A locale's name does not prove its separator, so it is read back. If it is no
                // comma the next name is tried, and when the list runs out the old locale is
                // restored.
                active_ = std::localeconv()->decimal_point[0] == ',';
                if (active_)
                    return;
            }
        std::setlocale(LC_ALL, previous_.c_str());
    }
    // Also runs after a skip or a failed ASSERT, since both just return from the test, so the
    // locale does not leak into later tests.
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

// A patch with every value legal and every route filled from the first slot, as the
// text reads back.
SynthPatch randomPatch(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    SynthPatch p;
    // Values must already be normalised because the reader normalises what it reads: a stepped
    // value left at 2.3 would come back as 2 and break the comparison.
    for (const ParamSpec& s : kParams)
        p.params[static_cast<std::size_t>(s.id)] = normalise(s.id, s.min + (s.max - s.min) * unit(rng));
    p.poly = unit(rng) < 0.5f;
    p.setName("RND " + std::to_string(rng() % 100000));
    p.setCategory(unit(rng) < 0.5f ? "BASS" : "");
    for (int k = 0; k < kMacroCount; ++k) {
        Macro& m = p.map.macros[static_cast<std::size_t>(k)];
        if (unit(rng) < 0.7f)
            m.setName("M" + std::to_string(k));
        // Gives 0 to 4 routes, and a macro has four slots. Taking the target modulo kFirstMacro
        // keeps macros out, since a route to a macro is not written.
        const int count = static_cast<int>(rng() % 5);
        for (int r = 0; r < count; ++r) {
            const auto t = static_cast<P>(rng() % kFirstMacro);
            const ParamSpec& s = spec(t);
            m.routes[static_cast<std::size_t>(r)]
                = {static_cast<std::uint16_t>(t), normalise(t, s.min + (s.max - s.min) * unit(rng)),
                    normalise(t, s.min + (s.max - s.min) * unit(rng)), unit(rng) < 0.5f};
        }
    }
    return p;
}

// What applyPatch and capturePatch use of a player here: a synth and a poly flag. AtomicFlagPlayer
// differs only in the flag's type, so the bridge is exercised with both a plain bool and an atomic
// one.
struct FakePlayer {
    SynthControls synth;
    bool poly = false;
};

struct AtomicFlagPlayer {
    SynthControls synth;
    jorv::AtomicParam<bool> poly {false};
};

} // namespace

// ---- numbers ----

TEST(PatchNumbers, WrittenShortestThatReadsBack)
{
    // Shortest counts significant digits, not characters: 300 needs one digit and becomes 3e+02,
    // while 15 needs two and stays plain. One third needs eight digits before it reads back as the
    // same float. Minus zero loses its sign.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {20000.0f, "2e+04"},
        {300.0f, "3e+02"},
        {2500.0f, "2.5e+03"},
        {120.0f, "1.2e+02"},
        {15.0f, "15"},
        {0.45f, "0.45"},
        {1.0f / 3.0f, "0.33333334"},
        {-48.0f, "-48"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {0.1307f, "0.1307"},
        {1e-3f, "0.001"},
        {0.05f, "0.05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPatchNumber(c.value), c.text) << c.value;
}

TEST(PatchNumbers, ReaderAcceptsOnlyPlainDecimals)
{
    // Overflow and underflow differ: 1e400 is refused, yet 1e-400 is accepted as 0, and 0e400 is 0
    // despite its exponent. Apart from blanks around it the whole text has to be a number, so
    // 12abc fails rather than reading as 12. Where ok is false the value column is a filler and is
    // not compared.
    const struct {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {".5", true, 0.5f},
        {"5.", true, 5.0f},
        {"+2", true, 2.0f},
        {"1e-3", true, 0.001f},
        {"1E3", true, 1000.0f},
        {"-0.25", true, -0.25f},
        {" 7 ", true, 7.0f},
        {"000012.5000", true, 12.5f},
        {"1234567890123456789012345", true, 1.2345679e24f}, // past 19 digits only the exponent moves
        {"0.00000000000000000000000000001234", true, 1.234e-29f},
        {"1e-400", true, 0.0f},
        {"0e400", true, 0.0f},
        {"1,5", false, 0},
        {"0x10", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"NaN", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"e5", false, 0},
        {"1.2.3", false, 0},
        {"12abc", false, 0},
        {"1e400", false, 0}, // infinite
        {"1e39", false, 0}, // beyond the largest float
        {"--1", false, 0},
    };
    for (const auto& c : cases) {
        const std::optional<float> v = readPatchNumber(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << '"' << c.text << '"';
        if (v && c.ok)
            EXPECT_EQ(*v, c.value) << '"' << c.text << '"';
    }
}

TEST(PatchNumbers, EveryFiniteFloatRoundTrips)
{
    std::mt19937 rng(7);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        // Raw bit patterns reach subnormals and both ends of the exponent range, which a uniform
        // distribution over values would hardly ever hit.
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(v))
            continue;
        const std::string text = formatPatchNumber(v);
        const std::optional<float> back = readPatchNumber(text);
        ASSERT_TRUE(back.has_value()) << text;
        ASSERT_EQ(*back, v) << text;
        ++checked;
    }
    // One exponent pattern in 256 marks infinities and NaNs, so about 780 of the 200000 values are
    // skipped. The bound shows that the loop really tested something.
    EXPECT_GT(checked, 190000);
}

TEST(PatchNumbers, LocaleWithDecimalCommaChangesNothing)
{
    CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(formatPatchNumber(0.45f), "0.45");
    EXPECT_EQ(formatPatchNumber(2500.0f), "2.5e+03");
    EXPECT_EQ(readPatchNumber("0.3"), 0.3f);
    EXPECT_FALSE(readPatchNumber("0,3").has_value());
    SynthPatch p;
    // A comma written for this value would make the reader ignore the line, and amp.sus would come
    // back as its default of 1.
    p.params[AmpSus] = 0.3f;
    EXPECT_TRUE(hasLine(formatPatch(p), "amp.sus 0.3"));
    EXPECT_EQ(parsePatch(formatPatch(p)), p);
}

// ---- the text ----

TEST(PatchText, DefaultPatchText)
{
    const std::string text = formatPatch(SynthPatch {});
    // rfind with position 0 can only match at the start, so this is a prefix test. An empty
    // category still gets its line, with the blank after the key.
    EXPECT_EQ(text.rfind("jorv-synth 1\nname INIT\ncategory \npoly 0\n", 0), 0u);
    EXPECT_TRUE(hasLine(text, "flt.cutoff 2e+04"));
    EXPECT_TRUE(hasLine(text, "amp.dec 3e+02"));
    EXPECT_TRUE(hasLine(text, "macro8 0"));
    const auto all = lines(text);
    // Four lead lines plus one per table row. It is an ASSERT because the loop below indexes all[4
    // + i].
    ASSERT_EQ(all.size(), 4u + 78u) << "no routes, no macro names";
    for (std::size_t i = 0; i < kParams.size(); ++i)
        EXPECT_EQ(all[4 + i].substr(0, all[4 + i].find(' ')), kParams[i].key);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(PatchText, RoutesAndMacroNamesAreWrittenInOrder)
{
    SynthPatch p;
    p.map.macros[0].setName("CUTOFF");
    p.map.macros[0].routes[0] = {FltCutoff, 120, 2500, true};
    p.map.macros[2].routes[1] = {FltReso, 0.3f, 0.95f, false}; // unnamed macro, route in slot 2
    p.map.macros[2].routes[3] = {Macro1, 0, 1, false}; // empty: not written
    const auto all = lines(formatPatch(p));
    // Macro 3 has no name and so gets no macro line. A route line carries the macro's number, not
    // the slot, and counts from 1, so macros[2] is written as 3.
    const std::vector<std::string> tail(all.end() - 3, all.end());
    EXPECT_EQ(tail,
        (std::vector<std::string> {
            "macro 1 CUTOFF", "route 1 flt.cutoff 1.2e+02 2.5e+03 exp", "route 3 flt.reso 0.3 0.95 lin"}));
}

TEST(PatchText, HeaderRules)
{
    // The first line that is neither blank nor a comment decides. It must start with the exact
    // word jorv-synth; the version and whatever follows it may vary or be absent.
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"# a comment\n\n   \n  # another\njorv-synth 1\nname X\n", true},
        {"jorv-synth 2\nname X\n", true},
        {"jorv-synth\nname X\n", true},
        {"  jorv-synth 1 and more\r\nname X\r\n", true},
        {"JORV-SYNTH 1\nname X\n", false},
        {"name X\njorv-synth 1\n", false},
        {"jorv-synth1\nname X\n", false},
        {"", false},
        {"\n\n# only comments\n", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so a parser that did not write the flag
        // would fail in either case.
        bool found = !c.found;
        const SynthPatch p = parsePatch(c.text, &found);
        EXPECT_EQ(found, c.found) << c.text;
        EXPECT_EQ(p.nameView(), c.found ? "X" : "INIT") << c.text;
        if (!c.found)
            EXPECT_EQ(p, SynthPatch {});
    }
    EXPECT_EQ(parsePatch("jorv-synth 1\nname X\n", nullptr).nameView(), "X");
}

TEST(PatchText, ValueLinesAreNormalisedOrIgnored)
{
    // amp.dec shows that a bad number is skipped rather than normalised: had 1e400 reached
    // normalise as an infinity, the default of 300 would have replaced the earlier 123.
    const SynthPatch p = parsed("o1.oct -7\n"
                                "o1.unison 3.5\n"
                                "flt.cutoff 1e9\n"
                                "amp.dec 123\n"
                                "amp.dec 1e400\n" // not finite: ignored, the earlier line stands
                                "amp.rel nan\n"
                                "amp.att 0x10\n"
                                "amp.sus 1,5\n"
                                "o2.fine\n" // no number
                                "bogus.key 3\n"
                                "O1.LEVEL 0.1\n" // keys are case-sensitive
                                "o1.level 0.25 extra words\n"
                                "\tflt.reso\t0.75\t\n"
                                "macro3 0.5\n");
    EXPECT_EQ(p.params[O1Oct], -3.0f);
    EXPECT_EQ(p.params[O1Unison], 4.0f);
    EXPECT_EQ(p.params[FltCutoff], 20000.0f);
    EXPECT_EQ(p.params[AmpDec], 123.0f);
    // This and the next three checks expect defaults, because the text gave those keys no readable
    // number.
    EXPECT_EQ(p.params[AmpRel], 30.0f);
    EXPECT_EQ(p.params[AmpAtt], 1.0f);
    EXPECT_EQ(p.params[AmpSus], 1.0f);
    EXPECT_EQ(p.params[O2Fine], 0.0f);
    EXPECT_EQ(p.params[O1Level], 0.25f);
    EXPECT_EQ(p.params[FltReso], 0.75f);
    EXPECT_EQ(p.params[Macro3], 0.5f);
}

TEST(PatchText, PolyLine)
{
    // The flag is read as a number and compared with 0.5, the limit itself counting as on.
    EXPECT_TRUE(parsed("poly 0.5\n").poly);
    EXPECT_FALSE(parsed("poly 0.49\n").poly);
    EXPECT_FALSE(parsed("poly yes\n").poly);
    EXPECT_TRUE(parsed("poly 1\npoly yes\n").poly) << "no valid number leaves the flag as it was";
    EXPECT_FALSE(parsed("poly 1\npoly 0\n").poly) << "a later line overrides";
}

TEST(PatchText, RouteLines)
{
    // Macro numbers are cut to whole ones, so 1.9 means macro 1, and 0 and 9 lie outside the range
    // of 1 to 8. Valid routes fill a macro's four slots in order of appearance; a refused line
    // uses none. Once the slots are full a further route is dropped, so v.accent stays in the last
    // one.
    const SynthPatch p = parsed("route 0 flt.reso 0 1 lin\n"
                                "route 9 flt.reso 0 1 lin\n"
                                "route 1.9 flt.cutoff 0 99999 exp\n"
                                "route 1 macro1 0 1 lin\n" // a macro is no target
                                "route 1 flt.reso zero 1 lin\n" // invalid: takes no slot
                                "route 1 flt.env -1 1 EXP\n" // only "exp" is exponential
                                "route 1 flt.drive 0 1\n" // no law word: linear
                                "route 1 v.accent 0 1 exp\n"
                                "route 1 v.level 0 1 lin\n" // a fifth route for macro 1
                                "route 2 o1.unison 1.4 6.5 lin\n"
                                "route 8 flt.key 0 1 exp\n");
    const auto& m1 = p.map.macros[0].routes;
    EXPECT_EQ(m1[0].target, FltCutoff);
    EXPECT_EQ(m1[0].from, 20.0f);
    EXPECT_EQ(m1[0].to, 20000.0f);
    EXPECT_TRUE(m1[0].exp);
    EXPECT_EQ(m1[1].target, FltEnv);
    EXPECT_FALSE(m1[1].exp);
    EXPECT_EQ(m1[2].target, FltDrive);
    EXPECT_FALSE(m1[2].exp);
    EXPECT_EQ(m1[3].target, VAccent);
    EXPECT_EQ(p.map.macros[1].routes[0].from, 1.0f) << "ends normalised for a stepped target";
    EXPECT_EQ(p.map.macros[1].routes[0].to, 7.0f);
    EXPECT_EQ(p.map.macros[7].routes[0].target, FltKey);
    for (int k = 2; k < 7; ++k)
        EXPECT_TRUE(p.map.macros[static_cast<std::size_t>(k)].routes[0].empty()) << k;
}

TEST(PatchText, NamesAreTrimmedAndCutAtCharacters)
{
    EXPECT_EQ(parsed("name    MY  SOUND   \n").nameView(), "MY  SOUND");
    EXPECT_EQ(parsed("name ABCDEFGHIJKLMNOPQRST\n").nameView(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(parsed("name\n").nameView(), "");
    // The 16-byte cut falls just after the blank, so trimming is needed after cutting as well: 15
    // letters remain.
    EXPECT_EQ(parsed("name ABCDEFGHIJKLMNO PQR\n").nameView(), "ABCDEFGHIJKLMNO") << "no blank left at the cut";
    EXPECT_EQ(parsed("name X\nname Y\n").nameView(), "Y");
    EXPECT_EQ(parsed("category   bass  \n").categoryView(), "bass");
    EXPECT_EQ(parsed("category LONGCATEGORY\n").categoryView(), "LONGCATE");
    EXPECT_EQ(parsed("category\n").categoryView(), "");
    // A multi-byte character that would be split by the byte limit is left out whole.
    EXPECT_EQ(parsed("name FIFTEEN BYTES..\xC3\xA9\n").nameView(), "FIFTEEN BYTES..");
    // 14 bytes plus a three-byte character make 17, one over the limit, and keeping 16 would leave
    // a broken character. TWELVE BYTE is 11 bytes, so its two-byte character ends at 13 and stays.
    EXPECT_EQ(parsed("name FOURTEEN BYTES\xE2\x82\xAC\n").nameView(), "FOURTEEN BYTES");
    EXPECT_EQ(parsed("name THIRTEEN BYTE\xF0\x9F\x8E\xB9\n").nameView(), "THIRTEEN BYTE");
    EXPECT_EQ(parsed("name TWELVE BYTE\xC3\xA9\n").nameView(), "TWELVE BYTE\xC3\xA9") << "fits: kept";
    // Categories, like macro names, stop at 8 bytes: 7 plus 2 would be 9.
    EXPECT_EQ(parsed("category SEVEN..\xC3\xA9\n").categoryView(), "SEVEN..");
    // Not UTF-8 at all: the plain byte cut.
    EXPECT_EQ(
        parsed("name \x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\n").nameView().size(), 16u);

    const SynthPatch m = parsed("macro 1 DIVE LEN\n"
                                "macro 2   WIDE  NAME HERE\n"
                                "macro 3\n"
                                "macro 0 NOPE\n"
                                "macro 9 NOPE\n"
                                "macro 4.7 FOUR\n"
                                "macro 5 SEVEN..\xC3\xA9\n"
                                "macro\n");
    EXPECT_EQ(m.map.macros[0].nameView(), "DIVE LEN");
    // Only blanks at the ends go; the inner pair is kept and counts towards the 8 bytes.
    EXPECT_EQ(m.map.macros[1].nameView(), "WIDE  NA");
    EXPECT_EQ(m.map.macros[2].nameView(), "");
    EXPECT_EQ(m.map.macros[3].nameView(), "FOUR");
    EXPECT_EQ(m.map.macros[4].nameView(), "SEVEN..");
}

TEST(PatchText, CrlfReadsLikeLf)
{
    SynthPatch p;
    p.params[FltReso] = 0.5f;
    p.map.macros[1].setName("RESO");
    p.map.macros[1].routes[0] = {FltReso, 0, 1, false};
    std::string text = formatPatch(p);
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parsePatch(crlf), p);
}

TEST(PatchText, FormatThenParseGivesThePatchBack)
{
    std::mt19937 rng(42);
    for (int i = 0; i < 300; ++i) {
        const SynthPatch p = randomPatch(rng);
        const std::string text = formatPatch(p);
        bool found = false;
        const SynthPatch back = parsePatch(text, &found);
        ASSERT_TRUE(found);
        ASSERT_EQ(back, p) << text;
        // The second text must match byte for byte, so saving a loaded patch changes nothing.
        ASSERT_EQ(formatPatch(back), text);
    }
}

TEST(PatchText, RouteAfterAnEmptySlotMovesUp)
{
    SynthPatch p;
    // The text names the macro but not the slot, so a gap cannot survive: the route written from
    // index 2 comes back at index 0.
    p.map.macros[5].routes[2] = {FltDrive, 0, 1, false};
    const SynthPatch back = parsePatch(formatPatch(p));
    EXPECT_EQ(back.map.macros[5].routes[0].target, FltDrive);
    EXPECT_TRUE(back.map.macros[5].routes[2].empty());
}

TEST(PatchText, EqualityRules)
{
    SynthPatch a;
    SynthPatch b;
    a.map.macros[0].routes[0] = {kEmptyRoute, 5, 6, true};
    EXPECT_EQ(a, b) << "empty routes compare by target alone";
    a.params[FltReso] = std::nanf("");
    b.params[FltReso] = std::nanf("");
    EXPECT_FALSE(a == b) << "a NaN never equals";
    SynthPatch c;
    c.poly = true;
    EXPECT_FALSE(c == SynthPatch {});
}

TEST(PatchText, HostileTextNeverBreaksTheReader)
{
    std::mt19937 rng(3);
    // The zero byte is built with a count because a plain literal would end at it and add nothing.
    const std::string fragments[] = {"jorv-synth 1", "name", "category", "poly", "macro", "route", "flt.cutoff",
        "macro1", "o1.shape", "1e400", "-1e-400", "nan", "9", "0", "-0", "1.9", "exp", "\xC3", "\xA9", "\r", "\t", "#",
        " ", "999999999999999999999999999999", std::string(1, '\0'), "e", ".", "+"};
    for (int i = 0; i < 3000; ++i) {
        // Half the texts start with the header so that their fragments reach the line parser; the
        // others try the search for a header.
        std::string text = (i % 2 == 0) ? "jorv-synth 1\n" : "";
        const int count = static_cast<int>(rng() % 40);
        for (int j = 0; j < count; ++j) {
            text += fragments[rng() % std::size(fragments)];
            text += (rng() % 3 == 0) ? "\n" : " ";
        }
        const SynthPatch p = parsePatch(text);
        for (const ParamSpec& s : kParams) {
            const float v = p.params[static_cast<std::size_t>(s.id)];
            // Written with >= and <= so that a NaN fails too, since both comparisons are false for
            // it.
            ASSERT_TRUE(v >= s.min && v <= s.max) << s.key << " in " << text;
        }
        ASSERT_LE(p.nameView().size(), 16u);
        ASSERT_LE(p.categoryView().size(), 8u);
        // Whatever was read writes and reads back to itself.
        ASSERT_EQ(parsePatch(formatPatch(p)), p) << text;
    }
}

// ---- the live bridge ----

TEST(PatchApply, CaptureAfterApplyGivesTheNormalisedPatch)
{
    SynthPatch p;
    p.setName("  LEAD ONE ");
    p.setCategory("LEADS");
    p.poly = true;
    p.params[O1Unison] = 3.4f; // not yet whole
    p.params[FltCutoff] = 1e9f; // out of range
    p.params[AmpAtt] = std::nanf(""); // not finite
    p.map.macros[0].setName("CUT");
    p.map.macros[0].routes[0] = {FltCutoff, 100, 5000, true};
    p.map.macros[1].routes[1] = {Macro4, 0, 1, false}; // a route to a macro

    FakePlayer player;
    applyPatch(player, p, false, true);
    EXPECT_TRUE(player.poly);
    const SynthPatch back = capturePatch(player);

    SynthPatch expected = p;
    // 3.4 rounds to 3, 1e9 is clamped to 20000 and the NaN becomes the default of 1.
    expected.params[O1Unison] = 3.0f;
    expected.params[FltCutoff] = 20000.0f;
    expected.params[AmpAtt] = 1.0f;
    // Changing the target is enough, because the ends and law of an empty route do not count in
    // the comparison.
    expected.map.macros[1].routes[1].target = kEmptyRoute;
    EXPECT_EQ(back, expected);
    EXPECT_EQ(back.nameView(), "LEAD ONE");

    SynthPatch mono = p;
    mono.poly = false;
    applyPatch(player, mono, true, false);
    EXPECT_TRUE(player.poly) << "without setPoly the flag stays";
    applyPatch(player, mono, true, true);
    EXPECT_FALSE(player.poly);

    AtomicFlagPlayer atomicPlayer;
    applyPatch(atomicPlayer, p, true, true);
    EXPECT_TRUE(atomicPlayer.poly.get());
    EXPECT_TRUE(capturePatch(atomicPlayer).poly);
}

TEST(PatchApply, CapturedNamesAreTrimmedAndBlankIsEmpty)
{
    SynthControls c;
    // The names go straight into the controls here, so this covers text that did not come from a
    // SynthPatch.
    c.storeName("   ");
    c.storeCategory(" KEYS ");
    const SynthPatch p = capturePatch(c, false);
    EXPECT_EQ(p.nameView(), "") << "blank, not INIT";
    EXPECT_EQ(p.categoryView(), "KEYS");
}

TEST(PatchApply, CaptureReadsTargetsNotSmoothing)
{
    SynthControls c;
    SynthPatch p;
    p.params[FltReso] = 0.8f;
    applyPatch(c, p, false);
    c.beginBlock(16); // the smoothing is still on its way
    // Guards the next check: had the smoothing already arrived, a capture that read the smoothed
    // value would pass as well.
    EXPECT_NE(c.params[FltReso].smoothed, 0.8f);
    EXPECT_EQ(capturePatch(c, false).params[FltReso], 0.8f);
}
