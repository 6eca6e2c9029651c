// The option leader: a song option led by a strip whose part has to be written asks the
// writer that owns the strip for its section again, as if that strip were the master with
// the option's anchor. One chat call on the pool; the producer is busy meanwhile (no build
// starts) and its sheet is put back as it was when the result lands.
#include "services/ai/AiProducer.h"

namespace jorv::ui {

bool AiProducer::writeLeader(const LeaderPlan& plan, std::function<void(SectionResult)> done)
{
    if (running.exchange(true))
        return false;
    callCount.store(0);
    auto before = std::make_shared<const Sheet>(sheet);
    auto blockBefore = std::make_shared<const juce::String>(masterBlock);
    sheet.master = plan.slot;
    sheet.hero2 = -1;
    sheet.anchor = plan.anchor;
    const int writer = plan.slot >= 0 && plan.slot <= 7 ? sheet.sectionOf[static_cast<std::size_t>(plan.slot)] : -1;
    // The writer reads THE MASTER block: it has to name the leader, not the build's master.
    masterBlock = masterBlockFor(sheet, nullptr, nullptr);
    cancelled.store(false);
    cancelToken.rearm();

    queue([this, writer, before, blockBefore, done = std::move(done)]() mutable {
        SectionResult result;
        if (writer >= 0) {
            juce::String reply;
            juce::String error;
            if (askWriter(writer, "(option leader)", writerUserPrompt(writer, 1), reply, error))
                result = parseSectionReply(writer, reply, sheet, &stylesHeld);
            else
                result.error = error;
        }
        result.section = writer;
        juce::MessageManager::callAsync(
            [this, alive = aliveToken, before, blockBefore, done = std::move(done), result = std::move(result)] {
                if (!alive->load())
                    return;
                sheet = *before;
                masterBlock = *blockBefore;
                running.store(false);
                if (done)
                    done(result);
            });
    });
    return true;
}

} // namespace jorv::ui
