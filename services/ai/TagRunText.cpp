#include "services/ai/TagRunText.h"

#include <cmath>

namespace jorv::ui::runtext {

namespace {

constexpr const char* kSep = " \xc2\xb7 ";

std::string firstLineTrimmed(const std::string& text)
{
    const auto end = text.find_first_of("\r\n");
    std::string line = text.substr(0, end);
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

std::string percent(int known, int rows)
{
    if (rows <= 0)
        return "0%";
    return std::to_string((static_cast<long long>(known) * 100 + rows / 2) / rows) + "%";
}

} // namespace

long long roundHalfUp(double value)
{
    return static_cast<long long>(std::floor(value + 0.5));
}

std::string progressLine(const RunProgress& p)
{
    std::string line = "model: " + std::to_string(p.answered) + " of " + std::to_string(p.sent);
    if (p.kept > 0)
        line += " (" + std::to_string(p.kept) + " already answered, kept)";
    line += kSep + std::to_string(p.inFlight) + " in flight";
    if (p.batchesDone == 0 && p.batchesTotal > 0) {
        line += std::string(kSep) + "first batch out";
    } else if (p.batchesDone > 0 && p.batchesDone < p.batchesTotal && p.seconds > 0.0) {
        const double left = (p.batchesTotal - p.batchesDone) * p.seconds / p.batchesDone;
        if (left < 90.0)
            line += std::string(kSep) + "~" + std::to_string(roundHalfUp(left)) + " s left";
        else
            line += std::string(kSep) + "~" + std::to_string(roundHalfUp(left / 60.0)) + " min left";
    }
    return line;
}

Line outcomeLine(const RunOutcome& o)
{
    const std::string n = std::to_string(o.rows);
    if (!o.usedModel)
        return {n + " tagged" + kSep + "no key: name parser only, no genre or style", Tone::amber};
    if (o.sent == 0)
        return {n + " tagged" + kSep + "every row already has the model's word" + kSep
                + "hold Shift and press ANALYZE to send them again",
            Tone::green};
    const std::string error = firstLineTrimmed(o.error);
    if (o.answered == 0 && o.hardFailure && !error.empty())
        return {error, Tone::red};
    if (o.answered == 0 || o.failedBatches > 0 || o.cancelled || o.gaveUp) {
        std::string line = "answered " + std::to_string(o.answered) + " of " + std::to_string(o.sent) + " by the model";
        if (o.failedBatches > 0)
            line += kSep + std::to_string(o.failedBatches)
                + (o.failedBatches == 1 ? " batch failed: " : " batches failed: ") + error;
        if (o.cancelled)
            line += kSep + std::string("cancelled at ") + std::to_string(o.stoppedAt) + kSep
                + "press ANALYZE to continue with the rest";
        else if (o.gaveUp)
            line += kSep + std::string("gave up at ") + std::to_string(o.stoppedAt) + " after 3 failures in a row";
        return {line, o.answered > 0 ? Tone::amber : Tone::red};
    }
    std::string line = "PACK ANALYZED SUCCESSFULLY" + std::string(kSep) + n + " tagged in "
        + std::to_string(roundHalfUp(o.seconds)) + " s" + kSep + "genre " + percent(o.genreKnown, o.rows) + kSep
        + "style " + percent(o.styleKnown, o.rows);
    if (o.answered < o.sent)
        line += kSep + std::to_string(o.sent - o.answered) + " needed nothing";
    if (o.kept > 0)
        line += kSep + std::to_string(o.kept) + " kept from before";
    return {line, Tone::green};
}

Line restingLine(bool keyLoaded, const std::string& keyProblem, bool folderChosen, bool keyEmpty)
{
    if (keyLoaded && !keyProblem.empty())
        return {keyProblem, Tone::red};
    if (folderChosen && keyLoaded)
        return keyEmpty ? Line {"no key: the name parser will run on its own", Tone::amber}
                        : Line {"ready", Tone::green};
    if (folderChosen)
        return {"", Tone::dim2};
    return {"choose a folder of samples", Tone::dim2};
}

} // namespace jorv::ui::runtext
