// The song form of a genre sheet or a writer's reply (its "form" fence) on any text: the
// reader returns; what it keeps is a whole form (sections of at least one bar, one per type,
// an order and transitions that name only those sections); and the form, written as the
// writer writes it and fenced again, reads back to the same form.
#include "jorv/library/SongForm.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace lib = jorv::library;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const lib::FormBlock block = lib::readFormBlock(text);
    std::set<lib::SectionType> types;
    for (const lib::FormSection& s : block.sections) {
        require(s.bars >= 1, "a section lasts a bar or more");
        require(types.insert(s.type).second, "one section per type");
    }
    for (const lib::SectionType t : block.order)
        require(block.section(t) != nullptr, "the order plays only the form's sections");
    for (const lib::FormTransition& t : block.transitions)
        require(
            block.section(t.from) != nullptr && block.section(t.to) != nullptr, "transitions join the form's sections");
    for (int t = 0; t < lib::kSectionTypeCount; ++t) {
        const auto type = static_cast<lib::SectionType>(t);
        require(block.barsOf(type) >= 1, "every section type has its bars");
        require(!block.nameOf(type).empty(), "every section type has a name");
    }

    const std::string written = lib::formatFormBlock(block);
    require(lib::readFormBlock("```form\n" + written + "\n```\n") == block, "a written form reads back the same");
    return 0;
}
