// A stem model that waits at a gate, so tests decide when each model call ends.
#pragma once

#include "jorv/stems/StemModel.h"
#include "tests/support/SampleFixtures.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace jorv::stems::test {

// A mono sine of `frames` at 44.1 kHz whose phase moves `step` radians a frame: something
// for a worker to separate.
inline std::shared_ptr<const SampleData> workerSine(int frames, float level, float step)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)] = level * std::sin(step * static_cast<float>(k));
    return jorv::test::makeSample(std::move(x), {}, 44100.0f);
}

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int permits = 0; // model calls allowed to end
    int waiting = 0; // model calls waiting at the gate
    int calls = 0; // model calls that ended with an answer
    int made = 0; // models the factory made
    bool fail = false;

    void allow(int n = 1)
    {
        std::lock_guard<std::mutex> lock(mutex);
        permits += n;
        changed.notify_all();
    }

    // Waits (up to a generous limit) until `pred` holds under the gate's lock.
    template <class P> bool await(P pred)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), pred);
    }
};

class GateModel : public StemModel {
public:
    explicit GateModel(std::shared_ptr<Gate> gate)
        : gate_(std::move(gate))
    {
    }

    bool run(const SegmentIn&, const SegmentOut& out, const std::atomic<bool>* cancel) override
    {
        const auto raised = [cancel] { return cancel != nullptr && cancel->load(); };
        std::unique_lock<std::mutex> lock(gate_->mutex);
        ++gate_->waiting;
        gate_->changed.notify_all();
        // Like a real prediction, this is not interrupted; a raised flag only lets it end early.
        while (gate_->permits == 0 && !raised())
            gate_->changed.wait_for(lock, std::chrono::milliseconds(1));
        --gate_->waiting;
        gate_->changed.notify_all();
        if (raised())
            return false;
        --gate_->permits;
        ++gate_->calls;
        if (gate_->fail)
            return false;
        lock.unlock();
        std::memset(out.spec, 0, elementsOf(kSpecOut) * sizeof(float));
        std::memset(out.time, 0, elementsOf(kTimeOut) * sizeof(float));
        return true;
    }

    const char* name() const override { return "gate"; }

private:
    std::shared_ptr<Gate> gate_;
};

inline StemModelFactory gateFactory(const std::shared_ptr<Gate>& gate)
{
    return [gate] {
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            ++gate->made;
        }
        return std::make_unique<GateModel>(gate);
    };
}

// Polls a condition that another thread makes true (up to a generous limit).
template <class P> bool eventually(P pred)
{
    for (int i = 0; i < 60000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

} // namespace jorv::stems::test
