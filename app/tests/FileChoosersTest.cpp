// Where every file chooser starts and where its dialog stands: the caller's proposal while it
// (or a file's folder) exists, else the folder that chooser was last answered in, else the
// Music folder (made for a save, home for an open when there is none); each chooser keeps its
// own folder. The framework's browser, used outside a desktop session, opens centred over the
// window it belongs to, at that start, and its answer is kept for the next time. In a desktop
// session the desktop's dialog program (played here by scripts) gets the framework's
// arguments, its answer or cancel reaches the box, and a box destroyed ends it.
#include "app/FileChoosers.h"

#include "app/tests/TestHome.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace file_choosers_test {

using jorv::ui::ChooserRequest;
using Kind = ChooserRequest::Kind;

// Asked afresh on each call, because the answer depends on the home the running test has set up; a
// value kept from one test would point into another test's folder.
juce::File music()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory);
}

// Only what chooserStart looks at varies here. An empty `start` stands for no proposal from the
// caller, and `name` matters to a save. The title is filler, so tests that check titles or
// patterns set those fields on the result.
ChooserRequest request(const char* key, Kind kind, juce::File start = {}, const char* name = "")
{
    ChooserRequest r;
    r.key = key;
    r.title = "t";
    r.kind = kind;
    r.start = start;
    r.fileName = name;
    return r;
}

// The remembered folders are kept outside the fixture, so they are cleared on both sides of a
// test, or one test's answers would move the next one's start. `home` is built before the
// constructor's body and destroyed after the destructor's body, so both clearings run while the
// test's home is in place.
struct FileChoosersTest : ::testing::Test {
    jorv::test::ScopedHome home;
    FileChoosersTest() { jorv::ui::forgetChooserFolders(); }
    ~FileChoosersTest() override { jorv::ui::forgetChooserFolders(); }
    // Makes missing parents too and succeeds on a folder that is already there, so a test may ask
    // for "Samples/Pack A" with or without "Samples". EXPECT is used because ASSERT cannot return
    // from a function that has a result.
    juce::File folder(const char* path) const
    {
        const auto f = home.home().getChildFile(path);
        EXPECT_TRUE(f.createDirectory().wasOk());
        return f;
    }
};

TEST_F(FileChoosersTest, WithNothingKeptOpenChoosersStartInMusicElseHome)
{
    // Stops the test if the Music folder is not inside the test's home, since the checks below
    // would otherwise depend on whatever the machine has there.
    ASSERT_EQ(music(), home.home().getChildFile("Music"));
    EXPECT_EQ(jorv::ui::chooserStart(request("pack", Kind::openFolder)), home.home()) << "no Music folder yet";
    EXPECT_FALSE(music().exists()) << "an open chooser writes nothing";
    // From here the same "pack" request must give another answer: the start is worked out from
    // what exists at the time of the call.
    folder("Music");
    EXPECT_EQ(jorv::ui::chooserStart(request("pack", Kind::openFolder)), music());
    EXPECT_EQ(jorv::ui::chooserStart(request("sample", Kind::openFile)), music());
}

TEST_F(FileChoosersTest, ASaveProposesItsNameInMusicAndMakesTheFolder)
{
    // No test step makes Music here, so its existence afterwards can only come from this call.
    // Asking for a save's start therefore has an effect on the disk, unlike asking for an open's.
    EXPECT_EQ(jorv::ui::chooserStart(request("project", Kind::saveFile, {}, "Untitled.jorv")),
        music().getChildFile("Untitled.jorv"));
    EXPECT_TRUE(music().isDirectory()) << "made where the save is about to write";
}

TEST_F(FileChoosersTest, EachChooserStartsWhereItWasLastAnswered)
{
    folder("Music");
    const auto packs = folder("Samples");
    const auto pack = folder("Samples/Pack A");
    const auto songs = folder("Songs");
    // What is kept depends on what the answer is: the folder Samples/Pack A leaves Samples, so
    // that its sibling packs show next time, and Songs/take.wav leaves Songs.
    jorv::ui::rememberChooserFolder("pack", pack); // a chosen folder: its parent is kept
    jorv::ui::rememberChooserFolder("sample", songs.getChildFile("take.wav")); // a chosen file: its folder
    jorv::ui::rememberChooserFolder("songs", {}); // cancelled: nothing kept

    EXPECT_EQ(jorv::ui::chooserStart(request("pack", Kind::openFolder)), packs);
    EXPECT_EQ(jorv::ui::chooserStart(request("sample", Kind::openFile)), songs);
    // The key "songs" has nothing to do with the folder named Songs: its one answer was empty, so
    // it falls through to Music even though "sample" has a folder kept.
    EXPECT_EQ(jorv::ui::chooserStart(request("songs", Kind::openFolder)), music()) << "another chooser's folder";
    // Folders are kept by key and not by kind: "sample" was remembered once and serves both an
    // open and a save, the save adding its proposed name.
    EXPECT_EQ(jorv::ui::chooserStart(request("sample", Kind::saveFile, {}, "a.wav")), songs.getChildFile("a.wav"));

    // A kept folder that has gone is passed over.
    ASSERT_TRUE(packs.deleteRecursively());
    // Music is expected and not Songs: a chooser whose folder has gone does not borrow another
    // key's.
    EXPECT_EQ(jorv::ui::chooserStart(request("pack", Kind::openFolder)), music());
}

TEST_F(FileChoosersTest, TheCallersProposalWinsWhileItExists)
{
    folder("Music");
    const auto kept = folder("Kept");
    const auto render = folder("Renders");
    // The file x is never made; only its folder has to exist for the start to be used. With Kept
    // and Music both present, a case that expects `kept` also shows that the remembered folder
    // comes before Music.
    jorv::ui::rememberChooserFolder("render", kept.getChildFile("x"));
    struct Case {
        const char* name;
        Kind kind;
        juce::File proposed;
        juce::File expected;
    };
    // A file is accepted when its folder exists, even if the file does not, while a folder must
    // exist itself. So Renders/gone.jorv is kept as proposed for an open, but Renders/gone as a
    // folder falls back to Kept although Renders is there.
    const Case cases[] = {
        {"an existing folder", Kind::openFolder, render, render},
        {"a file yet to be written", Kind::saveFile, render.getChildFile("new.wav"), render.getChildFile("new.wav")},
        {"a file gone from an existing folder", Kind::openFile, render.getChildFile("gone.jorv"),
            render.getChildFile("gone.jorv")},
        {"a folder gone", Kind::openFolder, render.getChildFile("gone"), kept},
        {"a file in a folder gone", Kind::openFile, home.home().getChildFile("No/such.wav"), kept},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jorv::ui::chooserStart(request("render", c.kind, c.proposed)), c.expected) << c.name;
}

TEST(FileChooserPlacementTest, CentredOverTheWindowAndKeptOnTheScreen)
{
    struct Case {
        const char* name;
        juce::Rectangle<int> window, screen, expected;
    };
    // The first window's centre is (700, 480), so a 600 by 500 dialog goes to (400, 230). The
    // second gives (-400, -50), which is moved in to the 12 pixel margin. On the 510 high screen
    // only 10 pixels are spare, too few for two margins, so the centred y of 20 stays because 20 +
    // 500 ends inside 522. At 480 high the dialog shrinks to fit and starts at the screen's own
    // top, 12.
    const Case cases[] = {
        {"centred", {100, 80, 1200, 800}, {0, 0, 1920, 1080}, {400, 230, 600, 500}},
        {"a window at the screen's edge", {-400, 0, 600, 400}, {0, 0, 1920, 1080}, {12, 12, 600, 500}},
        {"a small window", {0, 0, 200, 100}, {0, 0, 1920, 1080}, {12, 12, 600, 500}},
        {"no screen known", {100, 80, 1200, 800}, {}, {400, 230, 600, 500}},
        {"a screen smaller than the dialog", {0, 0, 400, 300}, {0, 0, 500, 400}, {0, 0, 500, 400}},
        {"a screen just too small for the margin", {0, 0, 960, 540}, {0, 12, 960, 510}, {180, 20, 600, 500}},
        {"a scaled screen's room, frame taken off", {0, 0, 960, 540}, {0, 12, 960, 480}, {180, 12, 600, 480}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jorv::ui::centredOver(c.window, c.screen, 600, 500), c.expected) << c.name;
}

// The desktop's dialog gets the arguments the framework's native chooser gives it: zenity its
// options and the start's bare name in the start's folder, kdialog the start (a missing file's
// folder, home when that is gone too) and its patterns; outside text stays one argument.
TEST_F(FileChoosersTest, TheDesktopDialogGetsTheFrameworksArguments)
{
    using P = jorv::ui::DesktopDialogProgram;
    const auto musicFolder = folder("Music");
    const std::string musicPath = musicFolder.getFullPathName().toStdString();
    const std::string homePath = home.home().getFullPathName().toStdString();
    // Quotes, an apostrophe, a command substitution and a line break: each would split or change
    // the text if a shell read it. The expected lists hold it whole, inside one argument.
    const char* oddTitle = "Save \"my\" song's $(rm -rf ~)\nnow";
    // `window` 0 means no window to stand over, so neither WINDOWID nor --attach is expected.
    // `folder` is where the program is to be started; the kdialog cases leave it empty because
    // their start is a full path among the arguments.
    struct Case {
        const char* name;
        P program;
        Kind kind;
        juce::File start;
        const char* title;
        const char* patterns;
        juce::uint64 window;
        std::vector<std::string> arguments;
        std::string folder;
        std::vector<std::string> environment;
    };
    // Patterns arrive separated by semicolons and leave separated by spaces: "*.wav;*.aif" becomes
    // "*.wav *.aif", in brackets for kdialog. An empty title drops its option. Empty patterns drop
    // zenity's filter but give kdialog "(*)", since its filter is a positional argument. For
    // gone/deeper, zenity is started in home and still gets the bare name "deeper".
    const Case cases[] = {
        {"zenity, a file opened from a folder", P::zenity, Kind::openFile, musicFolder, "Open project", "*.jorv", 0,
            {"zenity", "--file-selection", "--title=Open project", "--file-filter=*.jorv", "--filename=Music"},
            musicPath, {}},
        {"zenity, a save with odd text over a window", P::zenity, Kind::saveFile,
            musicFolder.getChildFile("Untitled.jorv"), oddTitle, "*.wav;*.aif", 77,
            {"zenity", "--file-selection", "--confirm-overwrite", std::string("--title=") + oddTitle, "--save",
                "--file-filter=*.wav *.aif", "--filename=Untitled.jorv"},
            musicPath, {"WINDOWID=77"}},
        {"zenity, a folder under one gone", P::zenity, Kind::openFolder, home.home().getChildFile("gone/deeper"), "",
            "", 0, {"zenity", "--file-selection", "--directory", "--filename=deeper"}, homePath, {}},
        {"kdialog, a file opened over a window", P::kdialog, Kind::openFile, musicFolder, "Open project", "*.jorv", 77,
            {"kdialog", "--title=Open project", "--attach", "77", "--getopenfilename", musicPath, "(*.jorv)"}, "", {}},
        {"kdialog, a save of a new file", P::kdialog, Kind::saveFile, musicFolder.getChildFile("Untitled.jorv"),
            oddTitle, "*.wav;*.aif", 0,
            {"kdialog", std::string("--title=") + oddTitle, "--getsavefilename", musicPath, "(*.wav *.aif)"}, "", {}},
        {"kdialog, a save in a folder gone", P::kdialog, Kind::saveFile, home.home().getChildFile("gone/x.wav"), "", "",
            0, {"kdialog", "--getsavefilename", homePath + "/x.wav", "(*)"}, "", {}},
        {"kdialog, a folder", P::kdialog, Kind::openFolder, musicFolder, "Pick", "", 0,
            {"kdialog", "--title=Pick", "--getexistingdirectory", musicPath, "(*)"}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChooserRequest r = request("key", c.kind);
        r.title = juce::String::fromUTF8(c.title);
        r.patterns = c.patterns;
        // The start is handed over separately and the request's own is left empty, so the folder
        // expected here comes from `c.start` and not from a remembered folder.
        const auto command = jorv::ui::desktopDialogCommand(c.program, r, c.start, c.window);
        EXPECT_EQ(command.arguments, c.arguments);
        EXPECT_EQ(command.folder, c.folder);
        EXPECT_EQ(command.environment, c.environment);
    }
}

TEST(DesktopDialogAnswerTest, TheAnswerIsThePathTheDialogPrinted)
{
    // Used as a path only, so it need not exist on the machine; a relative answer is resolved
    // against it.
    const juce::File folder("/home/me/Music");
    struct Case {
        const char* name;
        std::string output;
        int exitCode;
        juce::File expected;
    };
    // Just the final line break comes off, as a file name may end in a space that a full trim
    // would lose. The exit code outranks the output: a path printed with code 1, or cut short by a
    // signal (-1), gives no file. The non-ASCII literals are split because a hex escape takes in
    // every hex digit that follows, and "be" would be read as part of it.
    const Case cases[] = {
        {"a file", "/home/me/Music/picked.jorv\n", 0, juce::File("/home/me/Music/picked.jorv")},
        {"a name ending in a space", "/home/me/Music/take \n", 0, juce::File("/home/me/Music/take ")},
        {"a name beyond ASCII",
            "/home/me/Music/\xc3\xbc"
            "ber.wav\n",
            0,
            juce::File(juce::String::fromUTF8("/home/me/Music/\xc3\xbc"
                                              "ber.wav"))},
        {"a path relative to its folder", "Pack A/one.wav\n", 0, juce::File("/home/me/Music/Pack A/one.wav")},
        {"cancelled", "", 1, {}},
        {"cancelled though it printed", "/home/me/Music/picked.jorv\n", 1, {}},
        {"ended by a signal", "/home/me/Mu", -1, {}},
        {"nothing said", "", 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jorv::ui::desktopDialogAnswer(c.output, c.exitCode, folder), c.expected) << c.name;
}

// Stand-ins for the desktop's dialog programs in a folder that is the whole PATH.
struct DesktopDialogPrograms : FileChoosersTest {
    // These three settle which desktop the code believes it is in, so the results do not depend on
    // the session the tests are run from. A test that needs another value sets its own over them.
    jorv::test::ScopedEnv kde {"KDE_FULL_SESSION", std::nullopt};
    jorv::test::ScopedEnv desktop {"XDG_CURRENT_DESKTOP", "Test"};
    jorv::test::ScopedEnv session {"DESKTOP_SESSION", std::nullopt};
    // Built after the base fixture, so the folder is made inside the test's home.
    juce::File bin = folder("bin");

    // An executable script `name` in the stand-ins' folder.
    void program(const char* name, const juce::String& body) const
    {
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // goes on.
        const auto file = bin.getChildFile(name);
        ASSERT_TRUE(file.replaceWithText("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        ASSERT_TRUE(file.setExecutePermission(true));
    }
};

TEST_F(DesktopDialogPrograms, KdialogInAKdeSessionOrWithoutZenity)
{
    using P = jorv::ui::DesktopDialogProgram;
    // With nothing else on the path, a zenity or kdialog installed on the machine cannot be found,
    // which the "neither" case relies on.
    const jorv::test::ScopedEnv path {"PATH", bin.getFullPathName().toStdString()};
    struct Case {
        const char* name;
        bool zenity, kdialog;
        std::optional<std::string> kdeSession;
        std::optional<P> expected;
    };
    // The KDE setting only decides between two programs that are both present: with zenity alone,
    // a KDE session still gets zenity. The value is read and not merely looked for, as "false"
    // counts as no KDE session.
    const Case cases[] = {
        {"zenity", true, false, std::nullopt, P::zenity},
        {"kdialog", false, true, std::nullopt, P::kdialog},
        {"both", true, true, std::nullopt, P::zenity},
        {"both in a KDE session", true, true, "TRUE", P::kdialog},
        {"both, KDE not in full", true, true, "false", P::zenity},
        {"zenity in a KDE session", true, false, "true", P::zenity},
        {"neither", false, false, "true", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts from the case before are removed first, so each case sees exactly the programs
        // it names.
        bin.getChildFile("zenity").deleteFile();
        bin.getChildFile("kdialog").deleteFile();
        if (c.zenity)
            program("zenity", "exit 0");
        if (c.kdialog)
            program("kdialog", "exit 0");
        // Lives for one round of the loop, so the next case starts from the fixture's unset value.
        const jorv::test::ScopedEnv kdeSession {"KDE_FULL_SESSION", c.kdeSession};
        EXPECT_EQ(jorv::ui::desktopDialogProgram(), c.expected);
        EXPECT_EQ(jorv::ui::desktopChoosers(), c.expected.has_value());
    }
    // A usable program is put back, since the last case left none. The refusal below then comes
    // from the missing desktop alone; the fixture has already unset DESKTOP_SESSION.
    program("zenity", "exit 0");
    const jorv::test::ScopedEnv noDesktop {"XDG_CURRENT_DESKTOP", std::nullopt};
    EXPECT_FALSE(jorv::ui::desktopChoosers()) << "outside a desktop session";
}

// A chooser box in a desktop session, with a stand-in zenity that notes how it was started
// and answers what the test writes to "reply" (its output) and "code" (its exit code).
struct DesktopDialogBox : DesktopDialogPrograms {
    juce::ScopedJuceInitialiser_GUI gui;
    std::optional<jorv::test::ScopedEnv> path;
    // Empty until the box calls back. A cancel is an answer too and stores an empty File, so tests
    // look at has_value() first and at the file after.
    std::optional<juce::File> got;
    // Declared last and so destroyed first, while `got`, which its callback writes to, and the
    // message loop still exist.
    std::unique_ptr<jorv::ui::FileChooserBox> box;

    void SetUp() override
    {
        const char* old = std::getenv("PATH");
        path.emplace("PATH", bin.getFullPathName().toStdString() + ":" + (old != nullptr ? old : "/usr/bin:/bin"));
        // The order of the script's steps matters. Arguments are written with a zero byte after
        // each, so spaces and line breaks in them survive. The process id comes last and is moved
        // into place whole, so once "pid" exists, "args" and "cwd" are complete. The script then
        // waits for "reply" and reads "code" only after that.
        program("zenity",
            "dir=\"$(dirname \"$0\")\"\n"
            "printf '%s\\0' \"$@\" > \"$dir/args\"; pwd > \"$dir/cwd\"\n"
            "echo $$ > \"$dir/pid.part\"; mv \"$dir/pid.part\" \"$dir/pid\"\n"
            "while [ ! -f \"$dir/reply\" ]; do sleep 0.05; done\n"
            "cat \"$dir/reply\"; exit \"$(cat \"$dir/code\")\"");
    }

    // Opens a box of `r`: its stand-in's process id once it has started, else 0.
    pid_t open(const ChooserRequest& r)
    {
        // Leftovers would mislead the next run: an old "reply" would answer at once, and an old
        // "pid" would end the wait with the id of an earlier process.
        for (const char* name : {"args", "cwd", "pid", "reply", "code"})
            bin.getChildFile(name).deleteFile();
        got.reset();
        box = std::make_unique<jorv::ui::FileChooserBox>(r, nullptr, [this](const juce::File& f) { got = f; });
        const auto pidFile = bin.getChildFile("pid");
        if (!jorv::test::pumpUntil([&pidFile] { return pidFile.existsAsFile(); }))
            return 0;
        // The script is run by its own shell, whose id this is, so the caller can check on the
        // process directly.
        return pidFile.loadFileAsString().trim().getIntValue();
    }

    void reply(const juce::String& output, int code) const
    {
        // The exit code must be there before the reply, because the script reads it as soon as
        // "reply" appears. The reply is written under another name and then moved, so the polling
        // script cannot print half of it.
        ASSERT_TRUE(bin.getChildFile("code").replaceWithText(juce::String(code)));
        ASSERT_TRUE(bin.getChildFile("reply.part").replaceWithText(output, false, false, "\n"));
        ASSERT_TRUE(bin.getChildFile("reply.part").moveFileTo(bin.getChildFile("reply")));
    }

    // The arguments it was started with after its name.
    std::vector<std::string> arguments() const
    {
        juce::MemoryBlock bytes;
        bin.getChildFile("args").loadFileAsData(bytes);
        std::vector<std::string> list;
        std::string one;
        // A zero byte ends an argument: the bytes of "a", zero, "b c", zero give {"a", "b c"}, and
        // an empty argument gives an empty string. Started with no arguments at all, printf still
        // writes one zero byte, so the list would hold one empty string.
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (const char c = static_cast<const char*>(bytes.getData())[i]; c != 0)
                one += c;
            else
                list.push_back(std::exchange(one, {}));
        return list;
    }
};

TEST_F(DesktopDialogBox, TheDialogsAnswerCancelAndEndReachTheBox)
{
    const auto musicFolder = folder("Music");
    const auto pack = folder("Music/Pack A");
    ChooserRequest r = request("project", Kind::openFile, musicFolder);
    // If a shell ever read this title, it would make a file named "gotcha" in the folder the
    // dialog was started in; the last two checks look for it there and in home.
    r.title = "Open \"my\" project $(touch gotcha)";
    r.patterns = "*.jorv";

    // Answered: the file as the box's answer, and the chooser's next start is its folder.
    ASSERT_NE(open(r), 0);
    // The box has no browser window of its own while the desktop's program is asked.
    EXPECT_EQ(box->dialog(), nullptr);
    EXPECT_TRUE(jorv::ui::desktopDialogWaits());
    EXPECT_EQ(arguments(),
        (std::vector<std::string> {"--file-selection", "--title=Open \"my\" project $(touch gotcha)",
            "--file-filter=*.jorv", "--filename=Music"}));
    EXPECT_EQ(bin.getChildFile("cwd").loadFileAsString().trim(), musicFolder.getFullPathName());
    reply(pack.getChildFile("song one.jorv").getFullPathName() + "\n", 0);
    ASSERT_TRUE(jorv::test::pumpUntil([this] { return got.has_value(); }));
    EXPECT_EQ(*got, pack.getChildFile("song one.jorv"));
    EXPECT_FALSE(jorv::ui::desktopDialogWaits());
    // This request proposes nothing, so the start can only come from the answer just given: the
    // chosen file's folder, Pack A, and not the Music folder that `r` proposed.
    EXPECT_EQ(jorv::ui::chooserStart(request("project", Kind::openFile)), pack);

    // Cancelled: an empty answer.
    ASSERT_NE(open(r), 0);
    reply("", 1);
    ASSERT_TRUE(jorv::test::pumpUntil([this] { return got.has_value(); }));
    EXPECT_EQ(*got, juce::File());
    EXPECT_FALSE(jorv::ui::desktopDialogWaits());

    // The box destroyed while the dialog is open: the dialog is ended and reaped, and never
    // answers.
    const pid_t pid = open(r);
    ASSERT_NE(pid, 0);
    box.reset();
    EXPECT_FALSE(jorv::ui::desktopDialogWaits());
    // Cleared so that the value read below was set by waitpid. ECHILD means the process is no
    // longer a child of this one, so its exit status has already been collected.
    errno = 0;
    EXPECT_TRUE(::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD) << "reaped";
    // Signal 0 delivers nothing and only asks whether the process exists. One that had ended
    // without being reaped would still be found, so ESRCH shows both have happened.
    EXPECT_TRUE(::kill(pid, 0) < 0 && errno == ESRCH) << "gone";
    // Runs the message loop for a while, so that an answer still on its way would arrive and be
    // seen.
    jorv::test::pumpFor(600);
    EXPECT_FALSE(got.has_value());
    EXPECT_FALSE(home.home().getChildFile("gotcha").exists());
    EXPECT_FALSE(musicFolder.getChildFile("gotcha").exists());
}

TEST_F(DesktopDialogBox, ADialogThatCannotStartAnswersAsCancelled)
{
    program("zenity", "exit 0");
    // Executable, but its interpreter is missing: the program cannot be started.
    ASSERT_TRUE(bin.getChildFile("zenity").replaceWithText("#!/no/such/interpreter\n", false, false, "\n"));
    // Confirms that the broken script still counts as an available program; otherwise the box
    // would not try the desktop's dialog and the checks below would test something else.
    ASSERT_TRUE(jorv::ui::desktopChoosers());
    got.reset();
    // Made here and not through open(), which would wait for a "pid" file that this script cannot
    // write.
    box = std::make_unique<jorv::ui::FileChooserBox>(
        request("project", Kind::openFile), nullptr, [this](const juce::File& f) { got = f; });
    // The failed start is not reported from inside the constructor: the dialog counts as waiting
    // until the message loop delivers an empty answer, so a caller gets its callback after it
    // holds the box.
    EXPECT_TRUE(jorv::ui::desktopDialogWaits());
    ASSERT_TRUE(jorv::test::pumpUntil([this] { return got.has_value(); }));
    EXPECT_EQ(*got, juce::File());
    EXPECT_FALSE(jorv::ui::desktopDialogWaits());
}

// The framework's own browser needs a real display: these run through
// tests/e2e/with-display.sh (ctest's e2e.app_dialogs_on_a_display) and skip themselves in
// the plain unit run.
struct FileChooserBoxOnDisplay : FileChoosersTest {
    juce::ScopedJuceInitialiser_GUI gui;
    // The value to put back in TearDown; it stays empty when the variable was not set or the test
    // was skipped, and then nothing is restored.
    std::optional<std::string> desktop;
    juce::Component content;
    juce::DocumentWindow window {"Jorv Studio", juce::Colours::black, juce::DocumentWindow::allButtons, true};

    // A skip here also skips the test's body, but TearDown still runs. The skip comes before the
    // environment is touched, so a skipped test changes nothing.
    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
        // Outside a desktop session: the framework's browser.
        if (const char* d = std::getenv("XDG_CURRENT_DESKTOP"))
            desktop = d;
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DESKTOP_SESSION");
        // The window does not own `content`, which belongs to the fixture, so TearDown detaches it
        // before either is destroyed.
        window.setContentNonOwned(&content, false);
        window.setBounds(300, 200, 900, 640);
        window.setVisible(true);
    }
    void TearDown() override
    {
        window.clearContentComponent();
        if (desktop)
            ::setenv("XDG_CURRENT_DESKTOP", desktop->c_str(), 1);
    }
};

TEST_F(FileChooserBoxOnDisplay, TheBrowserOpensOverItsWindowAtItsStartAndKeepsTheAnswer)
{
    EXPECT_FALSE(jorv::ui::desktopChoosers());
    folder("Music");
    folder("Music/Pack A");
    std::optional<juce::File> got;
    auto box = std::make_unique<jorv::ui::FileChooserBox>(
        request("pack", Kind::openFolder), &content, [&got](const juce::File& f) { got = f; });
    // Needs ASSERT, as the pointer is dereferenced on the next line.
    ASSERT_NE(box->dialog(), nullptr);
    auto& dialog = *box->dialog();
    EXPECT_TRUE(dialog.isOnDesktop());
    EXPECT_TRUE(dialog.isCurrentlyModal());
    EXPECT_EQ(dialog.getScreenBounds().getCentre(), window.getScreenBounds().getCentre())
        << dialog.getScreenBounds().toString() << " over " << window.getScreenBounds().toString();
    EXPECT_EQ(box->browser()->getRoot(), music());

    // Cancelled: an empty answer, nothing kept.
    dialog.exitModalState(0);
    ASSERT_TRUE(jorv::test::pumpUntil([&got] { return got.has_value(); }, 5000));
    EXPECT_EQ(*got, juce::File());

    // Chosen: the folder, and the next chooser of packs starts where it was picked.
    got.reset();
    box = std::make_unique<jorv::ui::FileChooserBox>(
        request("pack", Kind::openFolder), &content, [&got](const juce::File& f) { got = f; });
    // Fills in the name as a user would; it is resolved against the browser's root, Music, which
    // gives Music/Pack A. That folder was made at the top of the test.
    box->browser()->setFileName("Pack A");
    box->dialog()->exitModalState(1);
    ASSERT_TRUE(jorv::test::pumpUntil([&got] { return got.has_value(); }, 5000));
    EXPECT_EQ(*got, music().getChildFile("Pack A"));
    EXPECT_EQ(jorv::ui::chooserStart(request("pack", Kind::openFolder)), music());

    // A chooser replaced while open never answers.
    got.reset();
    box = std::make_unique<jorv::ui::FileChooserBox>(
        request("pack", Kind::openFolder), &content, [&got](const juce::File& f) { got = f; });
    box.reset();
    jorv::test::pumpFor(300);
    EXPECT_FALSE(got.has_value());
    // A modal dialog left behind would go on blocking input to the window, so destroying the box
    // has to end that state as well as silence the answer.
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

} // namespace file_choosers_test
