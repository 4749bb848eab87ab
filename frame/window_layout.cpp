#include "frame/window_layout.h"

namespace tally::frame {

namespace {

ControlSpec Label(std::string name, Twips place, std::string text, std::string tag) {
  ControlSpec spec;
  spec.name = std::move(name);
  spec.kind = ControlKind::Label;
  spec.place = place;
  spec.text = std::move(text);
  spec.tag = std::move(tag);
  return spec;
}

ControlSpec PeriodBox(std::string name, Twips place, std::string text) {
  ControlSpec spec;
  spec.name = std::move(name);
  spec.kind = ControlKind::TextBox;
  spec.place = place;
  spec.text = std::move(text);
  spec.locked = true;
  spec.centred = true;
  spec.border = false;
  return spec;
}

ControlSpec SearchBox(std::string name, Twips place, int maxLength) {
  ControlSpec spec;
  spec.name = std::move(name);
  spec.kind = ControlKind::TextBox;
  spec.place = place;
  spec.maxLength = maxLength;
  spec.border = false;
  return spec;
}

ControlSpec Spinner(std::string name, Twips place, std::string buddy, int minimum, int maximum) {
  ControlSpec spec;
  spec.name = std::move(name);
  spec.kind = ControlKind::Spinner;
  spec.place = place;
  spec.buddy = std::move(buddy);
  spec.minimum = minimum;
  spec.maximum = maximum;
  return spec;
}

ControlSpec Simple(std::string name, ControlKind kind, Twips place, std::string text = {},
                   std::string tag = {}) {
  ControlSpec spec;
  spec.name = std::move(name);
  spec.kind = kind;
  spec.place = place;
  spec.text = std::move(text);
  spec.tag = std::move(tag);
  return spec;
}

// Year and month with their spinners: the same in both windows.
void AddPeriodRow(std::vector<ControlSpec>& controls) {
  controls.push_back(Label("Label1", {165, 270, 0, 0}, "年份：", "1000"));
  controls.push_back(PeriodBox("TxtYear", {675, 225, 465, 330}, "1949"));
  controls.push_back(Spinner("UDYear", {1140, 225, 240, 330}, "TxtYear", 2000, 2050));
  controls.push_back(Label("Label2", {1395, 270, 0, 0}, "月份：", "1001"));
  controls.push_back(PeriodBox("TxtMonth", {1920, 225, 285, 330}, "12"));
  controls.push_back(Spinner("UDMonth", {2205, 225, 240, 330}, "TxtMonth", 1, 12));
}

ControlSpec Status(int windowWidth, int windowHeight) {
  return Simple("StatusBar", ControlKind::StatusBar, {0, windowHeight - 345, windowWidth, 345});
}

ControlSpec Progress(Twips place) {
  ControlSpec spec = Simple("ProgressBar", ControlKind::ProgressBar, place);
  spec.visible = false;
  return spec;
}

}  // namespace

const ControlSpec* WindowLayout::Find(const std::string& name) const {
  for (const auto& control : controls) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

WindowLayout MonthlyLayout() {
  WindowLayout layout;
  layout.caption = "考勤月报表_V5.2";
  layout.widthTwips = 6240;
  layout.heightTwips = 4920;
  layout.minimiseButton = true;
  auto& c = layout.controls;
  AddPeriodRow(c);
  c.push_back(Label("Label5", {2580, 300, 0, 0}, "日期：", "1004"));
  c.push_back(Simple("dtpBeginDate", ControlKind::DatePicker, {3195, 270, 1350, 300}));
  c.push_back(Label("Label6", {4605, 300, 0, 0}, "--", "1005"));
  c.push_back(Simple("dtpEndDate", ControlKind::DatePicker, {4800, 270, 1380, 300}));
  c.push_back(Simple("tvwGroup", ControlKind::TreeView, {45, 720, 3000, 3240}));
  c.push_back(Simple("lstEmpInfo", ControlKind::ListBox, {3045, 720, 2910, 3210}));
  c.push_back(Label("Label3", {0, 4080, 0, 0}, "工号：", "1002"));
  c.push_back(SearchBox("TxtEmpID", {600, 4080, 975, 270}, 15));
  c.push_back(Label("Label4", {1800, 4080, 0, 0}, "姓名：", "1003"));
  c.push_back(SearchBox("TxtEmployee", {2400, 4080, 1095, 270}, 20));
  c.push_back(Simple("CmdConfirm", ControlKind::Button, {3750, 4080, 990, 350}, "确定", "1006"));
  c.push_back(Simple("cmdClose", ControlKind::Button, {4980, 4050, 990, 350}, "退出", "1007"));
  c.push_back(Progress({-105, 4440, 6450, 225}));
  c.push_back(Status(layout.widthTwips, layout.heightTwips));
  return layout;
}

WindowLayout SummaryLayout() {
  WindowLayout layout;
  layout.caption = "汇总报表_V5.2";
  layout.widthTwips = 6540;
  layout.heightTwips = 5460;
  layout.minimiseButton = false;
  auto& c = layout.controls;
  AddPeriodRow(c);
  c.push_back(Label("lblWageType", {3450, 300, 0, 0}, "", ""));
  ControlSpec wage = Simple("CmbWageType", ControlKind::ComboBox, {4470, 240, 1635, 345});
  c.push_back(wage);
  c.push_back(Label("Label5", {510, 780, 0, 0}, "标题：", "1004"));
  c.push_back(SearchBox("TextTitle", {1170, 660, 4965, 330}, 15));
  c.push_back(Simple("tvwGroup", ControlKind::TreeView, {195, 1080, 3000, 3450}));
  c.push_back(Simple("lstEmpInfo", ControlKind::ListBox, {3195, 1080, 3150, 3435}));
  c.push_back(Label("Label3", {150, 4770, 0, 0}, "工号：", "1002"));
  c.push_back(SearchBox("TxtEmpID", {750, 4770, 975, 270}, 15));
  // Beside its box, as every other label stands.
  c.push_back(Label("Label4", {1800, 4770, 0, 0}, "姓名：", "1003"));
  c.push_back(SearchBox("TxtEmployee", {2550, 4770, 1095, 270}, 20));
  c.push_back(Simple("CmdConfirm", ControlKind::Button, {3870, 4740, 990, 350}, "确定", "1006"));
  c.push_back(Simple("cmdClose", ControlKind::Button, {5130, 4740, 990, 350}, "退出", "1007"));
  c.push_back(Progress({45, 5130, 6450, 225}));
  c.push_back(Status(layout.widthTwips, layout.heightTwips));
  return layout;
}

}  // namespace tally::frame
