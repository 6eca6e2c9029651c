// Library rows written field by field for the digest, picker and crate tests: each setter
// stamps the field with a source and confidence of its own, so that a test says only what
// matters to it.
#pragma once

#include "jorv/library/SampleTags.h"
#include "jorv/library/TagStore.h"

#include <string>
#include <vector>

namespace jorv::library::test {

// Setters return the maker itself, so one expression builds a row:
// RowMaker("/a.wav").loop().bpm(120) leaves kind and bpm known and the rest of row_ blank. Setting
// a field twice keeps the later value.
class RowMaker {
public:
    explicit RowMaker(std::string path) { row_.path = std::move(path); }

    // The default of 0.9 just reaches the confidence at which a field counts as settled; pass less
    // to get a field that is known but still open.
    RowMaker& instrument(int i, float confidence = 0.9f)
    {
        row_.instrument.set(i, confidence, Source::Filename);
        return *this;
    }
    RowMaker& loop()
    {
        row_.kind.set(Kind::Loop, 0.95f, Source::Filename);
        return *this;
    }
    RowMaker& oneShot()
    {
        row_.kind.set(Kind::OneShot, 0.95f, Source::Filename);
        return *this;
    }
    RowMaker& bpm(int b)
    {
        row_.bpm.set(b, 0.95f, Source::Filename);
        return *this;
    }
    RowMaker& root(std::string r, Source source = Source::Filename)
    {
        row_.root.set(std::move(r), 0.9f, source);
        return *this;
    }
    RowMaker& scale(std::string s, Source source = Source::Filename)
    {
        row_.scale.set(std::move(s), 0.9f, source);
        return *this;
    }
    RowMaker& voicing(Voicing v, Source source = Source::Audio)
    {
        row_.voicing.set(v, 0.9f, source);
        return *this;
    }
    RowMaker& genre(std::string g)
    {
        row_.genre.set(std::move(g), 0.9f, Source::Folder);
        return *this;
    }
    // At 0.8 from Source::Ai the field is known but not settled, unlike genre at 0.9.
    RowMaker& genre2(std::string g)
    {
        row_.genre2.set(std::move(g), 0.8f, Source::Ai);
        return *this;
    }
    RowMaker& style(std::string s)
    {
        row_.style.set(std::move(s), 0.85f, Source::Filename);
        return *this;
    }
    RowMaker& notes(std::string n)
    {
        row_.notes.set(std::move(n), 0.8f, Source::Ai);
        return *this;
    }
    RowMaker& userInstrument(std::string name)
    {
        // A value from Source::User is settled whatever its confidence, so 0.85 does not leave
        // this one open.
        row_.user_instrument.set(std::move(name), 0.85f, Source::User);
        return *this;
    }
    RowMaker& track()
    {
        row_.play_as.set(PlayAs::Track, 1.0f, Source::User);
        return *this;
    }

    // Implicit on purpose: a chain can stand directly in a std::vector<SampleTags> list. It hands
    // out a copy, so the maker can be changed further without touching rows already taken.
    operator SampleTags() const { return row_; }

private:
    SampleTags row_;
};

// Rows go through merge into a new store, as one batch, so the store holds what merge makes of
// them.
inline TagStore storeWith(const std::vector<SampleTags>& rows)
{
    TagStore store;
    store.merge(rows);
    return store;
}

} // namespace jorv::library::test
