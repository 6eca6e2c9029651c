// The AI page without a window, with its owner check answered by the test and its yes/no box
// captured: a fresh page is locked and shows only UNLOCK AI SETTINGS; one check at a time, a
// refusal logs once and keeps it locked with the owner's notice, a grant shows the form (the
// fold respected) and reads the key once; keys commit to the provider their form names, an
// unchanged key stores nothing, and a field left before the key was read overwrites nothing;
// the rows of the layout, folded and unfolded, and controls keeping their size on a narrow
// page; tagging runs through the real tagger (without a key, and against the loopback chat
// service), the run's folder listed once and told apart from one differing only in letter
// case, a failed tags.csv write held in red and logged, and posted handlers that find the
// page gone doing nothing; forgetting only on Yes (No, Escape and closing keep the library),
// a sibling folder with a longer name untouched, and an answer arriving after the page has
// gone doing nothing.
#include "ui/ai/AiPanel.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "services/ai/Keychain.h"
#include "services/ai/tests/AiTestSupport.h"
#include "services/library/TagLibrary.h"
#include "tests/support/FakeChatServer.h"
#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace aipanel_test {

using jorv::library::SampleTags;
using jorv::ui::AiPageGate;
using jorv::ui::AiPanel;
using jorv::ui::Provider;

juce::String u8(const char* s)
{
    return juce::String::fromUTF8(s);
}

int occurrences(const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int at = text.indexOf(part); at >= 0; at = text.indexOf(at + 1, part))
        ++n;
    return n;
}

SampleTags row(const std::string& path)
{
    SampleTags r;
    r.path = path;
    return r;
}

struct AiPanelTest : ::testing::Test {
    AiPanelTest()
    {
        setenv("JORV_NO_KEYCHAIN", "1", 1);
        previousBox = AiPanel::yesNoBox;
        AiPanel::yesNoBox = [this](const juce::String& title, const juce::String& text, juce::Component* attach,
                                std::function<void(int)> answer) {
            boxes.push_back({title, text, attach});
            boxAnswer = std::move(answer);
        };
    }
    ~AiPanelTest() override
    {
        page.reset();
        AiPanel::yesNoBox = previousBox;
        unsetenv("JORV_NO_KEYCHAIN");
    }

    AiPanel& make()
    {
        page = std::make_unique<AiPanel>(library, [this](const juce::String& reason, std::function<void(bool)> done) {
            reasons.push_back(reason);
            ownerAnswer = std::move(done);
        });
        page->setBounds(0, 0, 1000, 400);
        return *page;
    }

    // The owner check asked and answered.
    void unlock(bool granted = true)
    {
        page->requestUnlock();
        ASSERT_TRUE(ownerAnswer);
        auto answer = std::move(ownerAnswer);
        ownerAnswer = nullptr;
        answer(granted);
    }

    // A folder of `names` small files (the tagger reads names, never the audio, to tag).
    juce::File makePack(const juce::String& name, std::initializer_list<const char*> names)
    {
        const auto folder = env.home.home().getChildFile("Packs").getChildFile(name);
        for (const char* n : names)
            EXPECT_TRUE(folder.getChildFile(n).create());
        return folder;
    }

    bool runDone()
    {
        return jorv::test::GuiTest::pumpUntil(
            [this] { return page->heldStatus.isNotEmpty() && !page->tagger.isThreadRunning(); }, 60000);
    }

    struct Box {
        juce::String title, text;
        juce::Component* attach;
    };

    jorv::test::GuiTest env;
    jorv::ui::TagLibrary library;
    std::unique_ptr<AiPanel> page;
    std::vector<juce::String> reasons;
    std::function<void(bool)> ownerAnswer;
    std::vector<Box> boxes;
    std::function<void(int)> boxAnswer;
    AiPanel::YesNoBox previousBox;
};

// ---- The lock gate and the owner check ----------------------------------------------------

TEST_F(AiPanelTest, AFreshPageIsLockedAndItsSamplesPageIsNot)
{
    auto& p = make();
    EXPECT_FALSE(p.unlocked);
    EXPECT_TRUE(p.unlockPill->isVisible());
    for (juce::Component* c :
        std::initializer_list<juce::Component*> {p.openAiPill.get(), p.claudePill.get(), p.geminiPill.get(),
            p.getKeyPill.get(), p.pickTaggerPill.get(), p.setupPill.get(), p.choosePill.get(), p.analyzePill.get(),
            p.cancelPill.get(), p.forgetPill.get(), p.clearPill.get(), &p.keyField, &p.taggerModelField})
        EXPECT_FALSE(c->isVisible());
    EXPECT_TRUE(p.table.isVisible());
    EXPECT_TRUE(p.importPill->isVisible());
    EXPECT_TRUE(p.samplesClearPill->isVisible());
    EXPECT_EQ(p.table.getParentComponent(), p.samplesPage.get());
    EXPECT_FALSE(p.keyLoaded); // nothing read from the keyring yet
}

TEST_F(AiPanelTest, OneCheckAtATimeARefusalLogsOnceAndAGrantShowsTheForm)
{
    auto& p = make();
    p.requestUnlock();
    p.requestUnlock(); // while the check is on screen: nothing more
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], AiPageGate::kReason);
    EXPECT_TRUE(p.unlockPending);

    auto refuse = std::move(ownerAnswer);
    refuse(false);
    EXPECT_FALSE(p.unlocked);
    EXPECT_FALSE(p.unlockPending);
    EXPECT_TRUE(p.unlockPill->isVisible());
    EXPECT_FALSE(p.keyLoaded);
    EXPECT_EQ(p.gate.notice(), AiPageGate::kNoKeyringNotice); // the keychain is switched off here
    EXPECT_EQ(occurrences(jorv::ui::diag::readAll(), "ai settings: unlock refused or cancelled"), 1);

    p.unlockPill->onClick(); // asks again
    ASSERT_EQ(reasons.size(), 2u);
    auto grant = std::move(ownerAnswer);
    grant(true);
    EXPECT_TRUE(p.unlocked);
    EXPECT_FALSE(p.unlockPill->isVisible());
    EXPECT_TRUE(p.openAiPill->isVisible());
    EXPECT_TRUE(p.keyField.isVisible());
    EXPECT_TRUE(p.analyzePill->isVisible());
    EXPECT_TRUE(p.keyLoaded);
    EXPECT_EQ(p.setupPill->word, u8("AI SETUP  \u25be"));
}

// No Secret Service on the session bus: the page says which keyring to start, and every press
// of UNLOCK AI SETTINGS answers on the page, under the pill, not only in the log.
TEST_F(AiPanelTest, WithoutAKeyringThePageSaysWhatToStartAndAnswersEveryPress)
{
    jorv::test::ScopedEnv keychainOn("JORV_NO_KEYCHAIN", std::nullopt);
    jorv::test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/jorv/bus"));
    jorv::test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    page = std::make_unique<AiPanel>(library); // the keyring's own check
    auto& p = *page;
    p.setBounds(0, 0, 1000, 400);
    const auto answered = [&p] { return jorv::test::GuiTest::pumpUntil([&p] { return !p.unlockPending; }, 30000); };
    // The pixels of the line under the pill that are painted in amber.
    const auto amberUnderThePill = [&p] {
        const auto image = jorv::ui::test::render(p);
        const auto pill = p.unlockPill->getBounds();
        int n = 0;
        for (int y = pill.getBottom() + 10; y < pill.getBottom() + 40; ++y)
            for (int x = (p.getWidth() - 520) / 2; x < (p.getWidth() + 520) / 2; ++x)
                n += jorv::ui::test::sameColour(image.getPixelAt(x, y), theme::amber, 40) ? 1 : 0;
        return n;
    };

    p.requestUnlock(); // as showing the page asks
    ASSERT_TRUE(answered());
    EXPECT_FALSE(p.unlocked);
    EXPECT_TRUE(p.gate.noKeyring());
    const juce::String notice = p.gate.notice();
    EXPECT_EQ(notice, AiPageGate::kNoKeyringNotice);
    for (const char* what : {"No keyring is running", "GNOME Keyring", "KWallet", "KeePassXC", "Secret Service",
             "press UNLOCK AI SETTINGS"})
        EXPECT_TRUE(notice.contains(what)) << what;
    EXPECT_EQ(p.gate.answer(), "") << "nobody pressed UNLOCK yet";
    EXPECT_EQ(amberUnderThePill(), 0);

    p.unlockPill->onClick();
    ASSERT_TRUE(answered());
    EXPECT_EQ(p.gate.answer(), "UNLOCK AI SETTINGS found no keyring running.");
    EXPECT_GT(amberUnderThePill(), 20) << "the answer is painted under the pill";
    p.unlockPill->onClick();
    ASSERT_TRUE(answered());
    EXPECT_EQ(p.gate.answer(), "UNLOCK AI SETTINGS found no keyring running (2 tries).");
    const juce::String lines = jorv::ui::diag::readAll();
    EXPECT_EQ(occurrences(lines, u8("ai page: unlock answered \u00b7 UNLOCK AI SETTINGS found no keyring running")), 2);
    EXPECT_FALSE(p.unlocked);
    EXPECT_FALSE(p.keyLoaded) << "no key read, none stored anywhere";
}

TEST_F(AiPanelTest, UnlockingWithTheBlockFoldedKeepsTheSetupHidden)
{
    auto& p = make();
    p.setupOpen = false;
    p.applySetup();
    unlock();
    EXPECT_TRUE(p.setupPill->isVisible());
    EXPECT_EQ(p.setupPill->word, u8("AI SETUP  \u25b8"));
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             p.openAiPill.get(), p.getKeyPill.get(), p.pickProducerPill.get(), &p.keyField, &p.producerModelField})
        EXPECT_FALSE(c->isVisible());
    EXPECT_TRUE(p.choosePill->isVisible());
}

TEST_F(AiPanelTest, AnOwnerAnswerAfterThePageHasGoneDoesNothing)
{
    make();
    page->requestUnlock();
    auto late = std::move(ownerAnswer);
    page.reset();
    late(true); // the gate went with the page: nothing runs
    SUCCEED();
}

// ---- Keys -----------------------------------------------------------------------------------

TEST_F(AiPanelTest, KeysCommitToTheProviderTheirFormNames)
{
    struct Case {
        const char* name;
        const char* stored; // OpenAI's key before
        const char* typed;
        Provider returned;
        Provider keyOf;
        const char* expected;
    };
    const Case cases[] = {
        {"a Claude key while OpenAI shows", "", "sk-ant-api03-TESTKEY", Provider::anthropic, Provider::anthropic,
            "sk-ant-api03-TESTKEY"},
        {"a key of no known form stays with the shown provider", "", "  plainkey  ", Provider::openai, Provider::openai,
            "plainkey"},
        {"an emptied field stores an empty key", "sk-proj-BEFORE", "", Provider::openai, Provider::openai, ""},
        {"a pasted ellipsis becomes three dots", "",
            "sk-proj-ab\xe2\x80\xa6"
            "cd",
            Provider::openai, Provider::openai, "sk-proj-ab...cd"},
    };
    for (const auto& c : cases) {
        auto& p = make();
        p.config.setKey(Provider::openai, c.stored);
        unlock();
        p.keyField.setText(u8(c.typed), juce::dontSendNotification);
        EXPECT_EQ(p.commitKeyField(), c.returned) << c.name;
        EXPECT_EQ(p.config.key(c.keyOf), u8(c.expected)) << c.name;
        page.reset();
    }
}

TEST_F(AiPanelTest, AnUnchangedKeyStoresNothingAndKeepsAHeldMessage)
{
    auto& p = make();
    p.config.setKey(Provider::openai, "sk-proj-SAME");
    unlock();
    ASSERT_EQ(p.keyField.getText(), "sk-proj-SAME");
    p.heldStatus = "an earlier refusal";
    EXPECT_EQ(p.commitKeyField(), Provider::openai);
    EXPECT_EQ(p.heldStatus, "an earlier refusal");
}

TEST_F(AiPanelTest, LeavingTheKeyFieldWithAnotherProvidersKeySwitchesToIt)
{
    auto& p = make();
    unlock();
    p.keyField.setText("AIzaSyTESTKEY0123456789", juce::dontSendNotification);
    p.keyField.onFocusLost();
    EXPECT_EQ(p.config.provider, Provider::gemini);
    EXPECT_TRUE(p.geminiPill->on);
    EXPECT_FALSE(p.openAiPill->on);
    EXPECT_EQ(p.status, u8("that is a Gemini key \u2014 switched to Gemini"));
    EXPECT_EQ(p.statusColour, theme::amber);
    EXPECT_EQ(p.keyField.getText(), "AIzaSyTESTKEY0123456789"); // the Gemini key, now shown as Gemini's
    EXPECT_EQ(p.config.key(Provider::gemini), "AIzaSyTESTKEY0123456789");
}

TEST_F(AiPanelTest, LeavingTheKeyFieldBeforeTheKeyWasReadStoresNothing)
{
    auto& p = make();
    p.config.setKey(Provider::openai, "sk-proj-KEEPME");
    ASSERT_FALSE(p.keyLoaded);
    p.keyField.setText("", juce::dontSendNotification);
    p.keyField.onFocusLost();
    EXPECT_EQ(p.config.key(Provider::openai), "sk-proj-KEEPME");
}

TEST_F(AiPanelTest, AKeyTheKeyringRefusesIsHeldInRedAndKeptForTheRun)
{
    auto& p = make();
    unlock();
    // No keyring answers from here on: storing the key is refused.
    {
        jorv::test::ScopedEnv keychainOn("JORV_NO_KEYCHAIN", std::nullopt);
        jorv::test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/jorv/bus"));
        p.keyField.setText("sk-proj-REFUSEDKEY0123456789", juce::dontSendNotification);
        EXPECT_EQ(p.commitKeyField(), Provider::openai);
    }
    EXPECT_EQ(p.heldStatus,
        u8("Linux would not save the key to the keyring \u2014 quit and reopen Jorv Studio, then "
           "paste it again"));
    EXPECT_EQ(p.heldColour, theme::red);
    EXPECT_EQ(p.config.key(Provider::openai), "sk-proj-REFUSEDKEY0123456789"); // for this run
    const auto log = jorv::ui::diag::readAll();
    EXPECT_TRUE(log.contains("ai settings: the keyring refused the OpenAI key"));
    EXPECT_FALSE(log.contains("REFUSEDKEY"));
    p.refresh();
    EXPECT_EQ(p.status, p.heldStatus);
}

// ---- Layout -----------------------------------------------------------------------------------

TEST_F(AiPanelTest, RowsSitWhereTheFoldPutsThem)
{
    auto& p = make();
    struct Case {
        bool open;
        int setup, provider, tagger, producer, key, folderRow, statusRow, bottom;
    };
    const Case cases[] = {{true, 14, 46, 78, 110, 142, 180, 212, 240}, {false, 14, -1, -1, -1, -1, 48, 80, 108}};
    for (const auto& c : cases) {
        p.setupOpen = c.open;
        p.resized();
        EXPECT_EQ(p.setupPill->getY(), c.setup);
        if (c.open) {
            EXPECT_EQ(p.openAiPill->getY(), c.provider);
            EXPECT_EQ(p.taggerModelField.getY(), c.tagger);
            EXPECT_EQ(p.producerModelField.getY(), c.producer);
            EXPECT_EQ(p.keyField.getY(), c.key);
            EXPECT_EQ(p.providerLabelArea, juce::Rectangle<int>(16, 53, 70, 9));
            EXPECT_TRUE(p.summaryArea.isEmpty());
            EXPECT_EQ(p.keyHintArea.getX(), 86 + 300 + 10);
        } else {
            EXPECT_TRUE(p.providerLabelArea.isEmpty());
            EXPECT_TRUE(p.taggerNoteArea.isEmpty());
            EXPECT_TRUE(p.keyHintArea.isEmpty());
            EXPECT_EQ(p.summaryArea, juce::Rectangle<int>(158, 14, 1000 - 16 - 158, 24));
        }
        EXPECT_EQ(p.choosePill->getBounds(), juce::Rectangle<int>(86, c.folderRow, 110, 24));
        EXPECT_EQ(p.analyzePill->getX(), 86 + 110 + 6);
        EXPECT_EQ(p.cancelPill->getX(), 86 + 110 + 6 + 90 + 6);
        EXPECT_EQ(p.folderArea.getX(), 86 + 110 + 6 + 90 + 6 + 80 + 12);
        EXPECT_EQ(p.statusArea, juce::Rectangle<int>(86, c.statusRow, 1000 - 102, 18));
        EXPECT_EQ(p.clearPill->getBounds(), juce::Rectangle<int>(1000 - 16 - 120, c.bottom, 120, 24));
        EXPECT_EQ(p.forgetPill->getBounds(), juce::Rectangle<int>(1000 - 16 - 120 - 6 - 126, c.bottom, 126, 24));
        EXPECT_EQ(p.noteArea, juce::Rectangle<int>(86, c.bottom, 1000 - 16 - 120 - 6 - 126 - 6 - 86, 24));
    }
    EXPECT_EQ(p.unlockPill->getBounds(), juce::Rectangle<int>((1000 - 220) / 2, (400 - 28) / 2 + 24, 220, 28));
}

TEST_F(AiPanelTest, ANarrowPageKeepsEveryControlAtItsSize)
{
    auto& p = make();
    p.setBounds(0, 0, 300, 400);
    for (const auto& [c, w] : std::vector<std::pair<juce::Component*, int>> {{p.openAiPill.get(), 92},
             {p.getKeyPill.get(), 92}, {&p.keyField, 300}, {p.choosePill.get(), 110}, {p.cancelPill.get(), 80},
             {p.clearPill.get(), 120}, {p.forgetPill.get(), 126}})
        EXPECT_EQ(c->getWidth(), w);
    EXPECT_EQ(p.noteArea.getWidth(), 0);
    EXPECT_EQ(p.folderArea.getWidth(), 0);
    EXPECT_EQ(p.taggerNoteArea.getWidth(), 0);
}

// ---- Painting ----------------------------------------------------------------------------------

TEST_F(AiPanelTest, TheProgressBarShowsOnlyWhileARunGoes)
{
    jorv::test::FakeChatServer server;
    ASSERT_TRUE(server.ok());
    jorv::test::ScopedChatOrigins origins(server.origin());
    server.setHandler([](const jorv::test::HttpRequest&) { return jorv::test::FakeChatServer::silent(); });
    auto& p = make();
    p.config.setKey(Provider::openai, "sk-proj-PANELTESTKEY0123456789");
    unlock();
    p.progressDone = 5;
    p.progressTotal = 20;
    // The bar: the status row's right 200 px, 6 px high and centred; 5 of 20 fill 50 px.
    const int barX = p.statusArea.getRight() - 200;
    const int midY = p.statusArea.getCentreY();
    const auto pixel = [&p](int x, int y) { return jorv::ui::test::render(p).getPixelAt(x, y); };
    EXPECT_TRUE(jorv::ui::test::sameColour(pixel(barX + 25, midY), theme::bg)); // no run: no bar

    p.analyzeFolder(makePack("Slow", {"pad 01.wav"}), false);
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(p.tagger.isThreadRunning());
    p.progressDone = 5;
    p.progressTotal = 20;
    const auto image = jorv::ui::test::render(p);
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(barX + 1, midY), theme::focus));
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(barX + 48, midY), theme::focus));
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(barX + 52, midY), theme::sunken));
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(barX + 198, midY), theme::sunken));
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(barX + 25, midY - 5), theme::bg)); // 6 px high
    page.reset(); // cancels the calls held by the service
}

TEST_F(AiPanelTest, ALockedPagePaintsOnlyItsNotice)
{
    auto& p = make();
    p.folder = env.home.home();
    p.resized();
    const auto image = jorv::ui::test::render(p);
    // The bottom row's pills and the folder row are neither shown nor painted.
    for (const auto& at : {p.clearPill->getBounds().getCentre(), p.choosePill->getBounds().getCentre(),
             p.statusArea.getTopLeft().translated(10, 9), p.folderLabelArea.getCentre()})
        EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(at.x, at.y), theme::bg)) << at.toString();
}

// ---- Tagging runs ------------------------------------------------------------------------------

TEST_F(AiPanelTest, AnalyzingWhatIsNoFolderSaysSo)
{
    auto& p = make();
    const auto file = env.home.home().getChildFile("loop.wav");
    ASSERT_TRUE(file.create());
    p.analyzeFolder(file, false);
    EXPECT_EQ(p.status, "not a folder: " + file.getFullPathName());
    EXPECT_EQ(p.statusColour, theme::red);
    EXPECT_EQ(p.folder, juce::File());
}

TEST_F(AiPanelTest, AnalyzeWhileLockedAsksTheOwnerAndStartsNothing)
{
    auto& p = make();
    const auto pack = makePack("Pack", {"kick 01.wav"});
    p.analyzeFolder(pack, false);
    EXPECT_EQ(reasons.size(), 1u);
    EXPECT_FALSE(p.tagger.isThreadRunning());
    EXPECT_TRUE(library.store.rows.empty());
}

TEST_F(AiPanelTest, ARunWithoutAKeyTagsByNameAndListsItsFolderOnce)
{
    auto& p = make();
    unlock();
    const auto pack = makePack("Drums", {"kick 01.wav", "snare 02.wav", "hat loop 124bpm.wav"});
    // The same letters in another case: another folder on this system.
    const auto other = makePack("drums", {"clap.wav"});
    for (const auto& [folder, folders] :
        std::vector<std::pair<juce::File, std::size_t>> {{pack, 1}, {pack, 1}, {other, 2}}) {
        p.heldStatus.clear();
        p.analyzeFolder(folder, false);
        ASSERT_TRUE(runDone());
        EXPECT_EQ(library.folders.size(), folders);
        EXPECT_EQ(p.viewedFolder, folder);
    }
    EXPECT_EQ(p.heldStatus, u8("1 tagged \u00b7 no key: name parser only, no genre or style"));
    EXPECT_EQ(p.heldColour, theme::amber);
    EXPECT_EQ(p.status, p.heldStatus); // the resting refresh shows what the run held
    EXPECT_EQ(library.store.rows.size(), 4u);
    const auto csv = library.supportFolder().getChildFile("tags.csv").loadFileAsString();
    EXPECT_TRUE(csv.contains("snare 02.wav"));
    EXPECT_TRUE(csv.contains("clap.wav"));
    EXPECT_TRUE(p.analyzePill->pressable);
    EXPECT_FALSE(p.cancelPill->pressable);
}

TEST_F(AiPanelTest, ARunAgainstTheChatServiceTagsEveryFile)
{
    jorv::test::FakeChatServer server;
    ASSERT_TRUE(server.ok());
    jorv::test::ScopedChatOrigins origins(server.origin());
    server.setHandler(jorv::test::FakeChatServer::answering([](const jorv::test::HttpRequest& request) {
        std::string json = "{";
        std::istringstream lines(request.userPrompt());
        std::string line;
        while (std::getline(lines, line))
            if (!line.empty() && line[0] >= '0' && line[0] <= '9')
                json += (json.size() > 1 ? "," : "") + std::string("\"") + std::to_string(std::stoi(line))
                    + "\":{\"g\":\"house\",\"s\":[\"dark\"],\"k\":\"loop\"}";
        return json + "}";
    }));
    auto& p = make();
    p.config.setKey(Provider::openai, "sk-proj-PANELTESTKEY0123456789");
    unlock();
    const auto pack = makePack("House", {"bass 01.wav", "chords 02.wav", "lead 03.wav"});
    p.analyzeFolder(pack, false);
    EXPECT_TRUE(p.tagger.isThreadRunning());
    EXPECT_FALSE(p.analyzePill->pressable);
    EXPECT_TRUE(p.cancelPill->pressable);
    ASSERT_TRUE(runDone());
    EXPECT_TRUE(p.heldStatus.startsWith(u8("PACK ANALYZED SUCCESSFULLY \u00b7 3 tagged in ")));
    EXPECT_TRUE(p.heldStatus.endsWith(u8(" s \u00b7 genre 100% \u00b7 style 100%")));
    EXPECT_EQ(p.heldColour, theme::green);
    for (const auto& r : library.store.rows)
        EXPECT_EQ(r.genre.value, "house") << r.path;
}

TEST_F(AiPanelTest, AFailedTagsCsvWriteIsHeldInRedAndLogged)
{
    auto& p = make();
    unlock();
    const auto pack = makePack("Keys", {"keys 01.wav"});
    // A folder where the library writes its new file first: every write of tags.csv fails.
    ASSERT_TRUE(library.supportFolder().getChildFile("tags.csv.writing").getChildFile("x").create());
    p.analyzeFolder(pack, false);
    ASSERT_TRUE(runDone());
    EXPECT_TRUE(p.heldStatus.endsWith("could not write tags.csv"));
    EXPECT_EQ(p.heldColour, theme::red);
    EXPECT_EQ(p.status, p.heldStatus);
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("ai library: could not write tags.csv"));
    EXPECT_EQ(library.store.rows.size(), 1u); // kept in memory
}

TEST_F(AiPanelTest, HandlersPostedAfterThePageHasGoneDoNothing)
{
    auto& p = make();
    unlock();
    const auto pack = makePack("Gone", {"kick.wav", "snare.wav"});
    p.analyzeFolder(pack, false);
    page.reset(); // stops and joins the tagger; its posted calls are still queued
    jorv::test::GuiTest::pumpUntil([] { return false; }, 500);
    EXPECT_TRUE(library.store.rows.empty());
    EXPECT_TRUE(library.folders.empty());
}

// ---- Forgetting -------------------------------------------------------------------------------

struct AiPanelForgetTest : AiPanelTest {
    void SetUp() override
    {
        library.store.merge(
            std::vector<SampleTags> {row("/x/Drums/a.wav"), row("/x/Drums/sub/b.wav"), row("/x/Drums 2/c.wav")});
        library.folders = {juce::File("/x/Drums"), juce::File("/x/Drums 2")};
        library.save();
        make();
        page->folder = juce::File("/x/Drums");
        page->setStatus("before", theme::dim2, true);
    }
};

TEST_F(AiPanelForgetTest, OnlyYesForgetsAndNoEscapeOrClosingKeepTheLibrary)
{
    struct Case {
        const char* name;
        int answer; // as the box gives it
        std::size_t rowsLeft;
        std::size_t foldersLeft;
        const char* status;
    };
    const Case cases[] = {
        {"yes", 1, 1, 1, "2 forgotten, 1 left"},
        {"no, escape or closing", 0, 3, 2, "before"},
    };
    for (const auto& c : cases) {
        if (page == nullptr)
            SetUp();
        page->forget(false, false);
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].title, "Forget these tags?");
        EXPECT_TRUE(boxes[0].text.startsWith("This deletes 2 rows under Drums.\n\n"));
        EXPECT_EQ(boxes[0].attach, page.get());
        EXPECT_EQ(library.rowsUnder(juce::File("/x/Drums")), 2); // the count the folder chip shows
        boxAnswer(c.answer);
        EXPECT_EQ(library.store.rows.size(), c.rowsLeft) << c.name;
        EXPECT_EQ(library.folders.size(), c.foldersLeft) << c.name;
        EXPECT_EQ(page->status, c.status) << c.name;
        jorv::ui::TagLibrary reread;
        reread.load();
        EXPECT_EQ(reread.store.rows.size(), c.rowsLeft) << c.name;
        boxes.clear();
        page.reset();
        library.store.clear();
        library.folders.clear();
    }
}

TEST_F(AiPanelForgetTest, NothingToForgetAsksNothing)
{
    struct Case {
        bool all, fromSamples;
        juce::File folder;
        bool emptyLibrary;
        const char* status;
    };
    const Case cases[] = {
        {false, true, {}, false, "pick a folder chip, or choose a folder, to forget it"},
        {false, false, {}, false, "choose a folder first, then forget it"},
        {false, false, juce::File("/x/Dru"), false, "nothing indexed there"}, // a prefix of a name is no folder
        {true, false, {}, true, "nothing indexed there"},
    };
    for (const auto& c : cases) {
        if (c.emptyLibrary)
            library.store.clear();
        page->folder = c.folder;
        page->forget(c.all, c.fromSamples);
        EXPECT_TRUE(boxes.empty()) << c.status;
        EXPECT_EQ(page->status, c.status);
        EXPECT_EQ(page->statusColour, theme::amber);
    }
}

TEST_F(AiPanelForgetTest, TheSamplesPageForgetsItsViewedFolderAndClearsEverything)
{
    page->viewedFolder = juce::File("/x/Drums 2");
    page->forget(false, true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("This deletes 1 rows under Drums 2."));
    EXPECT_EQ(boxes[0].attach, page->samplesPage.get());
    boxAnswer(1);
    EXPECT_EQ(library.store.rows.size(), 2u);
    EXPECT_EQ(page->viewedFolder, juce::File());

    boxes.clear();
    page->forget(true, true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("This deletes every one of the 2 rows in the library."));
    boxAnswer(1);
    EXPECT_TRUE(library.store.rows.empty());
    EXPECT_TRUE(library.folders.empty());
    EXPECT_EQ(page->status, "2 forgotten, 0 left");
    EXPECT_EQ(page->statusColour, theme::green);
}

TEST_F(AiPanelForgetTest, AnAnswerAfterThePageHasGoneDoesNothing)
{
    page->forget(true, false);
    ASSERT_TRUE(boxAnswer);
    page.reset();
    boxAnswer(1);
    EXPECT_EQ(library.store.rows.size(), 3u);
}

TEST_F(AiPanelForgetTest, AFailedWriteIsHeldInRedAndLogged)
{
    ASSERT_TRUE(library.supportFolder().getChildFile("tags.csv.writing").getChildFile("x").create());
    page->forgetNow(juce::File("/x/Drums"));
    EXPECT_EQ(page->status, "could not write tags.csv");
    EXPECT_EQ(page->statusColour, theme::red);
    EXPECT_EQ(page->heldStatus, "could not write tags.csv");
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("ai library: could not write tags.csv"));
    page->refresh(); // the resting refresh keeps it
    EXPECT_EQ(page->status, "could not write tags.csv");
}

} // namespace aipanel_test
