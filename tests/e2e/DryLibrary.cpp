// Writes the generated sample library of the dry run's tests into a support folder, with the
// library's own writer, for the dry run's end-to-end run.
//
//   jorv_e2e_drylibrary SUPPORT_FOLDER
//
// Exit 0 when the library was written, 1 otherwise.
#include "automation/dryrun/tests/DryLibrary.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: jorv_e2e_drylibrary SUPPORT_FOLDER\n");
        return 1;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    if (!jorv::test::writeDryLibrary(folder)) {
        std::fprintf(stderr, "jorv_e2e_drylibrary: could not write the library into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
