#pragma once
// The messages between the host and the web-process extension, each with the GVariant type of
// its parameters: both sides check a message against these before reading it.

namespace norva::gtk::webext {

// A page call from a top-level document: its URL as the engine knows it, the call's header, and
// whether bytes came with it, then the bytes.
inline constexpr const char* invoke_message = "norva:invoke";
inline constexpr const char* invoke_type = "(ssbay)";
// The host's answer to it: whether the call succeeded, and the answer's JSON.
inline constexpr const char* reply_message = "norva:reply";
inline constexpr const char* reply_type = "(bs)";

// The user pressed a key or a button in a frame: "(sb)", the frame's origin as the engine knows it
// ("null" when opaque: sandboxed, data:) and whether it is the page's main frame.
inline constexpr const char* user_input_message = "norva:input";
inline constexpr const char* user_input_type = "(sb)";
// A frame that is not the main frame got a new document: "(s)", its origin.
inline constexpr const char* subframe_message = "norva:subframe";
inline constexpr const char* subframe_type = "(s)";

}  // namespace norva::gtk::webext
