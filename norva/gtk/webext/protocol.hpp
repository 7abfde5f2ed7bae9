#pragma once
// The messages between the host and the web-process extension, each with the GVariant type of
// its parameters: both sides check a message against these before reading it.

namespace norva::gtk::webext {

// A page call from a top-level document: its URL as the engine knows it, the call's header, and
// whether bytes came with it, then the bytes, and the number of the user's live activation of the
// document (0 when none).
inline constexpr const char* invoke_message = "norva:invoke";
inline constexpr const char* invoke_type = "(ssbayt)";
// The host's answer to it: whether the call succeeded, and the answer's JSON.
inline constexpr const char* reply_message = "norva:reply";
inline constexpr const char* reply_type = "(bs)";

// The user clicked a link (or pressed Enter on one) in a frame: "(sst)", the frame's origin as the
// engine knows it ("null" when opaque: sandboxed, data:), the link's address, and the number of
// the user's activation of that frame (0 when none was seen).
inline constexpr const char* link_click_message = "norva:link";
inline constexpr const char* link_click_type = "(sst)";
// The host asks about the page's main document; the reply, "(sbt)": its origin as the engine
// knows it (a pop-up's first, empty document has its opener frame's), whether a frame is or was
// on the page, and the number of the user's activation of it while the engine holds it live
// (0 when none).
inline constexpr const char* page_state_message = "norva:page-state";
inline constexpr const char* page_state_type = "(sbt)";
// A frame that is not the main frame got a new document: "(s)", its origin.
inline constexpr const char* subframe_message = "norva:subframe";
inline constexpr const char* subframe_type = "(s)";

}  // namespace norva::gtk::webext
