// The project file reader (projects and whole-player favourites) on any bytes: it returns,
// and a project it reads writes a text that reads back to the same text.
#include "jorv/engine/SceneGrid.h"
#include "services/project/SessionFile.h"
#include "tests/fuzz/FuzzText.h"

// Gives one text to two readers in turn, the project reader and then the favourite reader,
// whatever the first one answered. Each text accepted goes through read, write, read and write,
// and the two writings are compared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using jorv::ui::SessionFile;
    const juce::String text = jorv::fuzz::textOf(data, size);

    jorv::SessionData session;
    jorv::SceneGrid grid;
    SessionFile::Extras extras;
    juce::String error;
    if (SessionFile::fromJson(text, session, error, &grid, &extras)) {
        // The first writing is the text to match, not the input, which may be spaced or ordered
        // differently and still load.
        const juce::String written = SessionFile::toJson(session, &grid, &extras);
        jorv::SessionData again;
        // Fresh objects take the second read, so a value the writing lost can't survive from the
        // first.
        jorv::SceneGrid againGrid;
        SessionFile::Extras againExtras;
        require(SessionFile::fromJson(written, again, error, &againGrid, &againExtras), "a written project loads");
        require(SessionFile::toJson(again, &againGrid, &againExtras) == written, "a written project reads back");
    } else {
        // An empty error matches neither wording, so a silent refusal fails here.
        require(error.startsWith("not a project file: ") || error.contains("newer version"), "a refusal says why");
    }

    jorv::SessionData::Player player;
    // A refused favourite gives no reason to check, so it is passed over.
    if (SessionFile::favouriteFromJson(text, player)) {
        const juce::String written = SessionFile::favouriteToJson(player);
        jorv::SessionData::Player again;
        require(SessionFile::favouriteFromJson(written, again), "a written favourite loads");
        require(SessionFile::favouriteToJson(again) == written, "a written favourite reads back");
    }
    return 0;
}
