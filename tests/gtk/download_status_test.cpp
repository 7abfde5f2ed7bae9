// A download's line, from the transfer alone: its status text and which buttons it offers.
#include <gtest/gtest.h>

#include "norva/gtk/downloads/status.hpp"

namespace norva::gtk {
namespace {

// First strong isolate, and below it pop directional isolate. Text between the two gets its own
// direction, so a size or a path cannot reorder the words around it in a right-to-left line.
constexpr const char* fsi = "\u2068";
constexpr const char* pdi = "\u2069";

// Sizes as GLib writes them, a no-break space before the unit.
std::string isolated(const std::string& text) { return fsi + text + pdi; }

// The defaults describe a transfer that has received nothing and whose size is unknown, since a
// total of 0 counts as no size. The folder is the same for each case, but only the plain "done"
// line shows it.
Transfer in_state(TransferState state, guint64 received = 0, guint64 total = 0, std::string note = "") {
  Transfer t;
  t.state = state;
  t.received = received;
  t.total = total;
  t.note = std::move(note);
  t.folder = "/srv/files";
  return t;
}

TEST(DownloadLine, EachStateHasItsTextAndButtons) {
  const struct {
    const char* what;
    Transfer transfer;
    std::string status;
    bool progress, cancel, show_in_folder, open, dismiss;
  } cases[] = {
      {"starting", in_state(TransferState::starting), "Starting…", true, true, false, false, false},
      {"running, size known", in_state(TransferState::running, 500, 2000),
       isolated("500 bytes") + " of " + isolated("2.0\u00a0kB"), true, true, false, false, false},
      {"running, size unknown", in_state(TransferState::running, 1500), isolated("1.5\u00a0kB"), true, true, false,
       false, false},
      {"done", in_state(TransferState::done, 8600),
       "Done · " + isolated("8.6\u00a0kB") + " · in " + isolated("/srv/files"), false, false, true, true, false},
      {"done, a button failed", in_state(TransferState::done, 8600, 0, "Cannot show the folder"),
       "Cannot show the folder", false, false, true, true, false},
      {"cancelled", in_state(TransferState::cancelled, 10, 20), "Cancelled", false, false, false, false, true},
      {"failed, with a reason", in_state(TransferState::failed, 0, 0, "No space left on device"),
       "Failed: No space left on device", false, false, false, false, true},
      {"failed, without one", in_state(TransferState::failed), "Failed: the download stopped", false, false, false,
       false, true},
  };
  // The trace names the failing case, and the expectations let the loop go on, so one run reports
  // the mismatches of the whole table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TransferLook look = look_of(c.transfer);
    EXPECT_EQ(look.status, c.status);
    EXPECT_EQ(look.progress, c.progress);
    EXPECT_EQ(look.cancel, c.cancel);
    EXPECT_EQ(look.show_in_folder, c.show_in_folder);
    EXPECT_EQ(look.open, c.open);
    EXPECT_EQ(look.dismiss, c.dismiss);
  }
}

// 500 of 2000 is 0.25, which a double holds exactly, so plain equality works. A total of 0 gives
// no fraction instead of a division by zero, and 5000 of 2000 is held at 1.0 rather than 2.5.
TEST(DownloadLine, ProgressIsAFractionOnlyOfAKnownSizeAndNeverPastTheEnd) {
  EXPECT_EQ(look_of(in_state(TransferState::running, 500, 2000)).fraction, 0.25);
  EXPECT_EQ(look_of(in_state(TransferState::running, 500, 0)).fraction, std::nullopt);
  // A server that sends more than it announced.
  EXPECT_EQ(look_of(in_state(TransferState::running, 5000, 2000)).fraction, 1.0);
}

// The home folder is shortened only where a whole path component ends: /home/ana is no prefix of
// /home/anabel. With / as the home folder the path stays as it is.
TEST(DownloadLine, FoldersAreNamedFromTheHomeFolder) {
  EXPECT_EQ(folder_text("/home/ana/Downloads", "/home/ana"), "~/Downloads");
  EXPECT_EQ(folder_text("/home/ana", "/home/ana"), "~");
  EXPECT_EQ(folder_text("/home/anabel/Downloads", "/home/ana"), "/home/anabel/Downloads");  // not a subfolder
  EXPECT_EQ(folder_text("/srv/files", "/"), "/srv/files");
}

}  // namespace
}  // namespace norva::gtk
