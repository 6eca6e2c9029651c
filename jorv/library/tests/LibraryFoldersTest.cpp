// The producer's folder list: each root and each folder directly inside it is listed with the
// rows under it, roots without rows and roots of slashes only are left out, a brief word
// weighs the less the more folders share it, ties go to larger folders and then to names in
// byte order, long names are cut at a character boundary, and the digest and the folder test
// read byte for byte.
#include "jorv/library/LibraryFolders.h"

#include "jorv/library/tests/TagRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lib = jorv::library;
using lib::test::rowAt;

namespace {

lib::TagStore storeOf(const std::vector<std::string>& paths)
{
    std::vector<lib::SampleTags> rows;
    for (const auto& p : paths)
        rows.push_back(rowAt(p));
    lib::TagStore store;
    store.merge(rows);
    return store;
}

struct Listed {
    std::string name;
    std::string path;
    int count;
    int shared;
    float score;
};

std::vector<Listed> listed(const std::vector<lib::Folder>& folders)
{
    std::vector<Listed> out;
    for (const auto& f : folders)
        out.push_back({f.name, f.path, f.count, f.shared, f.score});
    return out;
}

void expectListed(const std::vector<lib::Folder>& folders, const std::vector<Listed>& expected)
{
    const auto got = listed(folders);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].path, expected[i].path);
        EXPECT_EQ(got[i].count, expected[i].count);
        EXPECT_EQ(got[i].shared, expected[i].shared);
        EXPECT_FLOAT_EQ(got[i].score, expected[i].score);
    }
}

} // namespace

TEST(LibraryFolders, RootsAndTheirDirectSubfoldersWithCounts)
{
    const auto store = storeOf({"/s/Packs/Drums/Kicks/k1.wav", "/s/Packs/Drums/k2.wav", "/s/Packs/Bass/b1.wav",
        "/s/Packs/loose.wav", "/s/Other/o.wav", "/elsewhere/x.wav"});
    expectListed(lib::libraryFolders(store, {"/s/Packs///"}, 60, {}),
        {{"Packs", "/s/Packs/", 4, 0, 0.0f}, {"Packs/Drums", "/s/Packs/Drums/", 2, 0, 0.0f},
            {"Packs/Bass", "/s/Packs/Bass/", 1, 0, 0.0f}});

    // Equal counts fall back to byte order of the names; a root listed twice is listed twice.
    const auto even = storeOf({"/r/Drums/d.wav", "/r/Bass/b.wav", "/r/loose.wav"});
    expectListed(lib::libraryFolders(even, {"/r", "/r/"}, 60, {}),
        {{"r", "/r/", 3, 0, 0.0f}, {"r", "/r/", 3, 0, 0.0f}, {"r/Bass", "/r/Bass/", 1, 0, 0.0f},
            {"r/Bass", "/r/Bass/", 1, 0, 0.0f}, {"r/Drums", "/r/Drums/", 1, 0, 0.0f},
            {"r/Drums", "/r/Drums/", 1, 0, 0.0f}});
}

TEST(LibraryFolders, WhatIsLeftOut)
{
    const auto store = storeOf({"/s/a.wav", "/s/b/c.wav"});
    EXPECT_TRUE(lib::libraryFolders(store, {"/s"}, 0, {}).empty());
    EXPECT_TRUE(lib::libraryFolders(store, {"/s"}, -3, {}).empty());
    EXPECT_TRUE(lib::libraryFolders(store, {"/empty", "/", "///", ""}, 60, {}).empty());
    EXPECT_EQ(lib::libraryFolders(store, {"/s"}, 1, {}).size(), 1u);
    // The prefix is matched byte for byte: "/sX" is not inside "/s".
    EXPECT_EQ(lib::libraryFolders(storeOf({"/sX/a.wav"}), {"/s"}, 60, {}).size(), 0u);
}

TEST(LibraryFolders, RareBriefWordsWeighMore)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i)
        paths.push_back("/Samples/Loose " + std::to_string(i) + ".wav");
    paths.push_back("/Samples/Deep House Vol 2/a.wav");
    paths.push_back("/Samples/Deep Cuts/a.wav");
    paths.push_back("/Samples/Deep Tech/a.wav");
    paths.push_back("/Samples/Deep Tech/b.wav");
    const auto folders = lib::libraryFolders(storeOf(paths), {"/Samples"}, 60, {"deep", "house"});
    // deep is shared by three folders (1/3 each), house by one (1).
    expectListed(folders,
        {{"Samples/Deep House Vol 2", "/Samples/Deep House Vol 2/", 1, 2, 1.0f / 3.0f + 1.0f},
            {"Samples/Deep Tech", "/Samples/Deep Tech/", 2, 1, 1.0f / 3.0f},
            {"Samples/Deep Cuts", "/Samples/Deep Cuts/", 1, 1, 1.0f / 3.0f}, {"Samples", "/Samples/", 24, 0, 0.0f}});

    // Words are whole tokens of the folder's own name, lower-cased: "Housework" holds no "house".
    const auto none = lib::libraryFolders(storeOf({"/p/Housework/a.wav"}), {"/p"}, 60, {"house"});
    EXPECT_EQ(none.back().shared, 0);
}

TEST(LibraryFolders, LongNamesAreCutAtACharacterBoundary)
{
    const std::string ascii(60, 'a');
    const std::string padded = std::string(46, 'b') + "  " + std::string(12, 'c');
    // 47 ASCII bytes, then a two-byte character across the 48-byte mark.
    const std::string wide = std::string(47, 'd') + "\xC3\xA9" + "zz";
    const auto store = storeOf({"/x/" + ascii + "/a.wav", "/y/" + padded + "/a.wav", "/z/" + wide + "/a.wav"});
    const auto folders = lib::libraryFolders(store, {"/x/" + ascii, "/y/" + padded, "/z/" + wide}, 60, {});
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].name, std::string(48, 'a'));
    EXPECT_EQ(folders[1].name, std::string(46, 'b')) << "trailing spaces go";
    EXPECT_EQ(folders[2].name, std::string(47, 'd'));
}

TEST(LibraryFolders, DigestAndFolderTest)
{
    EXPECT_EQ(lib::foldersDigest({}), "");
    lib::Folder a {"Packs", "/s/Packs/", 12, 0, 0.0f};
    lib::Folder b {"Packs/Bass", "/s/Packs/Bass/", 3, 0, 0.0f};
    EXPECT_EQ(lib::foldersDigest({a, b}), "  Packs: 12\n  Packs/Bass: 3");

    EXPECT_TRUE(lib::isUnderFolder("/s/Packs/Bass/a.wav", b));
    EXPECT_FALSE(lib::isUnderFolder("/s/Packs/Bass/", b)) << "the folder itself";
    EXPECT_FALSE(lib::isUnderFolder("/s/Packs/BassX/a.wav", b));
    EXPECT_FALSE(lib::isUnderFolder("/s/packs/bass/a.wav", b)) << "case matters";
    EXPECT_FALSE(lib::isUnderFolder("anything", lib::Folder {})) << "an empty folder path holds nothing";
}
