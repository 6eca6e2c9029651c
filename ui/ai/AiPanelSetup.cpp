// The AI SETUP block: the owner check in front of the page, the provider, the model of each
// job and the API key.
#include "ui/ai/AiPanel.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"

namespace jorv::ui {

namespace {

// Everything here hangs on one gate: a request sets unlockPending, and its answer either leaves
// the page locked or shows the children, runs applySetup and loads the key of the configured
// provider. From then on keyProvider records whose key the field shows, so an edited key is
// committed under that provider before applyProvider refills the field. Fields are filled without
// notification, so loading a value does not come back as an edit.
juce::String providerDisplayName(Provider p)
{
    return juce::String::fromUTF8(providerName(p));
}

} // namespace

void AiPanel::requestUnlock(bool pressed)
{
    if (unlocked)
        return;
    // While an answer is outstanding, a second call brings no callback of its own: a press reaches
    // the gate with an empty one and anything else is dropped, so the unlock steps below are not
    // queued twice.
    if (unlockPending) {
        if (pressed)
            gate.request({}, true); // the check on screen answers this press too
        return;
    }
    unlockPending = true;
    setStatus({}, theme::dim2, false);
    repaint();
    // The gate answers later on the message thread, and only while it (and so the page)
    // exists; the page is reached through a safe pointer all the same.
    const auto answered = [safe = SafePointer<AiPanel>(this)] {
        auto* page = safe.getComponent();
        if (page == nullptr)
            return;
        // Cleared before the result is looked at, so that a refusal can be followed by a new
        // request; left set, each later call would stop at the pending test.
        page->unlockPending = false;
        if (!page->gate.keysShown()) {
            diag::log(juce::String::fromUTF8("ai page: locked \xc2\xb7 ") + page->gate.notice());
            page->repaint();
        } else {
            // Set before the calls below because they test it: applySetup would keep the fields
            // hidden, and revealKey would ask for another unlock instead of loading the key.
            page->unlocked = true;
            diag::log("ai settings: unlocked");
            // applySetup has to follow this loop, since it hides the setup fields again when the
            // block is folded.
            for (auto* child : page->aiChildren())
                child->setVisible(true);
            page->unlockPill->setVisible(false);
            page->applySetup();
            page->repaint();
            page->revealKey();
            page->logPlace();
        }
        // Runs after a refusal as well as after an unlock, once the page's own state has settled.
        if (page->onLockAnswered)
            page->onLockAnswered();
    };
    gate.request(answered, pressed);
}

void AiPanel::logPlace()
{
    if (!isShowing())
        return;
    const auto at = getScreenBounds();
    diag::log("ai page: at " + juce::String(at.getX()) + "," + juce::String(at.getY()) + " "
        + juce::String(at.getWidth()) + "x" + juce::String(at.getHeight()) + (unlocked ? " unlocked" : " locked"));
}

// On a locked page this turns into an unlock request, whose answer calls it again, so the key is
// read only once the gate has opened. keyLoaded makes later calls do nothing, which keeps them
// from overwriting text being typed.
void AiPanel::revealKey()
{
    if (!unlocked) {
        requestUnlock();
        return;
    }
    if (keyLoaded)
        return;
    keyLoaded = true;
    keyProvider = static_cast<int>(config.provider);
    config.loadKey(config.provider);
    keyField.setText(config.key(config.provider), juce::dontSendNotification);
    refresh();
}

void AiPanel::applyProvider(Provider p)
{
    // Must come before the field is refilled with the new provider's key, or an edit would be
    // lost. Without the keyLoaded test, a field that was never filled could be taken for a cleared
    // key. The returned owner is ignored, because the choice of p stands.
    if (keyLoaded)
        commitKeyField();
    config.provider = p;
    config.save();
    const std::pair<Pill*, Provider> pills[] = {{openAiPill.get(), Provider::openai},
        {claudePill.get(), Provider::anthropic}, {geminiPill.get(), Provider::gemini}};
    for (const auto& [pill, which] : pills) {
        const bool lit = which == p;
        if (pill->on != lit) {
            pill->on = lit;
            pill->repaint();
        }
    }
    keyLoaded = true;
    keyProvider = static_cast<int>(p);
    config.loadKey(p);
    keyField.setText(config.key(p), juce::dontSendNotification);
    taggerModelField.setText(config.modelFor(Job::tagger), juce::dontSendNotification);
    producerModelField.setText(config.modelFor(Job::producer), juce::dontSendNotification);
    refresh();
}

// Returns the provider the key belongs to, even when saving it failed; a refusal shows in
// heldStatus. The key itself decides first: with the OpenAI key on show, text that keyOwner
// assigns to Anthropic is stored under Anthropic, and text it cannot place stays with OpenAI.
// config.provider is left alone.
Provider AiPanel::commitKeyField()
{
    const auto shown = static_cast<Provider>(keyProvider);
    const juce::String cleaned = cleanKey(keyField.getText());
    config.loadKey(shown);
    if (cleaned == config.key(shown))
        return shown;
    const Provider target = keyOwner(cleaned).value_or(shown);
    heldStatus.clear();
    if (!config.setKey(target, cleaned)) {
        // Only the first word of the system's name is used: "Windows 11" becomes "Windows", and a
        // name without a space is kept whole.
        heldStatus = juce::SystemStats::getOperatingSystemName().upToFirstOccurrenceOf(" ", false, false)
            + " would not save the key to the keyring " + juce::String::fromUTF8("\u2014")
            + " quit and reopen Jorv Studio, then paste it again";
        heldColour = theme::red;
        diag::log("ai settings: the keyring refused the " + providerDisplayName(target) + " key");
    }
    return target;
}

void AiPanel::pickModel(Job job)
{
    const auto models = modelsFor(config.provider);
    if (models.empty())
        return;
    juce::TextEditor& field = job == Job::tagger ? taggerModelField : producerModelField;
    Pill* anchor = job == Job::tagger ? pickTaggerPill.get() : pickProducerPill.get();
    const juce::String current = field.getText().trim();
    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);
    // Ids start at 1 because a dismissed popup menu answers 0; id 3 therefore stands for the model
    // at index 2.
    int id = 1;
    for (const auto& m : models) {
        juce::String item
            = juce::String::fromUTF8(m.id) + juce::String::fromUTF8("  \u00b7  ") + juce::String::fromUTF8(m.note);
        if (m.idCheck)
            item += juce::String::fromUTF8("  \u00b7  needs ID check");
        menu.addItem(id, item, true, current == juce::String::fromUTF8(m.id));
        ++id;
    }
    const int count = static_cast<int>(models.size());
    // The choice arrives after this function has returned, so the callback finds the field again
    // through the page instead of keeping the reference taken above.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(anchor),
        [safe = SafePointer<AiPanel>(this), job, count](int chosen) {
            auto* page = safe.getComponent();
            if (page == nullptr || chosen < 1 || chosen > count)
                return;
            const auto choices = modelsFor(page->config.provider);
            if (chosen > static_cast<int>(choices.size()))
                return;
            const juce::String model = juce::String::fromUTF8(choices[static_cast<std::size_t>(chosen - 1)].id);
            juce::TextEditor& f = job == Job::tagger ? page->taggerModelField : page->producerModelField;
            // Set without notification, so the explicit setModel call is what stores the choice.
            f.setText(model, juce::dontSendNotification);
            page->config.setModel(job, model);
            page->repaint();
        });
}

void AiPanel::applySetup()
{
    // The fields need both flags, while the setup pill needs only the unlock, so that a folded
    // block can still be opened.
    const bool shown = unlocked && setupOpen;
    for (juce::Component* c :
        std::initializer_list<juce::Component*> {openAiPill.get(), claudePill.get(), geminiPill.get(), getKeyPill.get(),
            pickTaggerPill.get(), pickProducerPill.get(), &taggerModelField, &producerModelField, &keyField})
        c->setVisible(shown);
    setupPill->setVisible(unlocked);
    const juce::String word = "AI SETUP  " + juce::String::fromUTF8(setupOpen ? "\u25be" : "\u25b8");
    if (setupPill->word != word) {
        setupPill->word = word;
        setupPill->repaint();
    }
    resized();
    repaint();
}

} // namespace jorv::ui
