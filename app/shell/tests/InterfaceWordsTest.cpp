// Every text the interface shows is written for this platform: Ctrl, Alt and Shift in words,
// the menu bar inside the window, no macOS key glyphs and no macOS words. Two walks prove it:
// the built program (the main window with its menu bar, every menu item with its key, every
// component of the main window and of each settings page with its tooltips, words, labels and
// help texts, the first-run guide's cards in both forms, the AI page's locked notices and its
// answer to UNLOCK, the share sheet with no service), and every string literal of the
// interface's source files, which also holds the texts that only show on demand (pop-up
// menus, status lines, painted notes).
#include "app/shell/AppMenu.h"
#include "app/widgets/Icons.h"
#include "app/widgets/Pill.h"
#include "services/ai/tests/AiTestSupport.h"
#include "tests/support/TestRig.h"
#include "ui/ai/AiPanel.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/hub/MainComponent.h"
#include "ui/project/GuideOverlay.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/share/SharePanel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace interface_words_test {

struct Text {
    std::string where;
    std::string text;
};

// The key glyphs of the macOS design: Command, Option, Control, Shift.
constexpr const char* kGlyphs[] = {"\xe2\x8c\x98", "\xe2\x8c\xa5", "\xe2\x8c\x83", "\xe2\x87\xa7"};

// What is wrong with a text shown to the user; "" when nothing.
std::string macWords(const std::string& text)
{
    for (const char* glyph : kGlyphs)
        if (text.find(glyph) != std::string::npos)
            return "the key glyph " + std::string(glyph);
    static const std::regex words(R"(\b(Command|Cmd|Mac|Finder)\b|Option key|menu bar at the top of the screen)");
    std::smatch m;
    if (std::regex_search(text, m, words))
        return "the macOS words \"" + m.str() + "\"";
    return {};
}

// The same for a literal as written in a source file, where a glyph may be spelled as an
// escape.
std::string macWordsInSource(const std::string& literal)
{
    static const std::regex escapes(
        R"(\\x[eE]2\\x8[cC]\\x(98|[aA]5|83)|\\x[eE]2\\x87\\x[aA]7|\\u(2318|2325|2303|21[eE]7)|\\U0000(2318|2325|2303|21[eE]7))");
    std::smatch m;
    if (std::regex_search(literal, m, escapes))
        return "the key glyph " + m.str();
    return macWords(literal);
}

class Collector {
public:
    void add(const juce::String& where, const juce::String& text)
    {
        if (text.isNotEmpty())
            texts.push_back({where.toStdString(), text.toStdString()});
    }

    // A component and everything in it: names, titles, help texts, tooltips, button texts,
    // labels, field texts and prompts, combo box items, pill words and icon button glyphs.
    void walk(juce::Component& c, const juce::String& where)
    {
        const juce::String at = where + "/" + (c.getName().isNotEmpty() ? c.getName() : juce::String("?"));
        add(at + " name", c.getName());
        add(at + " title", c.getTitle());
        add(at + " help", c.getHelpText());
        add(at + " description", c.getDescription());
        if (auto* tip = dynamic_cast<juce::TooltipClient*>(&c))
            add(at + " tooltip", tip->getTooltip());
        if (auto* button = dynamic_cast<juce::Button*>(&c))
            add(at + " button", button->getButtonText());
        if (auto* label = dynamic_cast<juce::Label*>(&c))
            add(at + " label", label->getText());
        if (auto* field = dynamic_cast<juce::TextEditor*>(&c)) {
            add(at + " field", field->getText());
            add(at + " prompt", field->getTextToShowWhenEmpty());
        }
        if (auto* box = dynamic_cast<juce::ComboBox*>(&c)) {
            add(at + " prompt", box->getTextWhenNothingSelected());
            for (int i = 0; i < box->getNumItems(); ++i)
                add(at + " item", box->getItemText(i));
        }
        if (auto* tabs = dynamic_cast<juce::TabbedComponent*>(&c)) {
            for (int i = 0; i < tabs->getNumTabs(); ++i) {
                add(at + " tab", tabs->getTabNames()[i]);
                if (auto* page = tabs->getTabContentComponent(i);
                    page != nullptr && page->getParentComponent() == nullptr)
                    walk(*page, at + "/" + tabs->getTabNames()[i]);
            }
        }
        if (auto* pill = dynamic_cast<jorv::ui::Pill*>(&c)) {
            add(at + " word", pill->word);
            add(at + " caption", pill->caption);
        }
        if (auto* icon = dynamic_cast<jorv::ui::IconButton*>(&c)) {
            add(at + " glyph", icon->glyph);
            add(at + " caption", icon->caption);
        }
        ++components;
        for (auto* child : c.getChildren())
            walk(*child, at);
    }

    // A menu, its submenus, and each item's key as the menu shows it.
    void walk(const juce::PopupMenu& menu, const juce::String& where)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
            const auto& item = it.getItem();
            add(where + " item", item.text);
            add(where + "/" + item.text + " key", item.shortcutKeyDescription);
            if (item.subMenu != nullptr)
                walk(*item.subMenu, where + "/" + item.text);
        }
    }

    const Text* find(const std::string& part) const
    {
        for (const auto& t : texts)
            if (t.text.find(part) != std::string::npos)
                return &t;
        return nullptr;
    }

    std::vector<Text> texts;
    int components = 0;
};

class InterfaceWordsTest : public ::testing::Test, protected jorv::test::GuiTest {
protected:
    jorv::test::TestRig rig;
    juce::AudioDeviceManager devices; // never opened: the settings window builds its device pages on it
    std::unique_ptr<MainComponent> main;
    juce::DocumentWindow window {"Jorv Studio", juce::Colours::black, juce::DocumentWindow::allButtons, false};
    std::unique_ptr<jorv::ui::AppMenu> menu;

    void SetUp() override
    {
        rig.deviceManager = &devices;
        main = std::make_unique<MainComponent>(rig);
        window.setContentNonOwned(main.get(), true);
        menu = std::make_unique<jorv::ui::AppMenu>(*main, rig, window);
    }
    void TearDown() override
    {
        menu.reset();
        window.clearContentComponent();
        main.reset();
    }
};

TEST_F(InterfaceWordsTest, TheBuiltInterfaceSpeaksThisPlatformsKeys)
{
    // No keyring answers: the AI page stays locked and says so, and the guide's second card
    // leads around it.
    jorv::test::ScopedEnv keychainOn("JORV_NO_KEYCHAIN", std::nullopt);
    jorv::test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/jorv/bus"));
    jorv::test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    jorv::test::ScopedEnv noShare("JORV_TEST_SHARE_ENDPOINT", std::nullopt);

    Collector found;
    found.walk(window, "main window");

    // The menus, each item with its key, and every command's description and keys.
    for (int i = 0; i < menu->getMenuBarNames().size(); ++i) {
        const juce::String name = menu->getMenuBarNames()[i];
        found.add("menu bar", name);
        found.walk(menu->getMenuForIndex(i, name), name);
    }
    auto& commands = menu->commands();
    juce::Array<juce::CommandID> ids;
    menu->getAllCommands(ids);
    for (const auto id : ids) {
        if (const auto* info = commands.getCommandForID(id)) {
            found.add("command " + info->shortName, info->shortName);
            found.add("command " + info->shortName + " description", info->description);
        }
        for (const auto& key : commands.getKeyMappings()->getKeyPressesAssignedToCommand(id)) {
            found.add("command key", key.getTextDescription());
            found.add("command key", key.getTextDescriptionWithIcons());
        }
    }

    // The settings window and every page, with the AI page answering a press of UNLOCK.
    main->openSettings(jorv::ui::SettingsWindow::kGeneral);
    auto* settings = main->settingsWindow();
    ASSERT_NE(settings, nullptr);
    auto& ai = *settings->aiPage;
    ai.requestUnlock(true);
    ASSERT_TRUE(pumpUntil([&ai] { return !ai.unlockPending; }, 30000));
    found.walk(*settings, "settings");
    found.walk(*ai.samplesPage, "settings/SAMPLES page");
    found.add("AI page notice", ai.gate.notice());
    found.add("AI page answer", ai.gate.answer());

    // The guide's seven cards, the second as it reads with no keyring.
    main->startGuide(1);
    for (const auto& step : main->guideOverlay->steps) {
        found.add("guide card title", step.title);
        found.add("guide card", step.text);
    }
    main->guideOverlay->finish();

    // The share sheet on a computer without a share service.
    main->shareFlow->open(jorv::share::What::SONG, -1);
    ASSERT_NE(main->sharePanel, nullptr);
    found.walk(*main->sharePanel, "share sheet");
    found.add("share sheet message", main->sharePanel->messageWords());

    // The walk reached what it is meant to check.
    EXPECT_GT(found.components, 200);
    for (const char* known : {"Samples \xe2\x80\x94 Ctrl+L", "Settings...", "Ctrl+, (Ctrl comma)", "+ ADD PACK",
             "GNOME Keyring", "UNLOCK AI SETTINGS found no keyring", "Sharing is not set up on this computer.",
             "Clear every strip and start again \xe2\x80\x94 Ctrl+N", "GENERAL", "TIME-STRETCH"})
        EXPECT_NE(found.find(known), nullptr) << "the walk did not reach \"" << known << "\"";
    const auto* settingsKey = found.find("ctrl + ,");
    ASSERT_NE(settingsKey, nullptr) << "the Settings menu item's key";

    for (const auto& t : found.texts) {
        const std::string wrong = macWords(t.text);
        EXPECT_TRUE(wrong.empty()) << t.where << ": \"" << t.text << "\" has " << wrong;
    }
}

// ---- The source files ----

struct Literal {
    int line;
    std::string text;
};

// The string literals of a C++ source, adjacent ones joined as the compiler joins them;
// comments, character literals and preprocessor lines are skipped.
std::vector<Literal> literalsOf(const std::string& src)
{
    std::vector<Literal> out;
    bool joinNext = false;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = src.size();
    const auto advanceTo = [&](std::size_t to) {
        for (; i < to && i < n; ++i)
            line += src[i] == '\n' ? 1 : 0;
    };
    const auto push = [&](std::string text, int at) {
        if (joinNext && !out.empty())
            out.back().text += text;
        else
            out.push_back({at, std::move(text)});
        joinNext = true;
    };
    bool lineStart = true;
    while (i < n) {
        const char c = src[i];
        if (c == '\n') {
            lineStart = true;
            advanceTo(i + 1);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (src.compare(i, 2, "//") == 0) {
            const auto end = src.find('\n', i);
            advanceTo(end == std::string::npos ? n : end);
            continue;
        }
        if (src.compare(i, 2, "/*") == 0) {
            const auto end = src.find("*/", i + 2);
            advanceTo(end == std::string::npos ? n : end + 2);
            continue;
        }
        if (c == '#' && lineStart) {
            const auto end = src.find('\n', i);
            advanceTo(end == std::string::npos ? n : end);
            joinNext = false;
            continue;
        }
        lineStart = false;
        const bool word = i > 0 && (std::isalnum(static_cast<unsigned char>(src[i - 1])) != 0 || src[i - 1] == '_');
        if (c == 'R' && src.compare(i, 2, "R\"") == 0 && !word) {
            const auto open = src.find('(', i + 2);
            const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            const auto end = src.find(close, open);
            const int at = line;
            push(src.substr(open + 1, end - open - 1), at);
            advanceTo(end + close.size());
            continue;
        }
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < n && src[j] != '"' && src[j] != '\n')
                j += src[j] == '\\' ? 2 : 1;
            push(src.substr(i + 1, j - i - 1), line);
            advanceTo(j + 1);
            continue;
        }
        if (c == '\'') {
            // A digit separator (1'000) is not a character literal.
            if (word && i + 1 < n && std::isxdigit(static_cast<unsigned char>(src[i + 1])) != 0) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < n && src[j] != '\'' && src[j] != '\n')
                j += src[j] == '\\' ? 2 : 1;
            advanceTo(j + 1);
            joinNext = false;
            continue;
        }
        joinNext = false;
        ++i;
    }
    return out;
}

TEST(InterfaceWordsSourceTest, TheLiteralReaderJoinsAndSkipsAsTheCompilerDoes)
{
    const auto found = literalsOf("// \"in a comment\"\n#include \"Mac.h\"\nauto a = \"one \" /* x */ \"two\";\n"
                                  "char q = '\"'; int big = 1'000; auto r = R\"x(raw \"text\")x\";\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].text, "one two");
    EXPECT_EQ(found[0].line, 3);
    EXPECT_EQ(found[1].text, "raw \"text\"");
    EXPECT_EQ(found[1].line, 4);
    // A glyph written as an escape, and macOS words, are caught.
    EXPECT_FALSE(macWordsInSource(R"(Samples \xe2\x80\x94 \xe2\x8c\x83L)").empty());
    EXPECT_FALSE(macWordsInSource(R"(\u2318S)").empty());
    EXPECT_FALSE(macWordsInSource("press Command comma").empty());
    EXPECT_TRUE(macWordsInSource("a Macro, commands, Ctrl+S").empty());
}

TEST(InterfaceWordsSourceTest, NoLiteralOfTheInterfaceSpeaksMacOs)
{
    int files = 0;
    for (const char* area : {"app", "ui", "services", "automation", "platform", "jorv"}) {
        const juce::File root = juce::File(JORV_SOURCE_DIR).getChildFile(area);
        ASSERT_TRUE(root.isDirectory()) << root.getFullPathName();
        for (const auto& entry : juce::RangedDirectoryIterator(root, true, "*.cpp;*.h", juce::File::findFiles)) {
            const juce::File& file = entry.getFile();
            if (file.getFullPathName().contains("/tests/"))
                continue; // tests name the glyphs on purpose
            ++files;
            std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            for (const auto& literal : literalsOf(text.str())) {
                const std::string wrong = macWordsInSource(literal.text);
                EXPECT_TRUE(wrong.empty()) << file.getRelativePathFrom(juce::File(JORV_SOURCE_DIR)) << ":"
                                           << literal.line << ": \"" << literal.text << "\" has " << wrong;
            }
        }
    }
    EXPECT_GT(files, 500);
}

} // namespace interface_words_test
