// The writer waves on the producer's pool: which writer sections a sheet has, the heroes'
// sections first and the rest after them with the heroes' parts in their prompts, one chat
// call per section, its reply read into parts for the section's strips, and the countdown that
// starts the next stage (wave 2, then the arranger, fills and transitions calls) and ends the
// build with onDone.
#include "services/ai/AiProducer.h"

#include "jorv/library/NoteName.h"
#include "services/ai/ProducerText.h"
#include "services/ai/ReplyValues.h"
#include "services/ai/SongCalls.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

// A section needs a chat call only when one of its strips has a role other than arp or fx. A
// section made up solely of those two still passes through runSection, which then delivers an
// empty result for it.
bool AiProducer::sectionWrites(int section) const
{
    for (std::size_t i = 0; i < 8; ++i)
        if (sheet.sectionOf[i] == section && sheet.role[i] != band::Role::arp && sheet.role[i] != band::Role::fx)
            return true;
    return false;
}

void AiProducer::queue(std::function<void()> job)
{
    pool.addJob(std::move(job));
}

void AiProducer::endBuild()
{
    // The posted message owns this copy, so it never reads the member on the message thread after
    // running has gone false.
    Callbacks copy = callbacks;
    running.store(false);
    juce::MessageManager::callAsync([copy = std::move(copy)] {
        if (copy.onDone)
            copy.onDone();
    });
}

void AiProducer::planWaves()
{
    std::vector<int> all;
    // Strips share sections, so duplicates are dropped and strip order is kept: sectionOf starting
    // 0, 0, 1, 2, with -1 for the rest, gives 0, 1, 2.
    for (const int s : sheet.sectionOf)
        if (s >= 0 && s <= 4 && std::find(all.begin(), all.end(), s) == all.end())
            all.push_back(s);
    // With no section there would be no job to count pending down, so the build has to be ended
    // here.
    if (all.empty()) {
        endBuild();
        return;
    }
    const std::vector<int> heroes = sheet.heroSections();
    std::vector<int> waveOne;
    std::vector<int> second;
    for (const int s : all) {
        // Without heroes the whole list goes into wave one and waveTwo stays empty. With sections
        // 0, 1, 2 and hero section 2, wave one is 2 and wave two is 0, 1.
        if (heroes.empty() || std::find(heroes.begin(), heroes.end(), s) != heroes.end())
            waveOne.push_back(s);
        else
            second.push_back(s);
    }
    {
        std::lock_guard<std::mutex> lock(partsMutex);
        heroParts = {};
        writtenParts = {};
    }
    // This and the follow-up fields below are set before launchWave, because the last job to
    // finish reads them in finishOne on a pool thread.
    waveTwo = std::move(second);

    // The follow-ups, started once the writers are done.
    arrangerSections.clear();
    // The value -1 means no fills call, and therefore no transitions call either.
    fillSection = -1;
    fillBand = {};
    fillCount = 0;
    const library::SongSheet& song = sheet.song;
    if (song.anchor >= 0) {
        if (song.sections.size() >= 2)
            for (const int s : all)
                if (sectionWrites(s))
                    arrangerSections.push_back(s);
        if (!song.sections.empty() && constraints.song) {
            // The requested count is held between 1 and 6, so a request of 0 still gives one fill.
            fillCount = std::clamp(constraints.fills, 1, 6);
            // Strips without a section are dropped here, which lets the code below take a marked
            // strip's section as the call's section without meeting -1.
            for (std::size_t i = 0; i < 8; ++i)
                fillBand[i] = song.fillBand[i] && sheet.sectionOf[i] != -1;
            fillSection = std::find(all.begin(), all.end(), 0) != all.end() ? 0 : all.front();
            // When no strip is left marked, the fills go to the strips of the chosen section.
            if (std::none_of(fillBand.begin(), fillBand.end(), [](bool b) { return b; })) {
                for (std::size_t i = 0; i < 8; ++i)
                    fillBand[i] = sheet.sectionOf[i] == fillSection;
            } else {
                // Section 0 keeps the fills call if a marked strip plays in it. Otherwise the
                // lowest marked strip decides: marks on strips 3 and 5, in sections 2 and 1, give
                // section 2.
                bool drumsPlay = false;
                int lowest = -1;
                for (std::size_t i = 0; i < 8; ++i)
                    if (fillBand[i]) {
                        drumsPlay = drumsPlay || sheet.sectionOf[i] == 0;
                        if (lowest < 0)
                            lowest = static_cast<int>(i);
                    }
                if (!drumsPlay)
                    fillSection = sheet.sectionOf[static_cast<std::size_t>(lowest)];
            }
        }
    }
    launchWave(1, waveOne);
}

void AiProducer::launchWave(int wave, const std::vector<int>& sections)
{
    // The count is stored before any job is queued, since a job may finish at once and its
    // countdown must start from the full number.
    pending.store(static_cast<int>(sections.size()));
    for (const int section : sections)
        queue([this, section, wave] { runSection(section, wave); });
}

AiProducer::SectionResult AiProducer::parseSectionReply(int section, const juce::String& replyText, const Sheet& sheet,
    const std::array<std::vector<std::string>, 18>* stylesHeld)
{
    SectionResult result;
    result.section = section;
    result.wave = 1;
    // The strips are marked before the reply is read, so even an unreadable reply returns a result
    // that says which strips it concerns.
    for (std::size_t i = 0; i < 8; ++i)
        result.mine[i] = sheet.sectionOf[i] == section;
    const int tonic = sheet.recipe.target.root ? library::semitoneOf(*sheet.recipe.target.root) : -1;

    juce::var reply;
    const juce::Array<juce::var>* slots = nullptr;
    if (readReplyJson(replyText, reply) && isJsonObject(reply))
        slots = reply["slots"].getArray();
    if (slots == nullptr) {
        result.error = kUnreadableReply;
        return result;
    }
    for (const juce::var& e : *slots) {
        const int s = producer::optInt(e, "slot", -1);
        if (s < 0 || s > 7)
            continue;
        const auto si = static_cast<std::size_t>(s);
        // The model's slot number is not enough: an entry is taken only if the strip belongs to
        // this section, has an instrument and is neither arp nor fx, so one section's reply cannot
        // write into another's strips.
        const int instrument = sheet.recipe.slots[si].instrument;
        if (sheet.sectionOf[si] != section || instrument == -1 || sheet.role[si] == band::Role::arp
            || sheet.role[si] == band::Role::fx)
            continue;
        if (sheet.engine[si] == kKit) {
            readKitPart(e, "lanes", sheet.kit[si].padMask, result.parts[si]);
            continue;
        }
        if (sheet.engine[si] == kSample) {
            // Style words do not end the entry: a sample strip goes on to have its notes read
            // below. If no word survives the filter, styles is left untouched.
            auto words = producer::heldOnly(
                producer::canonicalTags(producer::styleWordsFrom(e, "style")), instrument, stylesHeld);
            if (!words.empty())
                result.styles[si] = std::move(words);
        }
        // When the anchor is a loop, the master strip takes no notes from the reply. The check
        // comes after the style words so that a sample strip still gets those.
        if (s == sheet.master && library::isLoopAnchor(sheet.anchor))
            continue;
        const std::optional<RoleContext> context = roleContextFor(sheet, s);
        readPart(e, instrument, tonic, "grid", result.parts[si], context ? &*context : nullptr);
    }
    return result;
}

void AiProducer::runSection(int section, int wave)
{
    const juce::String label = juce::String("writer:") + songcalls::roleWord(section) + " wave " + juce::String(wave);
    juce::String reply;
    juce::String error;
    SectionResult result;
    // Each path from here on must call finishOne exactly once. A missed call would leave pending
    // above zero and the build would never end; an extra one would start the next stage early.
    if (sectionWrites(section)) {
        const juce::String system = writerSystemPrompt(section, sheet.genre_sheet, vocab);
        const juce::String user = writerUserPrompt(section, wave);
        const bool ok = chat(label, system, user, reply, error);
        if (cancelled.load()) {
            finishOne(wave);
            return;
        }
        if (ok) {
            result = parseSectionReply(section, reply, sheet, &stylesHeld);
        } else {
            // A failed call still delivers a result, with the error, the strip marks and empty
            // parts.
            result.section = section;
            for (std::size_t i = 0; i < 8; ++i)
                result.mine[i] = sheet.sectionOf[i] == section;
            result.error = error;
        }
    } else {
        if (cancelled.load()) {
            finishOne(wave);
            return;
        }
        result.section = section;
        for (std::size_t i = 0; i < 8; ++i)
            result.mine[i] = sheet.sectionOf[i] == section;
    }
    // parseSectionReply sets wave 1 by default, so the real wave is written over it here.
    result.wave = wave;
    {
        // The parts are stored before finishOne, because the last countdown of wave one queues the
        // wave two jobs. Hero parts are taken from wave one alone.
        std::lock_guard<std::mutex> lock(partsMutex);
        if (wave == 1)
            for (const int strip : {sheet.master, sheet.hero2})
                if (strip >= 0 && strip <= 7 && result.mine[static_cast<std::size_t>(strip)])
                    heroParts[static_cast<std::size_t>(strip)] = result.parts[static_cast<std::size_t>(strip)];
        for (std::size_t i = 0; i < 8; ++i)
            if (result.mine[i])
                writtenParts[i] = result.parts[i];
    }
    // The result is moved away here, so this has to follow the copying of its parts above. Posting
    // it before finishOne also puts onSection in the message queue ahead of onDone.
    juce::MessageManager::callAsync([copy = callbacks, result = std::move(result)] {
        if (copy.onSection)
            copy.onSection(result);
    });
    finishOne(wave);
}

void AiProducer::finishOne(int stage)
{
    // fetch_sub returns the old value, so with three jobs the results are 2, 1 and 0, and just the
    // job that reaches 0 moves the build on.
    if (pending.fetch_sub(1) - 1 != 0)
        return;
    if (stage == 1 && !waveTwo.empty() && !cancelled.load()) {
        const std::vector<int> sections = std::exchange(waveTwo, {});
        launchWave(2, sections);
        return;
    }
    // Stage 1 comes straight here when there is no wave two. Stage 3 is excluded, so the
    // follow-ups run once and then lead to endBuild.
    if (stage != 3 && !cancelled.load() && (!arrangerSections.empty() || fillSection != -1)) {
        const std::vector<int> arrangers = std::exchange(arrangerSections, {});
        const int fills = std::exchange(fillSection, -1);
        const bool transitions = fills != -1 && sheet.song.sections.size() >= 2;
        // Three arranger sections with fills and transitions make 5. As in launchWave, the sum is
        // stored before the first job is queued.
        pending.store(static_cast<int>(arrangers.size()) + (fills != -1 ? 1 : 0) + (transitions ? 1 : 0));
        for (const int s : arrangers)
            queue([this, s] { runArranger(s); });
        if (fills != -1)
            queue([this, fills] { runFills(fills); });
        if (transitions)
            queue([this, fills] { runTrans(fills); });
        return;
    }
    endBuild();
}

} // namespace jorv::ui
