#pragma once
// The designed look of the selection window: every control with its name, kind, text, tag,
// settings and place in twips. The Qt view and the window logic both build from it.

#include <string>
#include <vector>

namespace tally::frame {

enum class ControlKind {
  Label,
  TextBox,
  Spinner,
  DatePicker,
  TreeView,
  ListBox,
  ComboBox,
  Button,
  StatusBar,
  ProgressBar
};

// Left, top, width, height in twips; 0 width or height sizes the control to its text.
struct Twips {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

inline constexpr int kTwipsPerPixel = 15;  // at 96 dpi
inline int TwipsToPixels(int twips) {
  return twips / kTwipsPerPixel;
}

struct ControlSpec {
  std::string name;
  ControlKind kind = ControlKind::Label;
  Twips place;
  std::string text;   // designed text or caption
  std::string tag;    // message number as text, for LoadControlInfo
  int maxLength = 0;  // text boxes: characters, 0 = no limit
  bool locked = false;
  bool centred = false;
  bool border = true;
  bool visible = true;
  std::string buddy;  // spinners: the text box they drive
  int minimum = 0;    // spinners
  int maximum = 0;
};

struct WindowLayout {
  std::string caption;
  int widthTwips = 0;
  int heightTwips = 0;
  bool minimiseButton = true;  // never a maximise button; fixed single border
  std::string fontFamily = "Arial";
  int fontPoints = 9;
  std::vector<ControlSpec> controls;  // in tab order

  const ControlSpec* Find(const std::string& name) const;
};

WindowLayout MonthlyLayout();
WindowLayout SummaryLayout();  // with lblWageType, CmbWageType, Label5, TextTitle

}  // namespace tally::frame
