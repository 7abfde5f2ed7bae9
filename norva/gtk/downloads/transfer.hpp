#pragma once
// The download model: this run's downloads as plain values (Transfer), in one list the panels
// watch (Transfers). The engine's side (engine.cpp) keeps the engine's objects and writes here;
// the panels (panel.cpp) only read, and ask the list to cancel.
#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norva::gtk {

enum class TransferState { starting, running, done, failed, cancelled };

// One download, from the engine's first word to its end.
struct Transfer {
  unsigned id = 0;
  std::string name;    // the file's name, as shown
  std::string path;    // where the file is: reserved while it runs, final once done
  std::string folder;  // the folder it is saved in
  TransferState state = TransferState::starting;
  std::string note;  // why it failed, or why the last button did nothing
  guint64 received = 0;
  guint64 total = 0;             // 0 when the server did not say
  bool encoded = false;          // sent compressed: the announced length is not the file's
  bool shown = false;            // it has a place: a line in the panel. Refused ones never get one.
  const void* source = nullptr;  // the web view it started in, only ever compared; null once it has gone
};

// What a panel is told.
enum class TransferChange { changed, progress, forgotten };

// This run's downloads, oldest first. Main thread only.
class Transfers {
 public:
  using Observer = std::function<void(const Transfer&, TransferChange)>;

  static Transfers& shared();

  // A new download, not shown yet.
  Transfer& start(const void* source);
  Transfer* find(unsigned id);
  const std::vector<std::unique_ptr<Transfer>>& all() const { return list_; }

  // Tells the observers that `transfer` has changed (`progress`: only its byte count).
  void changed(const Transfer& transfer, TransferChange change = TransferChange::changed);
  // The user dismissed it: it leaves the list.
  void forget(unsigned id);
  // The web view `source` has gone: its downloads show in the first window.
  void source_gone(const void* source);

  // Returns a number for unwatch().
  unsigned watch(Observer observer);
  void unwatch(unsigned watcher);

  // The engine's side stops the download `id`, if it still runs.
  void on_cancel(std::function<void(unsigned id)> cancel) { cancel_ = std::move(cancel); }
  void cancel(unsigned id) {
    if (cancel_) cancel_(id);
  }

 private:
  std::vector<std::unique_ptr<Transfer>> list_;
  std::vector<std::pair<unsigned, Observer>> observers_;
  std::function<void(unsigned)> cancel_;
  unsigned next_id_ = 1;
  unsigned next_watcher_ = 1;
};

// A size as the panel and its messages say it ("3.1 MB"), isolated from the text around it: in
// a right-to-left sentence the number stays before its unit.
std::string size_text(guint64 bytes);

}  // namespace norva::gtk
