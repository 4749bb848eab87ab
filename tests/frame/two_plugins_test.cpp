// Two plug-in libraries built on the frame, loaded by ProgID into one process: each keeps its
// own context and window, and a host reaches each window through the plug-in object alone.

#include <gtest/gtest.h>

#include <cstdlib>

#include "automation/registry.h"
#include "frame/window_driver.h"
#include "tests/common/scratch_folder.h"
#include "tests/frame/test_host.h"

namespace tally::testing {
namespace {

class TwoPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TALLY_REGISTRY", (folder / "components.reg").c_str(), 1);
    RegisterLibrary({"FrameTest.Month"}, TALLY_TEST_MONTH_PLUGIN);
    RegisterLibrary({"FrameTest.Sum"}, TALLY_TEST_SUM_PLUGIN);
    RegisterTestHost(database, log);
  }
  void TearDown() override {
    UnregisterTestHost();
    ::unsetenv("TALLY_REGISTRY");
  }
  static void Show(Object& plugin, const std::string& user, const std::string& table) {
    std::vector<Variant> args{Variant(user),
                              Variant("t"),
                              Variant(table),
                              Variant(""),
                              Variant(MakeDateForTest()),
                              Variant(int16_t{1028})};
    plugin.Invoke("ShowA", args);
  }
  static Date MakeDateForTest() { return Date{45413.0}; }  // 2024-05-01

  ScratchFolder folder;
  std::shared_ptr<TestDatabase> database = std::make_shared<TestDatabase>();
  std::shared_ptr<HostLog> log = std::make_shared<HostLog>();
};

TEST_F(TwoPlugins, EachKeepsItsOwnFrame) {
  auto month = CreateObject("FrameTest.Month");
  auto sum = CreateObject("FrameTest.Sum");
  // Neither has a host dialog: without a QApplication they answer by default.
  Show(*month, "first", "dimAttenResult2");
  Show(*sum, "second", "dimAttenResult2");

  auto monthWindow = std::dynamic_pointer_cast<frame::WindowSource>(month)->SelectionWindow();
  auto sumWindow = std::dynamic_pointer_cast<frame::WindowSource>(sum)->SelectionWindow();
  ASSERT_TRUE(monthWindow && sumWindow);
  EXPECT_NE(monthWindow, sumWindow);

  // The same table is leavers mode for the summary rule only.
  monthWindow->ClickNode("Root");
  EXPECT_EQ(log->employeeSql.back(),
            "SELECT EmpID, Employee FROM Persinfo  WHERE  Factory=Factory");
  EXPECT_FALSE(log->employeeLeavers.back());
  sumWindow->ClickNode("Root");
  EXPECT_EQ(log->employeeSql.back(),
            "SELECT EmpID, Employee FROM DimissionInfo  WHERE  Factory=Factory");
  EXPECT_TRUE(log->employeeLeavers.back());

  EXPECT_EQ(monthWindow->State().items.size(), 7u);
  EXPECT_EQ(sumWindow->State().items.size(), 2u);
  // Each library's own message table.
  monthWindow->SelectItems({0});
  sumWindow->SelectItems({0});
  EXPECT_EQ(monthWindow->StatusText(), "共選中人數：1");
  EXPECT_EQ(sumWindow->StatusText(), "共選中人數：1");
  EXPECT_FALSE(monthWindow->State().begin == std::nullopt);
  EXPECT_TRUE(sumWindow->State().begin == std::nullopt);  // no date pickers

  // The same object comes back for a second creation: one window per library.
  auto again = CreateObject("FrameTest.Month");
  EXPECT_EQ(std::dynamic_pointer_cast<frame::WindowSource>(again)->SelectionWindow(), monthWindow);
  monthWindow->Close();
  sumWindow->Close();
}

}  // namespace
}  // namespace tally::testing
