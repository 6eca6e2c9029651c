// The writer of the song options' written leaders, as the options use it: whether it is busy
// with a job, how many model calls its last build or leader made, and writing one leader's
// part (one model call; the answer comes back on the message thread). The AI producer stands
// behind it (ProducerWriter); tests put a writer of their own in its place.
#pragma once

#include "services/ai/AiProducer.h"

#include <functional>

namespace jorv::ui {

class LeaderWriter {
public:
    virtual ~LeaderWriter() = default;
    virtual bool busy() const = 0;
    virtual int modelCalls() const = 0;
    // False, and `done` never called, while another job runs.
    virtual bool writeLeader(const AiProducer::LeaderPlan& plan, std::function<void(AiProducer::SectionResult)> done)
        = 0;
};

class ProducerWriter final : public LeaderWriter {
public:
    explicit ProducerWriter(AiProducer& p)
        : producer(p)
    {
    }
    bool busy() const override { return producer.isRunning(); }
    int modelCalls() const override { return producer.callCount.load(); }
    bool writeLeader(const AiProducer::LeaderPlan& plan, std::function<void(AiProducer::SectionResult)> done) override
    {
        return producer.writeLeader(plan, std::move(done));
    }

    AiProducer& producer;
};

} // namespace jorv::ui
