// The update feed reader on any bytes, as a network reply arrives: it returns, and every
// release it offers has a version and a web link.
#include "app/UpdateCheck.h"
#include "tests/fuzz/FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace update = jorv::ui::update;
    const juce::String text = jorv::fuzz::textOf(data, size);
    for (const auto& release : update::parseFeed(text)) {
        require(release.version.isNotEmpty(), "a release has a version");
        require(update::isWebLink(release.link), "a release links to the web");
    }
    const auto outcome = update::evaluate(text, "0.2.0");
    require(outcome.kind != update::Outcome::kFailed || outcome.error.isNotEmpty(), "a failure says why");
    return 0;
}
