/*
 * Keeps the folders still to be read on its own stack instead of recursing, so deep nesting does
 * not use up the call stack. Files reach the caller as they are met, while subfolders wait until
 * the current folder has been listed.
 */
#include "ui/tracks/SongWalk.h"

#include "app/Utf8Text.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>
#include <vector>

namespace jorv::ui::tracks {

bool walkSongFiles(
    const juce::File& root, const std::function<bool()>& stop, const std::function<void(const juce::File&)>& visit)
{
    namespace fs = std::filesystem;
    std::set<std::pair<dev_t, ino_t>> walked;
    std::vector<fs::path> folders {fs::path(root.getFullPathName().toStdString())};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        struct stat st { };
        // stat follows links, so a folder reached by two paths gives the same device and inode,
        // and the failed insert skips the second.
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !walked.insert({st.st_dev, st.st_ino}).second)
            continue;
        std::error_code ec;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (stop())
                return false;
            const std::string bytes = it->path().native();
            const auto text = pathFromUtf8(bytes);
            if (!text)
                continue;
            struct stat entry { };
            if (::stat(bytes.c_str(), &entry) != 0)
                continue; // a dangling link
            if (S_ISDIR(entry.st_mode))
                folders.push_back(it->path());
            else if (S_ISREG(entry.st_mode))
                visit(juce::File(*text));
        }
    }
    // Asked once more, so a stop raised during the last visit still returns false.
    return !stop();
}

} // namespace jorv::ui::tracks
