#include "norva/guard/popups.hpp"

namespace norva::guard {

PopupVerdict UserActivation::request_popup(bool engine_saw_gesture, std::size_t open_popups) {
  // Both: the engine knows whether the script runs in a user's action, and only our count of
  // the inputs bounds how many windows one action may open (the engine lets every call through).
  if (!engine_saw_gesture || !active_) return PopupVerdict::no_activation;
  if (open_popups >= max_open_popups) return PopupVerdict::too_many;
  active_ = false;
  return PopupVerdict::open;
}

}  // namespace norva::guard
