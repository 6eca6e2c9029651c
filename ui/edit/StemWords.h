// The words of a stem mask: "ALL" for none or all four stems, otherwise the chosen stems in
// the order DRUMS, BASS, VOCALS, MUSIC joined by "+".
#pragma once

#include <string>

namespace jorv::ui::stemwords {

inline std::string words(int mask)
{
    const int m = mask & 15;
    if (m == 0 || m == 15)
        return "ALL";
    static const char* const kWords[4] {"DRUMS", "BASS", "VOCALS", "MUSIC"};
    std::string out;
    for (int bit = 0; bit < 4; ++bit)
        if ((m & (1 << bit)) != 0)
            out += (out.empty() ? "" : "+") + std::string(kWords[bit]);
    return out;
}

} // namespace jorv::ui::stemwords
