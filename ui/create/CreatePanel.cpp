/*
 * Shows one settings record as rows of pills and bars, and changes that record in place through a
 * pointer it does not own. Clicks that alter a setting go through edit(), which applies the
 * change, drops the rendered file list, calls sync() and then tells the listener. sync()
 * recomputes what the controls show from the record, the strip lookups and the render state, so
 * handlers do not touch the pills' looks themselves. setSettings() only stores the pointer, so its
 * caller has to run sync() afterwards. Layout and painting both cut the panel with bandsOf(),
 * which keeps controls and backgrounds lined up.
 */
#include "ui/create/CreatePanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/InstrumentMenu.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/SongForm.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace jorv::ui {

namespace {

// Both strings hold UTF-8 bytes beyond ASCII, which juce::String's plain char constructor does not
// expect, so they go through fromUTF8.
const juce::String kDown = juce::String::fromUTF8(" \xe2\x96\xbe"); // " ▾"
const juce::String kDot = juce::String::fromUTF8("  \xc2\xb7  "); // "  ·  "

// Sets what a pill shows; repaints (and sets its cursor) only when something changed.
void setPill(Pill& p, const juce::String& word, juce::Colour colour, bool lit, bool outlined, bool enabled)
{
    bool changed = false;
    if (p.word != word) {
        p.word = word;
        changed = true;
    }
    if (p.colour != colour) {
        p.colour = colour;
        changed = true;
    }
    if (p.on != lit) {
        p.on = lit;
        changed = true;
    }
    if (p.accent != outlined) {
        p.accent = outlined;
        changed = true;
    }
    if (p.pressable != enabled) {
        p.pressable = enabled;
        p.setMouseCursor(enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        changed = true;
    }
    if (changed)
        p.repaint();
}

// Hands the pill's present word, colour, outline and enabled state back to setPill(), so only the
// lit state can change.
void setLit(Pill& p, bool lit)
{
    setPill(p, p.word, p.colour, lit, p.accent, p.pressable);
}

// Numbers outside the family table, such as -1 for none, give an empty string instead of an
// out-of-range read.
juce::String familyWord(int family)
{
    if (family < 0 || family >= library::kFamilyCount)
        return {};
    return juce::String(library::kFamilies[static_cast<std::size_t>(family)].name).toUpperCase();
}

// std::to_chars writes no terminating null, so the length is taken from the end pointer it
// returns. The decimal mark is a point whatever the locale: 12.34 gives "12.3".
juce::String oneDecimal(double v)
{
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
    return juce::String(buffer, static_cast<std::size_t>(r.ptr - buffer));
}

// The section pills' words and widths, in section-type order.
constexpr std::array<int, 6> kSectionWidths {50, 52, 70, 60, 46, 56};

// The type is cast straight to the enum, so callers must pass 0 to 5. The comparison comes after
// upper-casing and has to be spelled in capitals.
juce::String sectionWord(int type)
{
    juce::String w = juce::String(library::sectionTypeWord(static_cast<library::SectionType>(type))).toUpperCase();
    return w == "POST-CHORUS" ? juce::String("POST") : w;
}

// A control `w` wide and 22 high, centred in `slot`.
void place(juce::Component& c, juce::Rectangle<int> slot, int w)
{
    c.setBounds(slot.withSizeKeepingCentre(w, 22));
}

} // namespace

// ---- Construction ----

CreatePanel::CreatePanel()
{
    // The panel owns each pill through the returned pointer and also shows it as a child. The
    // click handlers capture the panel itself, which works because the pills are its members and
    // do not outlive it.
    auto make = [this](const juce::String& word, juce::Colour colour, std::function<void()> click) {
        auto pill = std::make_unique<Pill>(word, colour);
        pill->onClick = std::move(click);
        addAndMakeVisible(*pill);
        return pill;
    };

    closeButton = std::make_unique<IconButton>(juce::String::fromUTF8("\xe2\x9c\x95"), 12.0f, theme::dim);
    closeButton->setTooltip("Close (Esc)");
    // The callback is tested at click time, not here, because it is assigned after construction.
    closeButton->onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible(*closeButton);

    // LOOP and SONG each set a fixed value, so a second press leaves the mode as it is, while the
    // two KEEP pills flip their flag.
    loopPill = make("LOOP", theme::blue, [this] { edit([](CreateSettings& s) { s.song = false; }); });
    songPill = make("SONG", theme::blue, [this] { edit([](CreateSettings& s) { s.song = true; }); });
    keepBpmPill = make("KEEP BPM", theme::blue, [this] { edit([](CreateSettings& s) { s.keepBpm = !s.keepBpm; }); });
    keepKeyPill = make("KEEP KEY", theme::blue, [this] { edit([](CreateSettings& s) { s.keepKey = !s.keepKey; }); });
    for (int i = 0; i < 6; ++i) {
        sectionPills[static_cast<std::size_t>(i)] = make(sectionWord(i), theme::blue, [this, i] {
            // The handler tests the mode itself and does not rely on the pill being disabled, so a
            // section cannot be switched while the record is set to a loop.
            if (settings != nullptr && settings->song)
                edit([i](CreateSettings& s) { s.sections[static_cast<std::size_t>(i)] = !s.sections[static_cast<std::size_t>(i)]; });
        });
    }
    energyBars.onChange = [this](int section, int energy) {
        edit([section, energy](CreateSettings& s) {
            // Both numbers are clamped before use: the section indexes an array of six, and the
            // energy must stay within the record's own maximum.
            s.energy[static_cast<std::size_t>(std::clamp(section, 0, 5))] = std::clamp(energy, 0, CreateSettings::kMaxEnergy);
        });
    };
    addAndMakeVisible(energyBars);
    for (int j = 0; j < 6; ++j) {
        fillPills[static_cast<std::size_t>(j)] = make(juce::String(j + 1), theme::blue, [this, j] {
            // Pill j stores j + 1, so this row can set 1 to 6 fills and not zero; sync() compares
            // with the same offset.
            if (settings != nullptr && settings->song)
                edit([j](CreateSettings& s) { s.fills = j + 1; });
        });
    }

    // Builds a click handler that changes all eight slots inside one edit(), giving one refresh
    // and one notification instead of eight. The outer lambda copies f because it is kept as the
    // click handler; the inner one may hold a reference because edit() runs it before returning.
    auto every = [this](std::function<void(CreateSettings::Slot&)> f) {
        return [this, f] {
            edit([&f](CreateSettings& s) {
                for (auto& slot : s.slots)
                    f(slot);
            });
        };
    };
    allOnPill = make("ALL ON", theme::text, every([](CreateSettings::Slot& s) { s.on = true; }));
    allOffPill = make("ALL OFF", theme::text, every([](CreateSettings::Slot& s) { s.on = false; }));
    // Only the source changes. The slot's kit, preset, instrument and family stay stored, so a
    // choice hidden while the slot is on MIDI shows again when it goes back to AI.
    everyAiPill = make("AI", theme::blue, every([](CreateSettings::Slot& s) { s.source = CreateSettings::Ai; }));
    everyMidiPill = make("MIDI", theme::green, every([](CreateSettings::Slot& s) { s.source = CreateSettings::Midi; }));
    everyRndPill = make("RND", theme::amber, every([](CreateSettings::Slot& s) { s.source = CreateSettings::Rnd; }));

    for (int i = 0; i < 8; ++i) {
        auto& row = rows[static_cast<std::size_t>(i)];
        // The one-slot counterpart of the handler builder above: i and f are copied into the
        // stored click handler, and the slot is looked up at click time, so it follows whichever
        // record is attached then.
        auto slotEdit = [this, i](std::function<void(CreateSettings::Slot&)> f) {
            return [this, i, f] { edit([i, &f](CreateSettings& s) { f(s.slots[static_cast<std::size_t>(i)]); }); };
        };
        row.number = make(juce::String(i + 1), theme::channel[i], slotEdit([](CreateSettings::Slot& s) { s.on = !s.on; }));
        row.cell = make("AUTO", theme::dim, [this, i] { pickInstrument(i); });
        row.cell->accent = true;
        row.ai = make("AI", theme::blue, slotEdit([](CreateSettings::Slot& s) { s.source = CreateSettings::Ai; }));
        row.midi = make("MIDI", theme::green, slotEdit([](CreateSettings::Slot& s) { s.source = CreateSettings::Midi; }));
        row.rnd = make("RND", theme::amber, slotEdit([](CreateSettings::Slot& s) { s.source = CreateSettings::Rnd; }));
    }

    // The render kind changes neither the settings nor the files already rendered.
    auto kind = [this](RenderKind k) {
        return [this, k] {
            renderKind = k;
            sync();
        };
    };
    samplesPill = make("SAMPLES", theme::text, kind(RenderKind::copy));
    jorvPill = make("JORV", theme::text, kind(RenderKind::render));
    midiPill = make("MIDI", theme::text, kind(RenderKind::midi));
    renderPill = make("RENDER", theme::green, [this] { startRender(); });
    // Added without being shown, because it shares its place with the RENDER pill; syncRenderRow()
    // decides which of the two is visible.
    addChildComponent(grab);

    // Keyboard focus is needed for keyPressed() to receive Escape.
    setWantsKeyboardFocus(true);
    setVisible(false);
    // Must come after all the pills are made, since sync() dereferences them without testing. No
    // record is attached yet, so this first pass shows defaults.
    sync();
}

CreatePanel::~CreatePanel() = default;

void CreatePanel::edit(const std::function<void(CreateSettings&)>& change)
{
    if (settings == nullptr)
        return;
    // The change runs at once, which is why callers may capture by reference. The following steps
    // depend on this order: sync() reads the changed record and the emptied file list, so RENDER
    // has replaced the grab button before the listener is called. Old and new values are not
    // compared, so setting the same value again also drops the files.
    change(*settings);
    renderedFiles.clear(); // files rendered before the change no longer match it
    sync();
    if (onSettingsChanged)
        onSettingsChanged();
}

// ---- sync ----

void CreatePanel::syncRow(int i, const CreateSettings::Slot& slot)
{
    auto& row = rows[static_cast<std::size_t>(i)];
    // ON is padded with a space to the three characters of OFF. The pill's colour is passed back
    // unchanged, which keeps the channel colour given at construction.
    setPill(*row.number, juce::String(i + 1) + kDot + (slot.on ? "ON " : "OFF"), row.number->colour, slot.on, false,
        true);
    setPill(*row.ai, row.ai->word, row.ai->colour, slot.source == CreateSettings::Ai, false, true);
    setPill(*row.midi, row.midi->word, row.midi->colour, slot.source == CreateSettings::Midi, false, true);
    setPill(*row.rnd, row.rnd->word, row.rnd->colour, slot.source == CreateSettings::Rnd, false, true);

    // The lookups may be unset, as they are during construction; the slot then counts as having no
    // instrument, no family and no name, and the strip label becomes a dash.
    const int instrument = instrumentOf ? instrumentOf(i) : -1;
    const int family = familyOf ? familyOf(i) : -1;
    const std::string word = instrumentNameOf ? instrumentNameOf(i) : std::string();
    const juce::String stripLabel = instrument >= 0 ? instrumentLabel(instrument, word).toUpperCase()
        : family >= 0                               ? familyWord(family)
                                                    : juce::String("-");

    juce::String text;
    bool chosen = true; // lit, amber, enabled
    bool enabled = true;
    // On MIDI the cell only reports what the strip holds and cannot be pressed, matching
    // pickInstrument(), which refuses such a slot.
    if (slot.source == CreateSettings::Midi) {
        text = stripLabel;
        chosen = false;
        enabled = false;
    } else if (slot.source == CreateSettings::Rnd) {
        // Random is tested first, then the single instrument before its family: a pick can store
        // both numbers, and testing the family first would show "ALL" and the family word for a
        // single chosen instrument.
        if (slot.random)
            text = "RANDOM" + kDown;
        else if (slot.instrument >= 0)
            text = instrumentLabel(slot.instrument, slot.word).toUpperCase();
        else if (slot.family >= 0)
            text = "ALL " + familyWord(slot.family);
        else {
            // On RND a stored kit or synth preset has no text of its own, so the strip's label is
            // shown and the cell is lit to tell that something is stored.
            text = stripLabel + kDown;
            chosen = slot.kit || !slot.preset.empty();
        }
    } else {
        // The kit is tested before the preset because pickInstrument() allows for a kit slot that
        // carries a preset name too. The random flag is not read on AI: a random pick clears the
        // other choices, so such a slot falls through to AUTO here.
        if (slot.kit)
            text = "DRUM KIT";
        else if (!slot.preset.empty())
            text = "SYNTH " + fromUtf8(slot.preset);
        else if (slot.instrument >= 0)
            text = instrumentLabel(slot.instrument, slot.word).toUpperCase();
        else if (slot.family >= 0)
            text = "ALL " + familyWord(slot.family);
        else {
            text = "AUTO" + kDown;
            chosen = false;
        }
    }
    // Kept beside the pill so that describeInstrumentCells() can measure exactly the text chosen
    // here.
    row.cellText = text;
    setPill(*row.cell, text, chosen ? theme::amber : theme::dim, chosen, !chosen, enabled);
}

void CreatePanel::sync()
{
    // Stands in for the record when none is attached, so the code below needs only one path. It is
    // built once, on the first call, and is not changed.
    static const CreateSettings kDefaults;
    const CreateSettings& s = settings != nullptr ? *settings : kDefaults;
    const bool attached = settings != nullptr;

    for (int i = 0; i < 8; ++i)
        syncRow(i, s.slots[static_cast<std::size_t>(i)]);

    // Without settings both KEEP pills read lit and LOOP is lit: nothing can be changed.
    const bool keepBpm = attached ? s.keepBpm : true;
    const bool keepKey = attached ? s.keepKey : true;
    const bool song = attached && s.song;
    setPill(*keepBpmPill, keepBpm ? "KEEP BPM" : "AI PICKS BPM", keepBpmPill->colour, keepBpm, false, true);
    setPill(*keepKeyPill, keepKey ? "KEEP KEY" : "AI PICKS KEY", keepKeyPill->colour, keepKey, false, true);
    setLit(*loopPill, !song);
    setLit(*songPill, song);
    for (int i = 0; i < 6; ++i) {
        auto& p = *sectionPills[static_cast<std::size_t>(i)];
        // Loop mode unlights and disables the section pills but leaves the stored flags alone, so
        // the earlier selection returns when SONG is chosen again.
        setPill(p, p.word, p.colour, song && s.sections[static_cast<std::size_t>(i)], false, song);
    }
    std::array<int, 6> values {};
    for (int i = 0; i < 6; ++i)
        values[static_cast<std::size_t>(i)] = s.energy[static_cast<std::size_t>(i)];
    // Unlike the sections, the energies stay visible in loop mode; the enabled flag makes the bars
    // paler and deaf to presses, so it has to be compared along with the values.
    if (energyBars.values != values || energyBars.enabled != song) {
        energyBars.values = values;
        energyBars.enabled = song;
        energyBars.repaint();
    }
    for (int j = 0; j < 6; ++j) {
        auto& p = *fillPills[static_cast<std::size_t>(j)];
        // A stored count outside 1 to 6 lights none of these pills.
        setPill(p, p.word, p.colour, song && s.fills == j + 1, false, song);
    }
    syncRenderRow();
    // The panel draws the row backgrounds, the summary, the status line and the mode-dependent
    // labels itself, so refreshing the child controls alone would leave those stale.
    repaint();
}

void CreatePanel::syncRenderRow()
{
    setLit(*samplesPill, renderKind == RenderKind::copy);
    setLit(*jorvPill, renderKind == RenderKind::render);
    setLit(*midiPill, renderKind == RenderKind::midi);
    // Without a record the count stays 0, which leads to the plain, disabled RENDER pill below.
    // With three slots on, the pill reads "RENDER 3" and is pressable unless a render is running.
    int on = 0;
    if (settings != nullptr)
        on = static_cast<int>(std::count_if(settings->slots.begin(), settings->slots.end(), [](const auto& s) { return s.on; }));
    if (on > 0)
        setPill(*renderPill, "RENDER " + juce::String(on), renderPill->colour, false, false, !rendering);
    else
        setPill(*renderPill, "RENDER", renderPill->colour, false, false, false);
    // The two visibility tests are opposites, so exactly one of the controls occupies the shared
    // place: files to drag, or a button to make them.
    renderPill->setVisible(renderedFiles.isEmpty());
    grab.setVisible(!renderedFiles.isEmpty());
    if (grab.files != renderedFiles) {
        grab.files = renderedFiles;
        grab.repaint();
    }
}

juce::String CreatePanel::summary() const
{
    if (settings == nullptr)
        return {};
    std::array<int, 3> bySource {};
    int on = 0;
    for (const auto& slot : settings->slots) {
        if (!slot.on)
            continue;
        ++on;
        // The source number doubles as the index into the counts and into the words below, so
        // their order must follow the enum's values. A source outside 0 to 2 would count only in
        // the total.
        if (slot.source >= 0 && slot.source < 3)
            ++bySource[static_cast<std::size_t>(slot.source)];
    }
    juce::String text = juce::String(on) + " on";
    static const char* const kWords[] {" AI", " MIDI", " RND"};
    for (int k = 0; k < 3; ++k) {
        // Sources with no slots are left out: five slots on, three of them AI and two RND, give "5
        // on · 3 AI · 2 RND". With all slots off the text is just "0 on".
        if (bySource[static_cast<std::size_t>(k)] > 0)
            text << juce::String::fromUTF8(" \xc2\xb7 ") << bySource[static_cast<std::size_t>(k)] << kWords[k];
    }
    return text;
}

// ---- Input ----

bool CreatePanel::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown()
        && !mods.isAltDown() && !mods.isCommandDown()) {
        if (onClose)
            onClose();
        // Plain Escape counts as handled even when no close callback is set, so it does not travel
        // on to parent components. Other keys, and Escape with a modifier, return false and do.
        return true;
    }
    return false;
}

void CreatePanel::pickInstrument(int i)
{
    if (settings == nullptr || i < 0 || i >= 8)
        return;
    const auto& slot = settings->slots[static_cast<std::size_t>(i)];
    if (slot.source == CreateSettings::Midi)
        return;
    // The menu marks the current choice from a family and a code, where the code is an instrument
    // number, -1 for none, -2 for random, -3 for the drum kit or -4 for a synth preset. takePick()
    // decodes the same numbers, so the two functions must change together.
    int family = slot.family, code = slot.instrument;
    std::string name = slot.word;
    MenuTop top = MenuTop::autoKitPresets;
    // On RND only random gets a special code. A stored kit or preset is not translated, so the
    // slot's plain family and instrument numbers are passed.
    if (slot.source == CreateSettings::Rnd) {
        top = MenuTop::keepRandom;
        if (slot.random)
            family = code = -2;
    } else if (slot.kit) {
        family = -1;
        code = -3;
        name = slot.preset.empty() ? slot.word : slot.preset;
    } else if (!slot.preset.empty()) {
        family = -1;
        code = -4;
        name = slot.preset;
    }
    auto& cell = *rows[static_cast<std::size_t>(i)].cell;
    const auto area = cell.getScreenBounds();
    juce::Component::SafePointer<CreatePanel> safe(this);
    // The reply carries the slot's index, not the slot reference above, because the attached
    // record may have changed by the time a pick arrives. takePick() looks the slot up again and
    // does nothing if no record is left.
    auto picked = [safe, i](int a, int b, std::string n) {
        if (auto* panel = safe.getComponent())
            panel->takePick(i, a, b, n);
    };
    if (openMenu) {
        openMenu(i, area, static_cast<int>(top), family, code, name, std::move(picked));
        return;
    }
    showInstrumentMenu(cell, area, family, code, name, top, vocab, std::move(picked), -1);
}

void CreatePanel::takePick(int i, int a, int b, const std::string& name)
{
    if (i < 0 || i >= 8)
        return;
    edit([i, a, b, &name](CreateSettings& s) {
        auto& slot = s.slots[static_cast<std::size_t>(i)];
        // Each pick rewrites all six fields, so the previous choice cannot linger beside the new
        // one. A pick of -1 and -1 clears everything, which reads AUTO on an AI slot. The source
        // is left as it was.
        slot.random = b == -2;
        slot.kit = b == -3;
        slot.preset = b == -4 ? name : std::string();
        const bool chosen = !slot.random && b != -4 && b != -3;
        // -1 is the lowest value kept and means none, so an unknown code such as -7 ends as -1,
        // while a number past the table becomes its last entry.
        slot.family = chosen ? std::clamp(a, -1, library::kFamilyCount - 1) : -1;
        slot.instrument = chosen ? std::clamp(b, -1, library::kInstrumentCount - 1) : -1;
        slot.word = chosen ? name : std::string();
    });
}

// ---- Render grab ----

void CreatePanel::startRender()
{
    // One render runs at a time. The tests stand here as well as in the pill's disabled state
    // because this function is public.
    if (settings == nullptr || rendering || !onRender)
        return;
    std::vector<int> positions;
    for (int i = 0; i < 8; ++i) {
        if (settings->slots[static_cast<std::size_t>(i)].on)
            positions.push_back(i);
    }
    if (positions.empty()) {
        // paint() picks amber for a status that begins with "switch", so rewording this message
        // also changes its colour. Files from an earlier render are kept on this path.
        status = "switch a player on first";
        repaint();
        return;
    }
    // The flag, the emptied list and the status must be set before onRender is called. It may
    // finish and reply before returning, and setting them afterwards would overwrite its result.
    rendering = true;
    renderedFiles.clear();
    status = renderKind == RenderKind::copy ? juce::String::fromUTF8("copying\xe2\x80\xa6")
        : renderKind == RenderKind::midi    ? juce::String::fromUTF8("writing the parts\xe2\x80\xa6")
                                            : juce::String::fromUTF8("rendering at the project tempo\xe2\x80\xa6");
    sync();
    juce::Component::SafePointer<CreatePanel> safe(this);
    onRender(positions, renderKind, [safe](const juce::StringArray& files, const juce::String& message) {
        auto* panel = safe.getComponent();
        if (panel == nullptr)
            return;
        // Only this reply clears the flag, so onRender has to call it on failure too, or no
        // further render can start. An empty file list brings the RENDER pill back with the
        // message beside it.
        panel->rendering = false;
        panel->renderedFiles = files;
        panel->status = message;
        panel->sync();
    });
}

CreatePanel::GrabButton::GrabButton()
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    // paint() shades the button while the pointer is over it, so it must redraw when the mouse
    // enters and leaves.
    setRepaintsOnMouseActivity(true);
}

juce::String CreatePanel::GrabButton::label() const
{
    return "GRAB " + juce::String(files.size()) + (files.size() == 1 ? " FILE" : " FILES")
        + juce::String::fromUTF8("  \xe2\x86\x92  DAW");
}

void CreatePanel::GrabButton::mouseDown(const juce::MouseEvent&)
{
    // Cleared on press as well as on release, so a new press can start a drag even if the last
    // release did not reach this component.
    dragging = false;
}

void CreatePanel::GrabButton::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
}

void CreatePanel::GrabButton::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging || files.isEmpty())
        return;
    const auto d = e.getOffsetFromDragStart();
    // The straight-line distance is rounded before the comparison: an offset of (4, 4) is 5.66,
    // rounds to 6 and starts the drag, while (3, 4) is 5 and does not.
    if (std::lround(std::hypot(static_cast<double>(d.x), static_cast<double>(d.y))) < kDragStart)
        return;
    // Set before the drag begins, so later drag events of the same press return at the top and do
    // not start a second one.
    dragging = true;
    if (startDrag) {
        startDrag(files);
        return;
    }
    // The panel is itself a drag container and a parent of this button, so the search normally
    // finds it. Passing false says that the receiver may not move the files, only copy them.
    if (juce::DragAndDropContainer::findParentDragContainerFor(this) != nullptr)
        juce::DragAndDropContainer::performExternalDragDropOfFiles(files, false, this, nullptr);
}

void CreatePanel::GrabButton::paint(juce::Graphics& g)
{
    juce::Colour c = theme::green;
    if (isMouseOver(false)) {
        auto shade = [](juce::uint8 v) {
            const int x = v;
            // Moves each channel away from the theme's background side by the ratio 20/23. In the
            // light theme 230 becomes 200, which is darker; otherwise 25 becomes 55, which is
            // lighter. Alpha is kept.
            return static_cast<juce::uint8>(theme::mode() == theme::light ? x * 20 / 23 : 255 - (255 - x) * 20 / 23);
        };
        c = juce::Colour(shade(c.getRed()), shade(c.getGreen()), shade(c.getBlue()), c.getAlpha());
    }
    g.fillAll(c);
    g.setColour(theme::onAccent);
    const int h = getHeight() / 2;
    // Draws a grip of two by three dots, which ends at x = 15; the label's area starts at 22 and
    // so stays clear of it.
    for (int x : {9, 13}) {
        for (int y : {h - 5, h - 1, h + 3})
            g.fillRect(x, y, 2, 2);
    }
    const auto area = getLocalBounds().withTrimmedLeft(22);
    theme::drawTextLine(g, theme::mono(10.0f, true), label(), area, juce::Justification::centred);
}

// ---- Energy bars ----

std::pair<int, int> CreatePanel::EnergyBars::levelAt(int x, int y, int h)
{
    // The 3-pixel gap after a bar belongs to that bar: x = 11 is still bar 0 and x = 13 is bar 1.
    // Clamping keeps a drag beyond either side on the outermost bar.
    const int bar = std::clamp(x / kStep, 0, 5);
    const int d = h - y;
    // The lowest pixels mean zero and the rest is split into five levels. At height 22, d = 3
    // gives 10 / 22 = 0, so level 1; d = 6 gives 25 / 22 = 1, so level 2; d = 22 gives 105 / 22 =
    // 4, so level 5. The min holds a drag above the top at 5, and the max avoids dividing by a
    // zero height.
    const int energy = d < 3 ? 0 : std::min(4, (5 * d - 5) / std::max(h, 1)) + 1;
    return {bar, energy};
}

void CreatePanel::EnergyBars::pressAt(juce::Point<int> p)
{
    if (!enabled || !onChange)
        return;
    const auto [bar, energy] = levelAt(p.x, p.y, getHeight());
    // Moving within one level ends here, so a drag notifies only when the level changes.
    if (values[static_cast<std::size_t>(bar)] == energy)
        return;
    // Stored before the callback, because that leads to sync(), which compares these values with
    // the record; the bars already match by then, and the repaint below draws them.
    values[static_cast<std::size_t>(bar)] = energy;
    onChange(bar, energy);
    repaint();
}

void CreatePanel::EnergyBars::mouseDown(const juce::MouseEvent& e)
{
    pressAt(e.getPosition());
}

void CreatePanel::EnergyBars::mouseDrag(const juce::MouseEvent& e)
{
    // The bar is worked out afresh from each position, so one stroke can sweep across several
    // bars.
    pressAt(e.getPosition());
}

void CreatePanel::EnergyBars::paint(juce::Graphics& g)
{
    const float h = static_cast<float>(getHeight());
    for (int i = 0; i < 6; ++i) {
        const float x = static_cast<float>(kStep * i);
        g.setColour(theme::sunken);
        g.fillRect(x, 0.0f, static_cast<float>(kBarWidth), h);
        g.setColour(theme::seam);
        for (int k = 1; k <= 4; ++k)
            g.fillRect(x, h - static_cast<float>(k) * h / 5.0f, static_cast<float>(kBarWidth), 1.0f);
        // Drawn after the level lines, so an enabled bar covers those it reaches: level 3 in a
        // height of 22 fills 13.2 pixels from the bottom. The translucent colour of a disabled bar
        // lets them show through.
        if (const int v = values[static_cast<std::size_t>(i)]; v > 0) {
            const auto blue = theme::reshade(theme::blue);
            g.setColour(enabled ? blue : blue.withAlpha(static_cast<juce::uint8>(0x8c)));
            const float top = static_cast<float>(v) * h / 5.0f;
            g.fillRect(x, h - top, static_cast<float>(kBarWidth), top);
        }
    }
}

// ---- Layout and drawing ----

CreatePanel::Bands CreatePanel::bandsOf(juce::Rectangle<int> area)
{
    Bands b;
    // Leaves one pixel that belongs to no band. paint() first fills the whole panel with the seam
    // colour, so these gaps appear as dividing lines.
    auto seam = [&area] { area.removeFromTop(1); };
    b.header = area.removeFromTop(34);
    seam();
    b.trackLabel = area.removeFromTop(14);
    b.trackA = area.removeFromTop(30);
    seam();
    b.trackB = area.removeFromTop(30);
    seam();
    b.fillsLabel = area.removeFromTop(14);
    b.fillsRow = area.removeFromTop(30);
    seam();
    b.playersLabel = area.removeFromTop(14);
    b.everyRow = area.removeFromTop(30);
    seam();
    for (int line = 0; line < 4; ++line) {
        auto row = area.removeFromTop(30);
        seam();
        // Players run line by line, even indexes on the left and odd ones on the right. The left
        // column takes at most 360 pixels, so a width of 721 gives 360, a seam of 1 and 360.
        b.players[static_cast<std::size_t>(line * 2)] = row.removeFromLeft(std::min(360, row.getWidth()));
        row.removeFromLeft(1);
        b.players[static_cast<std::size_t>(line * 2 + 1)] = row;
    }
    // The bands above use 325 pixels with their seams, and the render row gets whatever height is
    // left: 30 in a panel 355 high.
    b.renderRow = area;
    return b;
}

void CreatePanel::resized()
{
    // Each slice is cut from what the earlier ones left, so the order of the cuts sets the
    // positions. Areas for text drawn by the panel are stored here and used later in paint().
    const Bands b = bandsOf(getLocalBounds());

    auto header = b.header.reduced(10, 0);
    closeButton->setBounds(header.removeFromRight(22).withSizeKeepingCentre(22, 22));
    header.removeFromRight(14);
    titleArea = header.removeFromLeft(130);
    header.removeFromLeft(8);
    summaryArea = header;

    auto trackA = b.trackA;
    auto loopSlot = trackA.removeFromLeft(80);
    place(*loopPill, loopSlot.removeFromLeft(38), 38);
    loopSlot.removeFromLeft(4);
    place(*songPill, loopSlot.removeFromLeft(38), 38);
    trackA.removeFromRight(10);
    place(*keepKeyPill, trackA.removeFromRight(96), 96);
    trackA.removeFromRight(6);
    place(*keepBpmPill, trackA.removeFromRight(96), 96);

    auto trackB = b.trackB;
    trackB.removeFromRight(10);
    place(energyBars, trackB.removeFromRight(75), 75);
    trackB.removeFromRight(6);
    energyLabelArea = trackB.removeFromRight(46);
    // 92 is the 80 of a player row's number pill plus its 12 gap, so the section pills, and the
    // fill pills below, start in line with the left column's instrument cells.
    trackB.removeFromLeft(92);
    for (int i = 0; i < 6; ++i) {
        const int w = kSectionWidths[static_cast<std::size_t>(i)];
        place(*sectionPills[static_cast<std::size_t>(i)], trackB.removeFromLeft(w), w);
        trackB.removeFromLeft(4);
    }

    auto fills = b.fillsRow;
    fills.removeFromRight(10);
    fillsCaptionArea = fills.removeFromRight(180);
    fills.removeFromLeft(92);
    for (auto& pill : fillPills) {
        place(*pill, fills.removeFromLeft(26), 26);
        fills.removeFromLeft(4);
    }

    auto sources = [](juce::Rectangle<int>& band, Pill& ai, Pill& midi, Pill& rnd) {
        // The three pills and their gaps take 144 of the 154 pixels, leaving a margin of 10 on the
        // right. The band is passed by reference, so the caller goes on with what remains to the
        // left.
        auto slot = band.removeFromRight(154);
        place(ai, slot.removeFromLeft(44), 44);
        slot.removeFromLeft(4);
        place(midi, slot.removeFromLeft(48), 48);
        slot.removeFromLeft(4);
        place(rnd, slot.removeFromLeft(44), 44);
    };
    auto every = b.everyRow;
    sources(every, *everyAiPill, *everyMidiPill, *everyRndPill);
    auto onOff = every.removeFromLeft(80);
    place(*allOnPill, onOff.removeFromLeft(38), 38);
    onOff.removeFromLeft(4);
    place(*allOffPill, onOff.removeFromLeft(38), 38);
    every.removeFromLeft(12);
    everyLabelArea = every.withTrimmedRight(std::min(8, every.getWidth()));

    for (int i = 0; i < 8; ++i) {
        auto& row = rows[static_cast<std::size_t>(i)];
        auto cell = b.players[static_cast<std::size_t>(i)];
        sources(cell, *row.ai, *row.midi, *row.rnd);
        row.number->setBounds(cell.removeFromLeft(80));
        cell.removeFromLeft(12);
        // The cell gets the leftover width: in a row of 360 that is 360 - 154 - 80 - 12 - 8 = 106.
        // The min keeps the width from going below zero in a very narrow panel.
        const auto rest = cell.withTrimmedRight(std::min(8, cell.getWidth()));
        place(*row.cell, rest, rest.getWidth());
    }

    auto render = b.renderRow.reduced(10, 0);
    const auto renderSlot = render.removeFromRight(170);
    place(*renderPill, renderSlot, 170);
    place(grab, renderSlot, 170);
    render.removeFromRight(10);
    // Placed from the right, so on screen the three read SAMPLES, JORV, MIDI, with one-pixel gaps
    // that make them look like one group.
    place(*midiPill, render.removeFromRight(54), 54);
    render.removeFromRight(1);
    place(*jorvPill, render.removeFromRight(64), 64);
    render.removeFromRight(1);
    place(*samplesPill, render.removeFromRight(76), 76);
    render.removeFromRight(10);
    statusArea = render;
}

void CreatePanel::paint(juce::Graphics& g)
{
    g.fillAll(theme::seam);
    const Bands b = bandsOf(getLocalBounds());
    g.setColour(theme::panelHi);
    g.fillRect(b.header);
    g.fillRect(b.renderRow);
    g.setColour(theme::bg);
    for (const auto& r : {b.trackLabel, b.fillsLabel, b.playersLabel})
        g.fillRect(r);
    g.setColour(theme::panel2);
    for (const auto& r : {b.trackA, b.trackB, b.fillsRow, b.everyRow})
        g.fillRect(r);
    for (int i = 0; i < 8; ++i) {
        // Without a record the rows get the background of switched-on players.
        const bool on = settings == nullptr || settings->slots[static_cast<std::size_t>(i)].on;
        g.setColour(on ? theme::panel : theme::sunken);
        g.fillRect(b.players[static_cast<std::size_t>(i)]);
    }

    const auto& label = theme::mono(8.0f, true);
    const bool song = settings != nullptr && settings->song;
    auto text = [&g](const juce::Font& f, juce::Colour c, const juce::String& t, juce::Rectangle<int> r,
                    juce::Justification j) {
        g.setColour(c);
        theme::drawTextLine(g, f, t, r, j);
    };
    text(label, theme::dim, "CREATE SETTINGS", titleArea, juce::Justification::centredLeft);
    text(label, theme::dim, juce::String::fromUTF8("1  \xc2\xb7  THE TRACK"), b.trackLabel.withTrimmedLeft(10),
        juce::Justification::centredLeft);
    text(label, theme::dim, juce::String::fromUTF8("2  \xc2\xb7  THE FILLS"), b.fillsLabel.withTrimmedLeft(10),
        juce::Justification::centredLeft);
    text(label, theme::dim, juce::String::fromUTF8("3  \xc2\xb7  THE PLAYERS"), b.playersLabel.withTrimmedLeft(10),
        juce::Justification::centredLeft);
    text(label, theme::dim2, juce::String::fromUTF8("EVERY PLAYER \xe2\x86\x92"), everyLabelArea,
        juce::Justification::centredRight);
    text(label, song ? theme::dim : theme::dim2, "ENERGY", energyLabelArea, juce::Justification::centredRight);
    text(label, song ? theme::dim2 : theme::dim2.withAlpha(static_cast<juce::uint8>(0x8c)),
        "A ONE-BAR IDEA AT EACH SEAM", fillsCaptionArea, juce::Justification::centredRight);
    if (settings != nullptr)
        text(theme::mono(10.0f, false), theme::dim, summary(), summaryArea, juce::Justification::centredRight);
    text(theme::mono(10.0f, false), status.startsWith("switch") ? theme::amber : theme::dim2, status, statusArea,
        juce::Justification::centredRight);
}

juce::String CreatePanel::describeInstrumentCells() const
{
    juce::String out;
    for (int i = 0; i < 8; ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        const auto& cell = *row.cell;
        // A cell of the usual height 22 gives a text size of 9, since half its height is above
        // that limit; a lower cell scales the text down with it.
        const float size = std::min(static_cast<float>(cell.getHeight()) * 0.5f, 9.0f);
        const double width = theme::textWidthF(theme::mono(size, true), row.cellText);
        // The verdict uses the unrounded width, so 106.04 in a cell of 106 is printed as 106.0 and
        // still reads CUT, while an exact 106 fits.
        out << "cell " << (i + 1) << " '" << row.cellText << "' " << oneDecimal(width) << " px in "
            << cell.getWidth() << (static_cast<double>(cell.getWidth()) < width ? " CUT" : " fits") << "\n";
    }
    return out;
}

} // namespace jorv::ui
