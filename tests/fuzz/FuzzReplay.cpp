// Runs fuzz targets over files instead of a fuzzer's inputs: the regression run of the test
// command. Each file is read into a buffer of exactly its size (as libFuzzer hands an input
// over) that ends where a page the program may not touch begins, so that a read past the end
// of the input stops the run in every build, not only under the address sanitizer; it is
// given to the target once; a target that crashes, hangs or fails a check stops the program
// the way it stops a fuzzer, and the line printed before it names the file.
//   jorv_fuzz_replay TARGET PATH...   PATH a file, or a folder whose files (not sub-folders)
//                                     are run in name order; a missing folder holds nothing,
//                                     and a run with no input at all fails
//   jorv_fuzz_replay --list           the targets' names
#include "tests/fuzz/FuzzReplay.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The input's bytes at the very end of their pages, followed by one page mapped with no
// access: reading the byte after the input faults at once.
class GuardedInput {
public:
    explicit GuardedInput(const std::vector<char>& bytes)
    {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t pages = (bytes.size() + page - 1) / page;
        size_ = (pages + 1) * page;
        void* block = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return;
        base_ = static_cast<std::uint8_t*>(block);
        if (::mprotect(base_ + pages * page, page, PROT_NONE) != 0)
            return;
        data_ = base_ + pages * page - bytes.size();
        std::copy(bytes.begin(), bytes.end(), data_);
    }
    ~GuardedInput()
    {
        if (base_ != nullptr)
            ::munmap(base_, size_);
    }
    GuardedInput(const GuardedInput&) = delete;
    GuardedInput& operator=(const GuardedInput&) = delete;

    const std::uint8_t* data() const { return data_; }

private:
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

bool replayFile(const jorv::fuzz::Target& target, const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const GuardedInput input(bytes);
    if (input.data() == nullptr) {
        std::fprintf(stderr, "replay: no memory for %s\n", file.c_str());
        return false;
    }
    std::printf("%s: %s (%zu bytes)\n", target.name, file.c_str(), bytes.size());
    std::fflush(stdout);
    target.run(input.data(), bytes.size());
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
