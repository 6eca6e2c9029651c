// The AI tagger's reply reader on any bytes: it returns exactly one answer per file of the
// batch, every accepted value within its bounds, and reading the same reply twice gives the
// same answers.
#include "services/ai/TagContract.h"
#include "tests/fuzz/FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    jorv::library::UserVocab vocab;
    vocab.instruments.push_back({"rhodes", 12, {"fender"}});
    const int count = static_cast<int>(size % 70);
    const auto answers = jorv::ui::contract::parseReply(reply, count, vocab);
    require(static_cast<int>(answers.size()) == count, "one answer per file");
    for (const auto& a : answers) {
        require(!a.bpm || (*a.bpm >= 50 && *a.bpm <= 200), "tempo in range");
        require(!a.instrument || (*a.instrument >= 0 && *a.instrument <= 17), "instrument in range");
        require(!a.scale || *a.scale == "minor" || *a.scale == "major", "scale is a scale word");
        require(!a.root || (!a.root->empty() && a.root->size() <= 2), "root is a pitch name");
    }
    const auto again = jorv::ui::contract::parseReply(reply, count, vocab);
    for (std::size_t i = 0; i < answers.size(); ++i)
        require(answers[i].genre == again[i].genre && answers[i].styles == again[i].styles, "reads the same twice");
    return 0;
}
