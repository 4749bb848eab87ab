#pragma once
// Small real stand-ins for the window's parts that the summary generator and command talk to,
// and the sample database the tests run on.

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/connection.h"
#include "frame/dialogs.h"

namespace tally::testing {

struct ShownBox {
  std::string text;
  std::string title;
  frame::Buttons buttons = frame::Buttons::Ok;
  frame::Icon icon = frame::Icon::None;
};

struct ShownInput {
  std::string prompt;
  std::string title;
  std::string preset;
};

// Records every box; OK-only boxes answer OK, others take the next queued reply or their
// first button; input boxes take the next queued answer or their preset text.
class RecordingDialogs : public frame::Dialogs {
 public:
  frame::Answer MessageBox(const std::string& text, frame::Buttons buttons,
                           const std::string& title, frame::Icon icon) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;

  std::vector<ShownBox> boxes;
  std::vector<ShownInput> inputs;
  std::deque<frame::Answer> replies;
  std::deque<std::optional<std::string>> answers;
};

class RecordingProgress : public frame::ProgressBar {
 public:
  void SetVisible(bool shown) override { visible = shown; }
  void SetRange(int32_t low, int32_t high) override {
    min = low;
    max = high;
  }
  void SetValue(int32_t now) override { value = now; }

  bool visible = false;
  int32_t min = 0, max = 0, value = 0;
};

// The sample host database, written once per test program.
const std::filesystem::path& SampleDatabase();
std::shared_ptr<db::Connection> OpenSample();

// The folder of the checked-in summary test templates and the sample templates.
std::filesystem::path FixtureFile(const std::string& name);
std::filesystem::path SampleTemplate(const std::string& name);

// The first n employees with AttenSum rows for the period, in number order.
std::vector<std::string> SummaryEmployees(db::Connection& connection, const std::string& year,
                                          const std::string& month, int n);

}  // namespace tally::testing
