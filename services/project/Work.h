// Unsaved work: whether the project holds anything that was never saved, and the one
// question the program asks before a new project, an open or quitting would lose it.
//
// Whether there is unsaved work is decided by text: the project's work text (its JSON
// without the candidate progressions the program computes by itself) is compared with two
// marks, the untouched session of the start or the last new project, and the project as
// last saved or opened. The flow of the question is plain logic: the window supplies the
// way to ask (a message box) and the way to save.
//
// Message thread; no state of its own.
#pragma once

#include "jorv/engine/SessionData.h"

#include <functional>
#include <string>

namespace jorv::ui::work {

// What would lose the work.
enum Door : int {
    New = 0,
    Open = 1,
    Quit = 2,
};

// "new", "open", "quit"; "?" for any other value.
const char* doorWord(int door);

struct Question {
    const char* title = "";
    const char* detail = "";
};

// "Save the current project first?" and the door's detail (empty for an unknown door).
Question questionFor(int door);

enum Answer : int {
    Save = 0,
    DontSave = 1,
    Cancel = 2,
};

// "save", "don't save", "cancel".
const char* answerWord(Answer answer);

// The answer of the asynchronous three-button box "Save", "Don't save", "Cancel" as the
// framework reports it here: 1 for the first button, 2 for the second, 0 for the third,
// Escape or closing. Anything else is a cancel.
Answer answerFromBox(int result);

struct Marks {
    std::string fresh; // work text of the untouched session
    std::string saved; // work text as last saved or opened; empty when never

    // Equal to `fresh`: nothing to lose. Otherwise never saved: dirty. Otherwise whether
    // the text differs from what was saved.
    bool dirty(const std::string& workText) const;
};

// Cuts the progression's candidates, and their loop-pick lists, down to the chosen one
// (empty when the chosen index lies outside the list); the chosen index stays.
void forgetDerived(SessionData::Progression& progression);

// The same for the session's own progression and for that of every option snapshot; the
// snapshots are shared with the live option list, so each is replaced by a private copy
// before it is cut.
void forgetDerived(SessionData& session);

using AnswerFn = std::function<void(Answer)>;
using AskFn = std::function<void(const Question&, AnswerFn)>;
using SaveFn = std::function<void(std::function<void(bool)>)>;

// Not dirty: `proceed` at once. Dirty: `ask` with the door's question; Save calls `save`
// and goes on only when it reports true, Don't save goes on, Cancel does nothing.
void confirmLoss(bool dirty, int door, const AskFn& ask, SaveFn save, std::function<void()> proceed);

} // namespace jorv::ui::work
