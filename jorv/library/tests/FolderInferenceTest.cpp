/*
 * Checks which folders are proposed for a list of file paths: the deepest folder a group of files
 * shares, with the depth limiting how far groups are split apart.
 */
#include "jorv/library/FolderInference.h"

#include <gtest/gtest.h>

using namespace jorv::library;

TEST(FolderInference, ProposesSharedFoldersDownToTheDepth)
{
    using Paths = std::vector<std::string>;
    // Depth limits splitting, not the length of a result: "/a/b/c/d" comes back whole even at
    // depth 1. "/a" and "/b" stay apart at 3 but merge into "/" at 0. A file lying directly in the
    // shared folder stops the split, as in "/Users/me". Results are sorted, backslashes become
    // slashes and doubled slashes collapse, yet "." stays a name.
    const struct {
        Paths paths;
        std::size_t depth;
        Paths folders;
    } cases[] = {
        {{"/V/Disk/Packs/A/k.wav", "/V/Disk/Packs/B/s.wav"}, 3, {"/V/Disk/Packs"}},
        {{"/Users/me/Music/Packs/A/k.wav", "/Users/me/Downloads/x.wav"}, 4,
            {"/Users/me/Downloads", "/Users/me/Music/Packs/A"}},
        {{"/Users/me/x.wav", "/Users/me/Music/a.wav"}, 4, {"/Users/me"}},
        {{}, 3, {}},
        {{"file.wav", "/file.wav", "//x.wav"}, 3, {}},
        {{"/a/b/c/d/1.wav", "/a/b/c/d/2.wav"}, 1, {"/a/b/c/d"}},
        {{"/a/b/c/d/1.wav", "/a/b/c/d/2.wav"}, 9, {"/a/b/c/d"}},
        {{"/a/x.wav", "/b/y.wav"}, 0, {"/"}},
        {{"/a/x.wav", "/b/y.wav"}, 3, {"/a", "/b"}},
        {{"/b/y.wav", "/a/x.wav", "/a/z.wav", "/b/w.wav"}, 3, {"/a", "/b"}},
        {{"C:\\S\\a.wav", "C:\\S\\b.wav"}, 3, {"C:/S"}},
        {{"/x//y/a.wav", "/x/y/b.wav"}, 5, {"/x/y"}},
        {{"/x/y/a.wav/"}, 5, {"/x/y"}},
        {{"/p/./q/a.wav", "/p/q/b.wav"}, 5, {"/p/./q", "/p/q"}},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& p : c.paths)
            label += p + " ";
        EXPECT_EQ(inferFolders(c.paths, c.depth), c.folders) << label << "depth " << c.depth;
    }
}
