// Note models for the tests of the listeners: one that hears a single held pitch, one whose
// every run fails, and one that holds its run until the test lets it go or the run is
// cancelled. Each counts its runs.
#pragma once

#include "jorv/harmony/NoteModel.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace jorv::test {

struct ModelCounts {
    std::atomic<int> made {0};
    std::atomic<int> runs {0};
    std::atomic<bool> entered {false}; // a held run has begun
    std::atomic<bool> release {false}; // lets held runs finish
};

class FakeNoteModel : public harmony::NoteModel {
public:
    enum class Mode { tone, fail, hold };

    FakeNoteModel(Mode mode, std::shared_ptr<ModelCounts> counts)
        : mode_(mode)
        , counts_(std::move(counts))
    {
        ++counts_->made;
    }

    bool run(const float*, std::size_t count, harmony::Posteriorgram& out, const std::atomic<bool>& cancel) override
    {
        ++counts_->runs;
        out = {};
        if (mode_ == Mode::fail)
            return false;
        if (mode_ == Mode::hold) {
            counts_->entered = true;
            while (!counts_->release && !cancel)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (cancel)
            return false;
        // MIDI 57 held from the second frame to the end.
        const int frames = std::max(8, static_cast<int>(count * 86 / harmony::kModelRate));
        out.frames = frames;
        out.note.assign(static_cast<std::size_t>(frames) * harmony::kNoteColumns, 0.0f);
        out.onset.assign(static_cast<std::size_t>(frames) * harmony::kNoteColumns, 0.0f);
        out.contour.assign(static_cast<std::size_t>(frames) * harmony::kContourColumns, 0.0f);
        const int column = 57 - harmony::kLowestNote;
        for (int f = 1; f < frames; ++f)
            out.note[static_cast<std::size_t>(f * harmony::kNoteColumns + column)] = 0.9f;
        out.onset[static_cast<std::size_t>(1 * harmony::kNoteColumns + column)] = 0.9f;
        return true;
    }

private:
    Mode mode_;
    std::shared_ptr<ModelCounts> counts_;
};

// A maker for the listeners' model seams.
inline auto fakeModels(FakeNoteModel::Mode mode, std::shared_ptr<ModelCounts> counts)
{
    return [mode, counts](
               int) -> std::unique_ptr<harmony::NoteModel> { return std::make_unique<FakeNoteModel>(mode, counts); };
}

} // namespace jorv::test
