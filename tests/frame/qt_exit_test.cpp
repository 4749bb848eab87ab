// A plug-in's window is module-level and outlives the host's QApplication: the view must
// be given up while Qt still runs, and the window logic must go on without it.

#include <QApplication>

#include "tests/frame/frame_fixture.h"

namespace tally::testing {
namespace {

class QtExit : public FrameTest {};

TEST_F(QtExit, WindowOutlivesTheApplication) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  auto& module = NewModule();
  frame::KQ kq(module);
  {
    int argc = 1;
    char name[] = "qt_exit_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Show(kq, "AttenResult", D(2024, 5, 1));
    ASSERT_NE(module.Window()->View(), nullptr);
  }
  auto window = module.Window();
  EXPECT_EQ(window->View(), nullptr);
  EXPECT_TRUE(window->IsLoaded());
  window->ClickNode("Root.0");  // no view left to sync
  EXPECT_EQ(window->lstEmpInfo().ListCount(), 3);
  window->Close();
  EXPECT_FALSE(window->IsLoaded());
}

}  // namespace
}  // namespace tally::testing
