// What a render of players writes: sound files, copies of the files, or MIDI parts.
#pragma once

namespace jorv::ui {

enum class RenderKind : int { render = 0, copy = 1, midi = 2 };

} // namespace jorv::ui
