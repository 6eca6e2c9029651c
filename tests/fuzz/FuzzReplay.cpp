// Runs fuzz targets over files instead of a fuzzer's inputs: the regression run of the test
// command. Each file is read into a buffer of exactly its size (as libFuzzer hands an input
// over) and given to the target once; a target that crashes, hangs or fails a check stops the
// program the way it stops a fuzzer, and the line printed before it names the file.
//   jorv_fuzz_replay TARGET PATH...   PATH a file, or a folder whose files (not sub-folders)
//                                     are run in name order; a missing folder holds nothing,
//                                     and a run with no input at all fails
//   jorv_fuzz_replay --list           the targets' names
#include "tests/fuzz/FuzzReplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool replayFile(const jorv::fuzz::Target& target, const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A buffer of exactly the input's size, so that a read past its end is one.
    const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    std::printf("%s: %s (%zu bytes)\n", target.name, file.c_str(), bytes.size());
    std::fflush(stdout);
    target.run(data.get(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const auto& all = jorv::fuzz::targets();
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& t : all)
            std::printf("%s\n", t.name);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: jorv_fuzz_replay TARGET PATH... | --list\n");
        return 2;
    }
    const auto target
        = std::find_if(all.begin(), all.end(), [&](const auto& t) { return std::strcmp(t.name, argv[1]) == 0; });
    if (target == all.end()) {
        std::fprintf(stderr, "replay: no target named %s\n", argv[1]);
        return 2;
    }
    int count = 0;
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(path, ec))
                if (entry.is_regular_file(ec))
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                ok = replayFile(*target, f) && ok;
                ++count;
            }
        } else if (fs::exists(path, ec)) {
            ok = replayFile(*target, path) && ok;
            ++count;
        }
    }
    std::printf("%s: %d inputs replayed\n", target->name, count);
    if (count == 0)
        std::fprintf(stderr, "replay: nothing to replay for %s (were the seeds written?)\n", target->name);
    return ok && count > 0 ? 0 : 1;
}
