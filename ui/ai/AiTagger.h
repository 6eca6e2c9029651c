// Stand-in for the AI tagger of a pack being added: made on demand by the samples code.
#pragma once

namespace jorv::ui {

class AiTagger {
public:
    AiTagger() = default;
    AiTagger(const AiTagger&) = delete;
    AiTagger& operator=(const AiTagger&) = delete;
};

} // namespace jorv::ui
