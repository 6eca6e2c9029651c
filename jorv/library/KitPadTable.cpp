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

} // namespace jorv::library
