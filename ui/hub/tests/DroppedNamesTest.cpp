// Files and folders dropped from another program: the framework makes their names text byte
// for byte, so a name that is not UTF-8 by the standard's rules (an overlong '<' here) reaches
// the panels as it is. A strip, the tracks panel and the samples panel take no such name: read
// as text it would name another file, and the folder lists could not read it back.
#include "app/tests/TestHome.h"
#include "services/library/TagLibrary.h"
#include "tests/support/AudioFixtures.h"
#include "ui/library/SamplesPanel.h"
#include "ui/strips/StripComponent.h"
#include "ui/tracks/TracksPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A name as the framework hands it over: its bytes, unchecked.
juce::String dropped(const std::string& bytes)
{
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(DroppedNames, NamesThatAreNotPathTextAreNotTaken)
{
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::TempDir dir;
    const std::string root = dir.path().string();
    const std::string goodFolder = root + "/Songs";
    const std::string badFolder = root + "/Songs\xc0\xbc";
    const std::string goodFile = root + "/kick.wav";
    const std::string badFile = root + "/kick\xc0\xbc.wav";
    ASSERT_TRUE(std::filesystem::create_directory(goodFolder));
    ASSERT_TRUE(std::filesystem::create_directory(badFolder));
    std::ofstream(goodFile) << "x";
    std::ofstream(badFile) << "x";
    ASSERT_TRUE(juce::File(dropped(badFile)).existsAsFile()) << "the framework finds the file by its bytes";

    jorv::ui::StripComponent strip(1);
    EXPECT_FALSE(strip.isInterestedInFileDrag({dropped(badFile)}));
    EXPECT_TRUE(strip.isInterestedInFileDrag({dropped(badFile), dropped(goodFile)}));
    EXPECT_EQ(jorv::ui::StripComponent::audioFilesIn({dropped(badFile), dropped(goodFile)}),
        juce::StringArray(dropped(goodFile)));

    jorv::ui::TracksPanel tracks;
    std::vector<juce::File> folders;
    tracks.onFolderDropped = [&](const juce::File& f) { folders.push_back(f); };
    EXPECT_FALSE(tracks.isInterestedInFileDrag({dropped(badFolder)}));
    tracks.filesDropped({dropped(badFolder), dropped(goodFolder)}, 0, 0);
    EXPECT_EQ(folders, std::vector<juce::File> {juce::File(dropped(goodFolder))});

    jorv::ui::TagLibrary library {juce::File("/nonexistent/jorv-test-support")};
    jorv::ui::SamplesPanel samples(library);
    std::vector<juce::File> packs;
    samples.onAddFolder = [&](const juce::File& f) { packs.push_back(f); };
    EXPECT_FALSE(samples.isInterestedInFileDrag({dropped(badFolder)}));
    samples.filesDropped({dropped(badFolder), dropped(goodFolder)}, 0, 0);
    EXPECT_EQ(packs, std::vector<juce::File> {juce::File(dropped(goodFolder))});
}

} // namespace
