// The window's remembered state: the file round trip, files that cannot be trusted, the work-area clamp
// and the zoom steps.
#include "shell/policy/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/bundle_id.h"
#include "file_contents.h"
#include "scoped_env.h"
#include "temp_state_dir.h"

namespace veltro::shell {
namespace {

namespace fs = std::filesystem;

// The fields not given keep their initial values. No state saved below has this size, so a load
// that fell back to the defaults cannot pass for a round trip.
const WindowState defaults{1280, 840};

// Follows one file through its life: absent, where loading gives the defaults, then saved and read
// back three times over the same path.
TEST(WindowStateFile, SavedStateComesBackAndTheFolderIsPrivate) {
  const fakes::TempStateDir state;
  const auto file = window_state_file();
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(*file, state.path() / bundle_id / "window");
  EXPECT_EQ(load_window_state(*file, defaults), defaults) << "no file yet";

  // The three states cover each flag on its own and the ends of the allowed ranges: 32767 and 100
  // are the largest and smallest sizes, as 32768 and 99 are refused further down, and 3.0 is the
  // highest zoom step.
  for (const WindowState saved : {WindowState{1000, 700, true, false, 1.25}, WindowState{640, 480, false, true, 0.67},
                                  WindowState{32767, 100, false, false, 3.0}}) {
    ASSERT_TRUE(save_window_state(*file, saved));
    EXPECT_EQ(load_window_state(*file, defaults), saved) << window_state_text(saved);
  }
  // concat appends to the name without a separator, so this looks for window.new next to the file.
  // No such file may remain after a save.
  EXPECT_FALSE(fs::exists(fs::path(*file).concat(".new")));
  struct stat info {};
  ASSERT_EQ(::stat(file->parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WindowStateFile, ADamagedFileMeansTheDefaults) {
  const std::string good = "format 1\nwidth 1000\nheight 700\nmaximized 1\nfullscreen 0\nzoom 1.1\n";
  // Proves that the base text is accepted. Without this the refusals below could all come from
  // some other flaw they share.
  ASSERT_EQ(parse_window_state(good), (WindowState{1000, 700, true, false, 1.1}));
  // Apart from the empty text, each entry is the good one with a single thing wrong, so each
  // stands for one rule: order, completeness, range, plain digits, 0 or 1 for the flags, a zoom
  // from the table, bare newlines. Nothing is repaired, and one bad line discards the whole file.
  for (const char* text : {
           "",
           "format 1\nwidth 1000\nheight 700\nmaximized 1\nfullscreen 0\nzoom 1.1",    // cut short
           "format 2\nwidth 1000\nheight 700\nmaximized 1\nfullscreen 0\nzoom 1.1\n",  // another format
           "format 1\nheight 700\nwidth 1000\nmaximized 1\nfullscreen 0\nzoom 1.1\n",  // out of order
           "format 1\nwidth 1000\nmaximized 1\nfullscreen 0\nzoom 1.1\n",              // a line missing
           "format 1\nwidth 1000\nheight 700\nmaximized 1\nfullscreen 0\nzoom 1.1\nx 1\n",
           "format 1\nwidth 99\nheight 700\nmaximized 1\nfullscreen 0\nzoom 1.1\n",
           "format 1\nwidth 1000\nheight 32768\nmaximized 1\nfullscreen 0\nzoom 1.1\n",
           "format 1\nwidth -1000\nheight 700\nmaximized 1\nfullscreen 0\nzoom 1.1\n",
           "format 1\nwidth 1000px\nheight 700\nmaximized 1\nfullscreen 0\nzoom 1.1\n",
           "format 1\nwidth 1000\nheight 700\nmaximized yes\nfullscreen 0\nzoom 1.1\n",
           "format 1\nwidth 1000\nheight 700\nmaximized 1\nfullscreen 2\nzoom 1.1\n",
           "format 1\nwidth 1000\nheight 700\nmaximized 1\nfullscreen 0\nzoom 1.3\n",  // not a step
           "format 1\nwidth 1000\nheight 700\nmaximized 1\nfullscreen 0\nzoom nan\n",
           "format 1\nwidth 1000\nheight 700\nmaximized 1\nfullscreen 0\nzoom 40\n",
           "format 1\r\nwidth 1000\nheight 700\nmaximized 1\nfullscreen 0\nzoom 1.1\n",
       }) {
    EXPECT_EQ(parse_window_state(text), std::nullopt) << text;
  }

  const fakes::TempDir dir("veltro-window");
  const auto file = dir.path() / "window";
  // The text stops in the middle of a line, as a write that broke off would leave it; loading then
  // gives the defaults rather than the width that could still be read.
  std::ofstream(file) << "format 1\nwidth 1000\nheight 7";
  EXPECT_EQ(load_window_state(file, defaults), defaults);
  // Not read to its end: a huge file is damaged too.
  std::ofstream(file) << good << std::string(1 << 20, '\n');
  EXPECT_EQ(load_window_state(file, defaults), defaults);
}

TEST(WindowStateFile, SavingFailsWithTheReasonWhenTheFolderCannotBeMade) {
  const fakes::TempDir dir("veltro-window");
  // A plain file stands where a parent folder is needed, so making the folder fails with ENOTDIR,
  // number 20 on Linux. The expected text names the folder that could not be made, not the state
  // file.
  std::ofstream(dir.path() / "file") << "in the way";
  const auto saved = save_window_state(dir.path() / "file" / "state" / "window", defaults);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), (dir.path() / "file" / "state").string() + ": Not a directory (os error 20)");
}

TEST(WindowState, AStoredSizeLargerThanTheWorkAreaIsClamped) {
  struct Case {
    WindowState stored;
    int work_width, work_height;
    int width, height;
  };
  // Width and height are limited separately and the proportions are not kept: 2560x700 in
  // 1600x1000 becomes 1600x700. A size equal to the area stays as it is.
  const Case cases[] = {
      {{2560, 1440}, 1600, 1000, 1600, 1000},
      {{2560, 700}, 1600, 1000, 1600, 700},
      {{1000, 1440}, 1600, 1000, 1000, 1000},
      {{1280, 840}, 1600, 1000, 1280, 840},
      {{1280, 840}, 1280, 840, 1280, 840},
      // An unknown work area leaves the size to the window manager.
      {{2560, 1440}, 0, 0, 2560, 1440},
  };
  for (const auto& c : cases) {
    // The maximized flag and the zoom of 1.5 are set so that the comparison also shows them
    // passing through unchanged.
    const auto clamped =
        clamp_to_work_area(WindowState{c.stored.width, c.stored.height, true, false, 1.5}, c.work_width, c.work_height);
    EXPECT_EQ(clamped, (WindowState{c.width, c.height, true, false, 1.5}))
        << c.stored.width << "x" << c.stored.height << " in " << c.work_width << "x" << c.work_height;
  }
}

TEST(Zoom, StepsThroughTheTableAndStopsAtItsEnds) {
  double zoom = 1.0;
  std::vector<double> in;
  // Each step starts from the result of the last. Seven steps lead from 1.0 to 3.0, and the eighth
  // stays there.
  for (int i = 0; i < 8; ++i) in.push_back(zoom = zoom_in(zoom));
  EXPECT_EQ(in, (std::vector<double>{1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 3.0}));
  std::vector<double> out;
  // Goes on from the 3.0 reached above: eleven steps down to 0.5, and the twelfth stays.
  for (int i = 0; i < 12; ++i) out.push_back(zoom = zoom_out(zoom));
  EXPECT_EQ(out, (std::vector<double>{2.5, 2.0, 1.75, 1.5, 1.25, 1.1, 1.0, 0.9, 0.8, 0.67, 0.5, 0.5}));
  // A level set another way (the engine rounds its own) steps from the nearest one.
  EXPECT_EQ(zoom_in(1.0999999), 1.25);
  // The value is first taken as 0.67 and then lowered to 0.5. Looking merely for the next lower
  // step would give 0.67, a change nobody could see.
  EXPECT_EQ(zoom_out(0.6700001), 0.5);
  // Values outside the table go to its nearer end.
  EXPECT_EQ(nearest_zoom(0.1), 0.5);
  EXPECT_EQ(nearest_zoom(7.0), 3.0);
}

}  // namespace
}  // namespace veltro::shell
