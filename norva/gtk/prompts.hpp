#pragma once
// The prompt bar at the top of a window (prompts.cpp): questions for the user, the permission
// requests of pages among them (permission_requests.hpp), with the answers kept for a site
// (permission_answers.hpp).
#include <glib/gi18n.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

// The bar, for the questions of the window's parts (the engine's pop-ups have it alone: their
// pages get the engine's refusal for permission requests).
void attach_prompt_bar(const WindowParts& parts);

// A question for the user in a window's prompt bar, about its current document unless it names
// who asks.
struct Question {
  std::string origin;  // who asks, and whose answer is kept; the window's document when empty
  std::string host;    // how the question names them
  std::string title;   // in bold, above `wants`
  // A sentence to translate, "%s wants to …": its first %s is the document's host (in bold when
  // there is no title), a second one is `detail`. May be null when there is a title.
  const char* wants = nullptr;
  std::string detail;
  const char* icon = nullptr;
  std::vector<std::string> remember_as;  // the answer is kept for the document's origin under these
  bool remember_when_ticked = false;     // only an Allow, and only with "Always allow for this site"
  const char* allow = N_("Allow");       // untranslated here: the bar translates them
  const char* refuse = N_("Block");
  // While a question of the same kind waits in the window, a new one joins it (gets the same
  // answer) or, if it may not join, is dropped (refused at once): a page cannot pile them up.
  std::string kind;
  bool joins = false;
};

// Asks in the window of `view`. `reply` runs exactly once: at once with a remembered answer, or
// with false when the view has no prompt bar or the question is dropped; later with the user's
// answer, or with false when the document goes. Main thread only.
void ask_user(WebKitWebView* view, Question question, std::function<void(bool)> reply);

// Whether a question waits in the window of `view`.
bool asking(WebKitWebView* view);

// Whether the user has refused or dismissed questions of `kind` from the document of `view` so
// often that it may not ask them again.
bool refused_too_often(WebKitWebView* view, const std::string& kind);

// What the user answered before for `origin` (an origin, "https://pictavo.app") and `permission`
// (as Question::remember_as names it), in the web context of `view`; nothing when never asked.
std::optional<bool> remembered_answer(WebKitWebView* view, const std::string& origin, const std::string& permission);

}  // namespace norva::gtk
