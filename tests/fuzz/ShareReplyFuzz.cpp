// The share job's reading of the share service's replies ("begin", "finish", "delete" and
// refusals) on any bytes: it returns, and what it reads is only text. And a reply written by
// a JSON writer with a share id, upload addresses and a link made of the same bytes comes out
// as it went in, the addresses in order.
#include "tests/fuzz/FuzzText.h"
#include "ui/share/ShareJob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    const juce::String text = jorv::fuzz::textOf(data, size);
    const jorv::ui::ShareReply any = jorv::ui::readShareReply(text);
    require(any.uploads.size() <= size, "no more uploads than bytes");

    auto* upload = new juce::DynamicObject();
    upload->setProperty("name", text);
    upload->setProperty("url", text + "/u");
    auto* reply = new juce::DynamicObject();
    reply->setProperty("work", text);
    reply->setProperty("uploads", juce::Array<juce::var> {juce::var(upload), juce::var(42), juce::var()});
    reply->setProperty("url", text);
    reply->setProperty("error", juce::var(juce::Array<juce::var> {text}));
    const auto read = jorv::ui::readShareReply(juce::JSON::toString(juce::var(reply), true));
    require(read.work == text && read.url == text, "the id and the link come out as they went in");
    require(read.uploads.size() == 3 && read.uploads[0].first == text && read.uploads[0].second == text + "/u",
        "the upload addresses come out in order");
    require(read.uploads[1].first.isEmpty() && read.uploads[2].second.isEmpty(),
        "entries that are no objects read as empty");
    require(read.error.isEmpty(), "an error that is no text reads as empty");
    return 0;
}
