// The rest of the interface as sharing sees it (ShareFlow): the share sheet the window owns
// and lays out, the scenes panel's focus and share mark, and the scene actions' samples and
// readiness.
//
// The main window implements it through a small adapter (MainComponent::ShareLink) that
// forwards each call to the member that knows; tests replace it with a recording stand-in
// (ui/share/tests/ShareRig.h). The flow reads the scene grid, the transport's tempo and the
// players' book directly; everything else goes through here.
//
// Message thread only.
#pragma once

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionData.h"
#include "ui/share/ShareChoice.h"

#include <memory>
#include <string>

namespace jorv {
struct KitSet;
struct SampleData;
} // namespace jorv

namespace jorv::ui {

class SharePanel;

class ShareHost {
public:
    virtual ~ShareHost() = default;

    // ---- The sheet ----
    // The share sheet, or null until it is made.
    virtual SharePanel* sheet() const = 0;
    // Makes the sheet, hidden, on the window; its callbacks are the flow's to set.
    virtual SharePanel& makeSheet() = 0;
    // The window lays itself out again: the sheet takes its place while it shows.
    virtual void relayout() = 0;

    // ---- The scenes panel ----
    // The selected row and column headers, the row song mode follows and the cell that
    // landed last.
    virtual share::GridFocus gridFocus() const = 0;
    // The share mark on the grid: the target it is on and whether the sheet shows; and
    // whether the mark says the sheet shows.
    virtual void markShare(share::What what, int index, bool shown) = 0;
    virtual bool shareMarkShown() const = 0;
    // The scenes panel takes the keyboard back when it is on screen.
    virtual void focusScenes() = 0;

    // ---- The scenes' samples ----
    // Every sample a saved cell plays is decoded.
    virtual bool cellReady(const SceneCell& cell) const = 0;
    // Starts decoding the saved cells' samples that are not decoded yet.
    virtual void decodeSceneSamples() = 0;
    // The scenes' cache entry of a path, or null when they hold none; the entry itself is
    // empty for a file that would not decode.
    virtual const std::shared_ptr<const SampleData>* sceneSample(const std::string& path) const = 0;
    // A kit set of samples already decoded for scenes; nothing is decoded.
    virtual std::shared_ptr<const KitSet> sceneKit(const SessionData::Player::Kit& kit) const = 0;
};

} // namespace jorv::ui
