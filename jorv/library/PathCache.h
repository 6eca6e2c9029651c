// The memory of a document cache: a sample path's answer (a document or the word that there
// is none) kept from its first lookup until `landed` names the path again.
//
// The file is read outside the lock, so several threads may read the same file at once; the
// first answer stored wins. Every `landed` raises a generation counter, and a lookup that was
// reading while the counter moved returns its answer without keeping it: an answer read
// before a new document landed never outlives it.
//
// Safe to use from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace jorv::library {

template <class Answer> class PathCache {
public:
    // The remembered answer for `path`, else `read(path)`, remembered unless a `landed` ran
    // meanwhile.
    template <class Read> Answer find(const std::string& path, Read&& read)
    {
        std::uint64_t seen = 0;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (const auto it = answers_.find(path); it != answers_.end())
                return it->second;
            seen = generation_;
        }
        Answer answer = read(path);
        const std::lock_guard<std::mutex> hold(lock_);
        if (generation_ != seen)
            return answer;
        const auto [it, inserted] = answers_.try_emplace(path, std::move(answer));
        return it->second;
    }

    // Forgets the path's answer and moves the generation on, in every case.
    void landed(const std::string& path)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        answers_.erase(path);
        ++generation_;
    }

    std::uint64_t generation() const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return generation_;
    }
    std::size_t remembered() const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return answers_.size();
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, Answer> answers_;
    std::uint64_t generation_ = 0;
};

} // namespace jorv::library
