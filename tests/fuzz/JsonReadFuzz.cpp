// The JSON reader of outside text, on any bytes: it returns (no hang, no over-read, no
// undefined behaviour), and what it reads, written by the framework's writer, reads back to
// the same value.
#include "app/JsonRead.h"
#include "tests/fuzz/FuzzText.h"

#include <cmath>

namespace {

bool fuzzSameValue(const juce::var& a, const juce::var& b)
{
    if (a.isDouble() || b.isDouble()) {
        if (!a.isDouble() || !b.isDouble())
            return false;
        const double x = a;
        const double y = b;
        // The writer keeps about 16 significant digits.
        return std::isfinite(x) && std::isfinite(y)
            && std::abs(x - y) <= 1e-14 * std::max(std::abs(x), std::abs(y)) + 1e-300;
    }
    if (a.isArray() || b.isArray()) {
        if (!a.isArray() || !b.isArray() || a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (!fuzzSameValue(a[i], b[i]))
                return false;
        return true;
    }
    if (a.isObject() || b.isObject()) {
        auto* x = a.getDynamicObject();
        auto* y = b.getDynamicObject();
        if (x == nullptr || y == nullptr || x->getProperties().size() != y->getProperties().size())
            return false;
        for (int i = 0; i < x->getProperties().size(); ++i)
            if (x->getProperties().getName(i) != y->getProperties().getName(i)
                || !fuzzSameValue(x->getProperties().getValueAt(i), y->getProperties().getValueAt(i)))
                return false;
        return true;
    }
    return a.hasSameTypeAs(b) && a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    const juce::String text = jorv::fuzz::textOf(data, size);
    juce::var value;
    juce::String error;
    if (!jorv::ui::readJson(text, value, error)) {
        require(error.isNotEmpty(), "a refusal says why");
        return 0;
    }
    if (value.isVoid())
        return 0; // blank text
    const juce::String written = juce::JSON::toString(value, true);
    juce::var back;
    require(jorv::ui::readJson(written, back, error), "the writer's text reads back");
    require(fuzzSameValue(value, back), "the writer's text reads back to the same value");
    jorv::ui::jsonTextNumber(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
