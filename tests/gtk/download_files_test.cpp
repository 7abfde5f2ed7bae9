// Download names and files: a download never takes, overwrites or removes a file it did not make.
#include "norva/gtk/downloads/files.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "norva/core/error.hpp"
#include "norva/gtk/launcher.hpp"

namespace norva::gtk {
namespace {

namespace fs = std::filesystem;

TEST(SafeFileName, KeepsTheNameVisibleAndInItsFolder) {
  struct Case {
    std::string_view in, out;
  };
  for (const auto& c : {
           Case{"result.png", "result.png"},
           Case{"Résumé — final.pdf", "Résumé — final.pdf"},
           Case{"../../.bashrc", "_.._.bashrc"},
           Case{"/etc/passwd", "_etc_passwd"},
           Case{"..\\windows\\evil.exe", "_windows_evil.exe"},
           Case{".hidden", "hidden"},
           Case{"  . .. spaced.txt  ", "spaced.txt"},
           Case{"a\nb\tc\x7f"
                "d.txt",
                "a_b_c_d.txt"},
           Case{"photo\u202Egnp.exe", "photo_gnp.exe"},  // would show as "photoexe.png"
           Case{"", "download"},
           Case{".", "download"},
           Case{"..", "download"},
           Case{"   ", "download"},
           Case{std::string_view("a\0b.txt", 7), "a\uFFFDb.txt"},
       }) {
    EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
  }
  // Invalid UTF-8 becomes replacement characters, not bytes a file manager cannot show.
  EXPECT_EQ(safe_file_name("bad\xff.txt"), "bad\uFFFD.txt");
}

TEST(SafeFileName, ShortensLongNamesKeepingTheExtensionAndWholeCharacters) {
  const std::string long_stem(300, 'x');
  EXPECT_EQ(safe_file_name(long_stem + ".png"), std::string(196, 'x') + ".png");
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "é";  // two bytes each
  const std::string cut = safe_file_name(accents + ".tar.gz");
  EXPECT_LE(cut.size(), 200u);
  EXPECT_TRUE(g_utf8_validate(cut.c_str(), -1, nullptr)) << cut;
  EXPECT_TRUE(cut.ends_with("é.tar.gz")) << cut;
}

TEST(NameForSaving, NamesTheFileNeverFromAPayloadOrAnId) {
  struct Case {
    std::string_view address, disposition, mime, out;
  };
  const std::string payload =
      "data:image/"
      "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  const std::string long_name = "attachment; filename=\"" + std::string(300, 'x') + ".png\"";
  for (const auto& c : {
           Case{"blob:https://pictavo.app/0b5c6f1e-8a0e-4c55-9f1d-4c1b7c2f9a11", "", "image/png", "image.png"},
           Case{"blob:https://pictavo.app/0b5c6f1e-8a0e-4c55-9f1d-4c1b7c2f9a11", "", "", "download"},
           Case{payload, "", "image/png", "image.png"},
           Case{payload, "", "", "image.png"},  // the address's own type
           Case{"data:,hello", "", "", "download.txt"},
           Case{"data:text/plain;charset=UTF-8,hello", "", "", "download.txt"},
           Case{"DATA:image/SVG+xml;charset=utf-8,<svg/>", "", "", "image.svg"},
           Case{"data:image/png;base64,AAAA", "", "Image/PNG; charset=binary", "image.png"},
           Case{"data:application/x-unknown,abc", "", "", "download"},
           Case{"https://pictavo.app/render/result", "", "image/png", "result.png"},
           Case{"https://pictavo.app/render/result?size=2#top", "", "image/jpeg", "result.jpg"},
           Case{"https://pictavo.app/files/photo.webp", "", "image/png", "photo.webp"},  // its own extension stays
           Case{"https://pictavo.app/files/My%20photo.png", "", "image/png", "My photo.png"},
           Case{"https://pictavo.app/", "", "image/gif", "image.gif"},
           Case{"https://pictavo.app/x", "attachment; filename=\"report.pdf\"", "image/png", "report.pdf"},
           Case{"https://pictavo.app/x", "attachment; filename=plain.txt", "", "plain.txt"},
           Case{"https://pictavo.app/x", "attachment; filename=\"a.txt\"; filename*=UTF-8''R%C3%A9sum%C3%A9.pdf", "",
                "Résumé.pdf"},
           Case{"https://pictavo.app/x", "inline", "image/png", "x.png"},
           Case{"https://pictavo.app/x", "attachment; filename=\"../../.bashrc\"", "", "_.._.bashrc"},
           Case{"https://pictavo.app/a%2F..%2F.profile", "", "", "a_.._.profile"},
           Case{"https://pictavo.app/x", "attachment; filename*=UTF-8''a%0Ab%E2%80%AEgnp.exe", "", "a_b_gnp.exe"},
       }) {
    EXPECT_EQ(name_for_saving(c.address, c.disposition, c.mime), c.out) << c.address << " | " << c.disposition;
  }
  EXPECT_EQ(name_for_saving("https://pictavo.app/x", long_name, ""), std::string(196, 'x') + ".png");
}

TEST(NumberedName, PutsTheNumberBeforeTheExtension) {
  struct Case {
    std::string_view name;
    unsigned n;
    std::string_view out;
  };
  for (const auto& c : {
           Case{"result.png", 0, "result.png"},
           Case{"result.png", 1, "result (1).png"},
           Case{"result.png", 12, "result (12).png"},
           Case{"photos.tar.gz", 1, "photos (1).tar.gz"},
           Case{"README", 2, "README (2)"},
           Case{"My.Holiday photos", 1, "My.Holiday photos (1)"},
           Case{"archive.verylongextension", 1, "archive.verylongextension (1)"},
           Case{"download", 3, "download (3)"},
           Case{"a.b.c.txt", 1, "a.b.c (1).txt"},
       }) {
    EXPECT_EQ(numbered_name(std::string(c.name), c.n), c.out) << c.name << " " << c.n;
  }
}

TEST(DisplayAddress, EscapesControlsAndCutsTheMiddle) {
  EXPECT_EQ(display_address("tel:+15550100"), "tel:+15550100");
  EXPECT_EQ(display_address("https://ab\x01"
                            "c"),
            "https://ab%01c");
  EXPECT_EQ(display_address("https://a\u202Eb"), "https://a%E2%80%AEb");
  const std::string long_address = "https://example.org/" + std::string(200, 'a') + "/end.png";
  const std::string shown = display_address(long_address, 40);
  EXPECT_EQ(g_utf8_strlen(shown.c_str(), -1), 40);
  EXPECT_TRUE(shown.starts_with("https://example.org/")) << shown;
  EXPECT_TRUE(shown.ends_with("/end.png")) << shown;
  EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
}

class DownloadFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/norva-downloads-XXXXXX";
    ASSERT_NE(g_mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const std::string& name, const std::string& bytes) const { std::ofstream(dir / name) << bytes; }
  std::string read(const std::string& name) const {
    std::ifstream in(dir / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }

  fs::path dir;
};

TEST_F(DownloadFolder, ConflictsGetNumberedNamesAndExistingFilesKeepTheirBytes) {
  write("result.png", "the user's own");
  write("result (1).png.part", "another program's partial file");
  write("result (3).png.part.wkdownload", "another engine's file");
  const Reservation a = reserve_download(dir, "result.png");
  const Reservation b = reserve_download(dir, "result.png");
  // (1) and (3) are free, but not the names beside them: skipped, and nothing of ours left there.
  EXPECT_EQ(fs::path(a.path).filename(), "result (2).png");
  EXPECT_EQ(fs::path(a.part_path).filename(), "result (2).png.part");
  EXPECT_EQ(fs::path(b.path).filename(), "result (4).png");
  EXPECT_EQ(names(),
            (std::set<std::string>{"result.png", "result (1).png.part", "result (3).png.part.wkdownload",
                                   "result (2).png", "result (2).png.part", "result (4).png", "result (4).png.part"}));

  // The engine writes its own file, then moves it to the partial name.
  std::ofstream(a.part_path + ".wkdownload") << "first download";
  fs::rename(a.part_path + ".wkdownload", a.part_path);
  EXPECT_EQ(complete_download(a), a.path);
  discard_download(b);  // a cancelled one
  EXPECT_EQ(names(), (std::set<std::string>{"result.png", "result (1).png.part", "result (3).png.part.wkdownload",
                                            "result (2).png"}));
  EXPECT_EQ(read("result.png"), "the user's own");
  EXPECT_EQ(read("result (1).png.part"), "another program's partial file");
  EXPECT_EQ(read("result (3).png.part.wkdownload"), "another engine's file");
  EXPECT_EQ(read("result (2).png"), "first download");
}

TEST_F(DownloadFolder, NeverRemovesOrOverwritesAReservationThatIsNoLongerOurs) {
  const Reservation r = reserve_download(dir, "photo.jpg");
  std::ofstream(r.part_path) << "downloaded";
  // The user put a file of their own where our empty reservation was.
  fs::remove(r.path);
  write("photo.jpg", "the user's photo");
  EXPECT_EQ(fs::path(complete_download(r)).filename(), "photo (1).jpg");
  EXPECT_EQ(read("photo.jpg"), "the user's photo");
  EXPECT_EQ(read("photo (1).jpg"), "downloaded");

  // Same for a cancelled download: only the partial file goes.
  const Reservation c = reserve_download(dir, "photo.jpg");
  EXPECT_EQ(fs::path(c.path).filename(), "photo (2).jpg");
  std::ofstream(c.path) << "written by someone else";
  discard_download(c);
  EXPECT_EQ(read("photo (2).jpg"), "written by someone else");
  EXPECT_FALSE(fs::exists(c.part_path));
}

TEST_F(DownloadFolder, AChosenFileIsReplacedOnlyByTheCompleteOne) {
  write("photo.png", "the user's photo");
  write("photo.png.part", "another program's partial file");
  EXPECT_EQ(first_free_name(dir, "photo.png"), "photo (1).png");
  const Reservation r = reserve_replacement((dir / "photo.png").string());
  EXPECT_EQ(r.path, (dir / "photo.png").string());
  EXPECT_EQ(fs::path(r.part_path).filename(), "photo.png (1).part");
  std::ofstream(r.part_path) << "half";
  discard_download(r);  // cancelled: the user's file as it was, nothing of ours left
  EXPECT_EQ(names(), (std::set<std::string>{"photo.png", "photo.png.part"}));
  EXPECT_EQ(read("photo.png"), "the user's photo");

  const Reservation done = reserve_replacement((dir / "photo.png").string());
  std::ofstream(done.part_path) << "the new photo";
  EXPECT_EQ(complete_download(done), done.path);
  EXPECT_EQ(read("photo.png"), "the new photo");
  EXPECT_EQ(names(), (std::set<std::string>{"photo.png", "photo.png.part"}));
  EXPECT_EQ(read("photo.png.part"), "another program's partial file");
}

TEST_F(DownloadFolder, ASymlinkInTheWayIsNeitherFollowedNorReplaced) {
  fs::create_symlink("/nonexistent/target", dir / "result.png");
  const Reservation r = reserve_download(dir, "result.png");
  EXPECT_EQ(fs::path(r.path).filename(), "result (1).png");
  EXPECT_TRUE(fs::is_symlink(dir / "result.png"));
  discard_download(r);
  EXPECT_EQ(names(), std::set<std::string>{"result.png"});
}

TEST_F(DownloadFolder, ConcurrentReservationsNeverShareAName) {
  std::vector<std::thread> threads;
  std::vector<std::string> paths(8);
  for (std::size_t i = 0; i < paths.size(); ++i)
    threads.emplace_back([&, i] { paths[i] = reserve_download(dir, "same.txt").path; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
}

TEST_F(DownloadFolder, AFolderWeCannotWriteToIsAnErrorForTheUser) {
  const fs::path missing = dir / "gone";
  try {
    reserve_download(missing, "x.txt");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot save in " + missing.string() + ": No such file or directory");
  }
}

}  // namespace
}  // namespace norva::gtk
