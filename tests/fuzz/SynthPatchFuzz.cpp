// Synth patches, "jorv-synth 1" text (in project files, whole-player favourites and preset
// files), on any bytes: the reader returns; a text without the header gives the default
// patch; every parameter and route end it keeps is legal for its parameter; and the patch,
// written, reads back to the same patch and the same text.
#include "jorv/synth/SynthPatch.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace synth = jorv::synth;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    bool found = false;
    const synth::SynthPatch patch = synth::parsePatch(text, &found);
    if (!found)
        require(patch == synth::SynthPatch {}, "a text without the header gives the default patch");
    for (const synth::ParamSpec& s : synth::kParams)
        require(patch.params[static_cast<std::size_t>(s.id)]
                == synth::normalise(s.id, patch.params[static_cast<std::size_t>(s.id)]),
            "every parameter is legal");
    for (const synth::Macro& macro : patch.map.macros) {
        require(macro.nameView().size() <= synth::kMacroNameBytes, "a macro name fits");
        for (const synth::MacroRoute& route : macro.routes)
            if (!route.empty()) {
                const auto target = static_cast<synth::P>(route.target);
                require(route.from == synth::normalise(target, route.from)
                        && route.to == synth::normalise(target, route.to),
                    "every route end is legal");
            }
    }
    require(patch.nameView().size() <= synth::kPatchNameBytes, "a name fits");
    require(patch.categoryView().size() <= synth::kPatchCategoryBytes, "a category fits");

    const std::string written = synth::formatPatch(patch);
    bool again = false;
    const synth::SynthPatch back = synth::parsePatch(written, &again);
    require(again, "a written patch has its header");
    require(back == patch, "a written patch reads back the same");
    require(synth::formatPatch(back) == written, "a written patch reads back to the same text");
    return 0;
}
