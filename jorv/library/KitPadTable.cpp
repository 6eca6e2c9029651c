#include "jorv/library/KitPadTable.h"

#include "jorv/library/PathTokens.h"

#include <string>

namespace jorv::library {

bool isRide(std::string_view text)
{
    const std::size_t slash = text.find_last_of("/\\");
    const std::string_view file = slash == std::string_view::npos ? text : text.substr(slash + 1);
    for (const Token& word : tokenize(std::string(file)))
        if (word.lower.starts_with("ride"))
            return true;
    return false;
}

int kitPadForLane(std::string_view lane)
{
    std::string word;
    for (char c : lane) {
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (word.empty())
        return -1;
    for (std::size_t pad = 0; pad < kKitPadTable.size(); ++pad)
        if (word == kKitPadTable[pad].lane)
            return static_cast<int>(pad);
    if (word == "rim")
        return 1;
    if (word == "htom")
        return 6;
    if (word == "ride")
        return 7;
    return -1;
}

} // namespace jorv::library
