#pragma once
// Messages the web-process extension sends the host about what happens in a page's frames, which
// the host cannot learn from the engine's own signals.

namespace norva::gtk::webext {

// The user pressed a key or a button in a frame: "(sb)", the frame's origin as the engine knows it
// ("null" when opaque: sandboxed, data:) and whether it is the page's main frame.
inline constexpr const char* user_input_message = "norva:input";
// A frame that is not the main frame got a new document: "(s)", its origin.
inline constexpr const char* subframe_message = "norva:subframe";

}  // namespace norva::gtk::webext
