// The song options of a CREATE: setting them up once the build is done (option 1 is the song
// as it landed, one more per leader plan of the producer's sheet), building them one at a
// time (a heard library loop decoded on the options pool, or a part the producer writes with
// one model call), planning a failed one again or dropping it, and the requests that land an
// option on the hand-over bar as one scene payload with its master, its progression and its
// cell parts, or let it ride the song's next section.
//
// Called by CreateFlow when a build is done, by the chord screen's option row and arrows
// (through the window), and by the project code (restoreOptions, the saved slots). Results of
// the pool and of the leader writer come back on the message thread and do nothing once the
// controller is gone or the build has been replaced. Message thread only; the pool's jobs
// only decode.
#pragma once

#include "app/JobPool.h"
#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/Hearing.h"
#include "services/master/LeaderWalk.h"
#include "ui/create/CreateHost.h"
#include "ui/create/LeaderWriter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace jorv::ui {

class SongOptions : private CreateParts {
public:
    using CellParts = std::vector<SessionData::Option::CellPart>;

    SongOptions(const CreateParts& parts, JobPool& pool)
        : CreateParts(parts)
        , pool(pool)
    {
    }

    // After a CREATE has landed: option 1 is the song as it landed, then one option per leader
    // plan of the producer's sheet (ten at most); the first ones start building.
    void startOptions();
    // No option, none building or asked for: the last song's options are gone.
    void forgetOptions();
    // What a saved session keeps of the options: the slots, the one that plays holding a copy
    // of the session as it stands (built, without the options).
    void captureInto(SessionData& session) const;
    // An opened project's options, with one leader plan per option and nothing building.
    void restoreOptions(const SessionData::Options& saved);
    // Starts the next waiting option the rule allows; one build at a time.
    void pumpOptions();
    // The melodic half of the CREATE's song, fills and transitions rows, as cell parts.
    CellParts songCellsNow();
    // The chord screen's option counters, ready marks and name.
    void refreshOptionRow();
    // Builds option n from its plan: a heard library loop (no model call) or a written part.
    void buildOption(int n);
    // A build that cannot go on: the option fails, is planned again or dropped, the next starts.
    void optionFailed(int n, const juce::String& why);
    // A written leader's part has come back for option n.
    void landLeaderPart(int n, int leader, int slot, std::shared_ptr<SessionData> session, int oldMaster,
        bool silenceOld, const AiProducer::SectionResult& result);
    // A heard loop's decode has come back for option n.
    void landOptionLoop(int n, const std::string& path, std::shared_ptr<const SessionData> session,
        std::shared_ptr<const SampleData> sample);
    // Another anchor or leader for failed option n (true), or the option is dropped (false).
    bool replanOption(int n);
    // Asks for option `index` to land: refused while not built, waits for its samples or an
    // armed scene, else lands.
    void requestOption(int index);
    void optionSampleDecoded(const std::string& path, std::shared_ptr<const SampleData> sample);
    void landOption(int index);
    // The option's record of a player differs from the live player (by counts).
    bool optionMoves(const SessionData& session, int player);
    // Writes cell parts into the song's scene cells.
    void applySongCells(const CellParts& cells);
    LeaderWriter& leaderWriterNow();
    // The hearing cached for a library file (hearingLookup in its place when set).
    std::optional<harmony::Hearing> cachedHearing(const std::string& path) const;
    // The build's sheet has strips whose parts a writer writes.
    bool sheetWritesParts() const;
    // Decodes a file for the options pool; stops at the next chunk once the pool stops.
    static std::shared_ptr<const SampleData> decodeForOptions(const std::string& path, const std::atomic<bool>& stop);

    std::vector<SessionData::Option> slots; // the song options; 0 is the CREATE itself
    int current = 0; // the option that plays
    std::vector<AiProducer::LeaderPlan> plans; // one per option; 0 a placeholder
    int building = -1; // the option being built
    int requested = -1; // the option asked for that waits to land
    std::set<std::string> decoding; // files a request's decode job is decoding or will
    std::set<std::string> undecodable; // files that would not decode since the request began
    std::map<int, int> replanCounts; // times each option index was planned again
    std::map<std::string, std::shared_ptr<const SampleData>> loops; // decoded for options, by path
    std::unique_ptr<LeaderWriter> leaderWriter; // the producer's unless a test set one
    std::function<std::optional<harmony::Hearing>(const std::string&)> hearingLookup; // tests

private:
    // What building option n works from: the build it belongs to, the project's key, the copy
    // of option 1's session it changes, and the old master the leader silences.
    struct OptionBuild {
        int n = 0;
        int leader = -1;
        std::int64_t number = 0;
        std::optional<harmony::calculator::Key> key;
        std::shared_ptr<SessionData> session;
        int oldMaster = -1;
        bool silenceOld = false;
    };

    // The written way of buildOption: one model call writes the leader's part.
    void writeOptionLeader(const OptionBuild& b, const SessionData::Player& leaderRecord);
    // The loop way: a heard library loop with a stated key leads, decoded on the pool.
    void buildOptionLoop(const OptionBuild& b, const SessionData::Player& leaderRecord);
    // The loops the loop way tries, in order; `pick` becomes the first when it names none.
    std::vector<std::string> optionLoopsToTry(const OptionBuild& b, int instrument, bool chordLoop, std::string& pick);
    // The loops heard surely as chords move before the others, each group in its order.
    void sureChordsFirst(std::vector<std::string>& tried, const harmony::calculator::Key& key);
    // The progression the picked loop gives its option.
    SessionData::Progression optionLoopProgression(const OptionBuild& b, const LeaderCandidate& candidate,
        const std::string& pick, const std::vector<std::string>& tried, bool chordLoop);
    // The leader's record set to play the picked loop.
    void seatOptionLoop(SessionData::Player& r, const std::string& pick, const LeaderCandidate& candidate);

    // The steps of landOption.
    struct LandingStrips;
    // The option being left keeps the live project and song cells it is left with.
    void keepLeftOption();
    // The option rides the song's next section instead of a hand-over bar of its own.
    void rideNextSection(int index);
    LandingStrips landingStrips(const SessionData& session);
    // The players' book, the strips and the rolls follow the strips the payload changed.
    void mirrorLandedStrips(const SessionData& session, const LandingStrips& landing, std::int64_t bar, bool playing);
    void logLanded(int index, const std::vector<int>& changed, std::int64_t bar);

    JobPool& pool;
    // What the pool's and the writer's answers hold on to: gone with the controller.
    std::shared_ptr<char> life = std::make_shared<char>();
};

} // namespace jorv::ui
