// What the AI tagger's tests share: a private home with the keychain off, the loopback chat
// service with the client pointed at it, short waits, a library the owner merges into, the
// callbacks' records, and replies made from a batch prompt's file numbers.
#pragma once

#include "services/ai/AiTagger.h"
#include "services/library/TagLibrary.h"
#include "tests/support/FakeChatServer.h"
#include "tests/support/GuiHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace jorv::test {

inline constexpr const char* kTaggerKey = "sk-proj-TAGGERTESTKEY0123456789abcdef";

// The file numbers of a batch prompt.
inline std::vector<int> fileNumbers(const std::string& prompt)
{
    std::vector<int> out;
    std::istringstream lines(prompt);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            out.push_back(std::stoi(line));
    return out;
}

// A reply giving every file of the request a genre and a style word, or only the first
// `only` files.
inline std::string answerAll(const HttpRequest& request, int only = 1 << 30)
{
    std::string json = "{";
    int n = 0;
    for (const int number : fileNumbers(request.userPrompt())) {
        if (n++ >= only)
            break;
        json += (json.size() > 1 ? "," : "") + std::string("\"") + std::to_string(number)
            + "\":{\"g\":\"house\",\"s\":[\"dark\"],\"k\":\"loop\"}";
    }
    return json + "}";
}

// Everything a tagger test needs: a private home with the keychain off, the fake service and
// the client pointed at it, short waits, a library the owner merges into, and the callbacks'
// records.
struct TaggerRig {
    TaggerRig()
        : origins(server.origin())
    {
        setenv("JORV_NO_KEYCHAIN", "1", 1);
        ui::AiTagger::Timing t;
        t.secondAttemptWaitMs = 20;
        t.firstRateLimitWaitMs = 5;
        ui::AiTagger::setTimingForTests(t);
        ui::ChatLimits limits;
        limits.timeoutMs = 30000;
        ui::setChatLimitsForTests(limits);
        config.provider = ui::Provider::openai;
        config.setKey(ui::Provider::openai, kTaggerKey);
        library.supportFolder().createDirectory();
    }
    ~TaggerRig()
    {
        ui::AiTagger::setTimingForTests({});
        ui::setChatLimitsForTests({});
        unsetenv("JORV_NO_KEYCHAIN");
    }

    // `count` empty audio files under the pack, in three folders.
    std::vector<juce::File> makePack(int count)
    {
        std::vector<juce::File> files;
        const char* folders[] = {"Drums", "Bass", "Keys"};
        for (int i = 0; i < count; ++i) {
            const auto f = pack.getChildFile(folders[i % 3]).getChildFile("Sample " + juce::String(i) + ".wav");
            EXPECT_TRUE(f.create());
            files.push_back(f);
        }
        return files;
    }

    // Starts a run once the last one's thread has ended (its result may land a moment before).
    bool start(bool resendAll = false)
    {
        tagger->waitForThreadToExit(10000);
        return tagger->start(
            pack, config, library.vocab, library.store, resendAll,
            [this](std::vector<library::SampleTags> rows, ui::AiTagger::Progress p) {
                order.push_back('n');
                named = std::move(rows);
                namedProgress = p;
            },
            [this](std::vector<library::SampleTags> rows, ui::AiTagger::Progress) {
                order.push_back('b');
                // The owner's merge: into the library, saved at once.
                batchRows += static_cast<int>(rows.size());
                for (const auto& row : rows)
                    merged.insert(row.path);
                library.store.merge(rows);
                library.save();
            },
            [this](ui::AiTagger::Progress p) {
                order.push_back('p');
                last = p;
            },
            [this](ui::AiTagger::Result r) {
                order.push_back('d');
                result = std::move(r);
                done = true;
            });
    }

    bool waitDone(int ms = 60000)
    {
        return GuiHome::pumpUntil([this] { return done; }, ms);
    }

    GuiHome env;
    FakeChatServer server;
    jorv::test::ScopedChatOrigins origins;
    ui::AiConfig config;
    ui::TagLibrary library {env.home.home().getChildFile("support")};
    juce::File pack = env.home.home().getChildFile("Packs/Test Pack");
    std::unique_ptr<ui::AiTagger> tagger = std::make_unique<ui::AiTagger>();

    std::string order;
    std::vector<library::SampleTags> named;
    ui::AiTagger::Progress namedProgress;
    ui::AiTagger::Progress last;
    std::set<std::string> merged;
    int batchRows = 0;
    ui::AiTagger::Result result;
    bool done = false;
};

} // namespace jorv::test
