// The framework's interface module, compiled as the framework compiles it (this file stands
// in for the module's own unit in the framework library), and the frame-rate switch and the
// frame listeners' count of platform/FrameTimer.h, which need the module's window peers.
#include <juce_gui_basics/juce_gui_basics.cpp>

#include "platform/FrameTimer.h"

namespace juce {
namespace {

// The peer keeps its frame timer and the function that starts it at the display's rate to
// itself. The arguments of an explicit instantiation may name private members (access is
// not checked there), and the friends it defines hand them on.
Timer& frameTimerOf(LinuxComponentPeer& peer);
void framesAtDisplayRate(LinuxComponentPeer& peer);

template <auto timer, auto displayRate> struct PeerFrames {
    friend Timer& frameTimerOf(LinuxComponentPeer& peer) { return peer.*timer; }
    friend void framesAtDisplayRate(LinuxComponentPeer& peer) { (peer.*displayRate)(); }
};
template struct PeerFrames<&LinuxComponentPeer::vBlankManager, &LinuxComponentPeer::updateVBlankTimer>;

// Every peer keeps its frame listeners to itself and the peers derived from it.
struct PeerFrameListeners : ComponentPeer {
    static int count(const ComponentPeer& peer) { return (peer.*(&PeerFrameListeners::vBlankListeners)).size(); }
};

} // namespace
} // namespace juce

namespace jorv::platform {

bool setFrameRate(juce::Component& window, int hz)
{
    auto* peer = dynamic_cast<juce::LinuxComponentPeer*>(window.getPeer());
    if (peer == nullptr)
        return false;
    juce::Timer& frames = juce::frameTimerOf(*peer);
    if (hz > 0) {
        if (frames.getTimerInterval() != 1000 / hz)
            frames.startTimerHz(hz);
    } else if (hz < 0) {
        frames.stopTimer();
    } else {
        // The peer's own set-up, which restarts the timer at the display's rate.
        juce::framesAtDisplayRate(*peer);
    }
    return true;
}

int frameListenerCount(juce::Component& window)
{
    const auto* peer = window.getPeer();
    return peer != nullptr ? juce::PeerFrameListeners::count(*peer) : 0;
}

} // namespace jorv::platform
