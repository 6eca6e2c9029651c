/*
 * Decides whether unsaved work would be lost and runs the question that guards it. Marks::dirty
 * compares texts, and its verdict is the kind of flag confirmLoss takes; that either goes straight
 * on or hands questionFor's text to the caller's ask function and acts on the Answer that comes
 * back. Separately, the forgetDerived pair trims a session's progressions to the chosen candidate.
 */
#include "services/project/Work.h"

#include <memory>
#include <utility>

namespace jorv::ui::work {

const char* doorWord(int door)
{
    switch (door) {
    case New:
        return "new";
    case Open:
        return "open";
    case Quit:
        return "quit";
    default:
        return "?";
    }
}

Question questionFor(int door)
{
    Question q;
    q.title = "Save the current project first?";
    switch (door) {
    case New:
        q.detail = "A new project clears every strip. Anything you haven't saved will be lost.";
        break;
    case Open:
        q.detail = "Opening a project replaces every strip. Anything you haven't saved will be lost.";
        break;
    case Quit:
        q.detail = "Closing Jorv Studio closes this project. Anything you haven't saved will be lost.";
        break;
    default:
        break;
    }
    return q;
}

const char* answerWord(Answer answer)
{
    switch (answer) {
    case Save:
        return "save";
    case DontSave:
        return "don't save";
    default:
        return "cancel";
    }
}

Answer answerFromBox(int result)
{
    // The box's numbers are not the enum's: 2 means DontSave here but equals Cancel as an Answer,
    // so a plain cast would be wrong.
    if (result == 1)
        return Save;
    if (result == 2)
        return DontSave;
    return Cancel;
}

bool Marks::dirty(const std::string& workText) const
{
    // Checked before `saved`, so work brought back to the fresh text is clean even if a different
    // text was saved.
    if (workText == fresh)
        return false;
    if (saved.empty())
        return true;
    return workText != saved;
}

void forgetDerived(SessionData::Progression& progression)
{
    const auto chosen = static_cast<std::size_t>(progression.chosen);
    const bool inside = progression.chosen >= 0;
    if (inside && chosen < progression.options.size()) {
        // Moved out first, because clear() destroys the element. With chosen 2 of 5, one entry
        // remains while chosen stays 2, so a second call would empty the list.
        auto keep = std::move(progression.options[chosen]);
        progression.options.clear();
        progression.options.push_back(std::move(keep));
    } else {
        progression.options.clear();
    }
    if (inside && chosen < progression.loopPick.size()) {
        auto keep = std::move(progression.loopPick[chosen]);
        progression.loopPick.clear();
        progression.loopPick.push_back(std::move(keep));
    } else {
        progression.loopPick.clear();
    }
}

void forgetDerived(SessionData& session)
{
    forgetDerived(session.mcp);
    for (SessionData::Option& option : session.options.slots) {
        if (option.session == nullptr)
            continue;
        // Only the snapshot's own progression is cut; options nested inside it are not visited.
        auto copy = std::make_shared<SessionData>(*option.session);
        forgetDerived(copy->mcp);
        option.session = std::move(copy);
    }
}

void confirmLoss(bool dirty, int door, const AskFn& ask, SaveFn save, std::function<void()> proceed)
{
    if (!dirty) {
        if (proceed)
            proceed();
        return;
    }
    // With no way to ask, dirty work blocks the action.
    if (!ask)
        return;
    // The callbacks are moved into the lambda, so the answer may arrive after this function has
    // returned.
    ask(questionFor(door), [save = std::move(save), proceed = std::move(proceed)](Answer answer) {
        switch (answer) {
        case Save:
            if (save)
                save([proceed](bool saved) {
                    // A failed save ends here, leaving the project open.
                    if (saved && proceed)
                        proceed();
                });
            return;
        case DontSave:
            if (proceed)
                proceed();
            return;
        default:
            return;
        }
    });
}

} // namespace jorv::ui::work
