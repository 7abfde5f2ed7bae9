/*
 * Keeps the downloads in one shared list and passes each reported change to the watchers, in the
 * order they registered. Starting a transfer tells nobody: watchers hear of it once changed() is
 * called, whereas forgetting one or losing its source is reported from here.
 */
#include <algorithm>

#include "norva/gtk/downloads/transfer.hpp"
#include "norva/gtk/gobject.hpp"

namespace norva::gtk {

Transfers& Transfers::shared() {
  static Transfers transfers;
  return transfers;
}

Transfer& Transfers::start(const void* source) {
  auto transfer = std::make_unique<Transfer>();
  transfer->id = next_id_++;
  transfer->source = source;
  list_.push_back(std::move(transfer));
  // The list holds pointers, so this reference survives later growth and ends with forget().
  return *list_.back();
}

Transfer* Transfers::find(unsigned id) {
  const auto it = std::ranges::find_if(list_, [id](const auto& t) { return t->id == id; });
  return it == list_.end() ? nullptr : it->get();
}

void Transfers::changed(const Transfer& transfer, TransferChange change) {
  // An observer may stop watching meanwhile (its window closing): a copy of the list is walked.
  const auto observers = observers_;
  // A watcher added during the walk hears only the next change.
  for (const auto& [watcher, observer] : observers) observer(transfer, change);
}

void Transfers::forget(unsigned id) {
  const auto it = std::ranges::find_if(list_, [id](const auto& t) { return t->id == id; });
  if (it == list_.end()) return;
  // Taken out before the erase, so watchers still get a live object while find() no longer knows
  // its id.
  const std::unique_ptr<Transfer> gone = std::move(*it);
  list_.erase(it);
  changed(*gone, TransferChange::forgotten);
}

void Transfers::source_gone(const void* source) {
  for (auto& t : list_)
    if (t->source == source) {
      // Cleared first, so watchers already see null.
      t->source = nullptr;
      changed(*t);
    }
}

unsigned Transfers::watch(Observer observer) {
  observers_.emplace_back(next_watcher_, std::move(observer));
  return next_watcher_++;
}

void Transfers::unwatch(unsigned watcher) {
  std::erase_if(observers_, [watcher](const auto& o) { return o.first == watcher; });
}

std::string size_text(guint64 bytes) {
  const GCharPtr text(g_format_size(bytes));
  return "\u2068" + std::string(text.get()) + "\u2069";  // first strong isolate … pop directional isolate
}

}  // namespace norva::gtk
