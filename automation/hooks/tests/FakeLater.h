// The hooks' deferred actions kept, and run as the message loop would: first-turn posts in
// order, then second-turn posts, then delayed ones by due time (ties in posting order). An
// action that defers more is handed this Later; what it defers waits for the next run.
#pragma once

#include "automation/hooks/StartupHooks.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::hooks::test {

struct FakeLater : Later {
    struct Entry {
        std::string kind;
        int ms = 0;
        Action action;
    };
    std::vector<Entry> entries;

    void async(Action a) override { entries.push_back({"async", 0, std::move(a)}); }
    void secondTurn(Action a) override { entries.push_back({"second", 0, std::move(a)}); }
    void after(int ms, Action a) override { entries.push_back({"after", ms, std::move(a)}); }
    void asyncChained(Chained a) override { async(handedThis(std::move(a))); }
    void afterChained(int ms, Chained a) override { after(ms, handedThis(std::move(a))); }
    Action handedThis(Chained a)
    {
        return [this, a = std::move(a)](Target& t) { a(t, *this); };
    }

    // The kinds and delays waiting, in posting order ("async", "second", "after MS").
    std::vector<std::string> schedule() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.kind == "after" ? "after " + std::to_string(e.ms) : e.kind);
        return out;
    }
    void runAll(Target& t)
    {
        auto pending = std::move(entries);
        entries.clear();
        std::stable_sort(pending.begin(), pending.end(), [](const Entry& a, const Entry& b) {
            const auto rank = [](const Entry& e) { return e.kind == "async" ? 0 : e.kind == "second" ? 1 : 2; };
            return rank(a) != rank(b) ? rank(a) < rank(b) : a.ms < b.ms;
        });
        for (auto& e : pending)
            e.action(t);
    }
};

} // namespace jorv::ui::hooks::test
