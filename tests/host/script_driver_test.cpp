// The run-mode interpreter: parsing of actions and TEXT arguments, the queues of the
// scripted dialogs, the events and the errors that end a script.

#include <gtest/gtest.h>

#include <sstream>

#include "automation/calendar.h"
#include "automation/error.h"
#include "host/script_driver.h"

namespace tally::frame {
namespace {

// A window that records what it was asked to do; year and month keep the spinners' range.
class RecordingWindow : public WindowDriver {
 public:
  bool IsLoaded() const override { return loaded; }
  void SpinYear(int32_t year) override {
    if (year < 2000 || year > 2050) throw Error(380, "Invalid property value");
    calls.push_back("year " + std::to_string(year));
  }
  void SpinMonth(int32_t month) override { calls.push_back("month " + std::to_string(month)); }
  void SetBeginDate(Date date) override { calls.push_back("begin " + FormatIsoDate(date)); }
  void SetEndDate(Date date) override { calls.push_back("end " + FormatIsoDate(date)); }
  void ClickNode(const std::string& key) override {
    if (key != "Root" && key != "Root.0") throw Error(35601, "Element not found: " + key);
    calls.push_back("node " + key);
  }
  void SelectItems(const std::vector<int32_t>& indices) override {
    std::string text = "select";
    for (int32_t i : indices) text += " " + std::to_string(i);
    calls.push_back(text);
  }
  void SelectAll() override { calls.push_back("select all"); }
  void SelectNone() override { calls.push_back("select none"); }
  void TypeInto(const std::string& control, const std::string& text) override {
    calls.push_back("type " + control + "=[" + text + "]");
  }
  void PressEnter(const std::string& control) override { calls.push_back("enter " + control); }
  void ChooseEntry(const std::string& control, const std::string& text) override {
    calls.push_back("choose " + control + "=[" + text + "]");
  }
  void Confirm() override {
    calls.push_back("confirm");
    if (dialogs) {
      auto answer = dialogs->InputBox("prompt", "title", "0");
      calls.push_back("answered " + answer.value_or("<cancel>"));
      auto reply = dialogs->MessageBox("sure?", Buttons::YesNo, "t", Icon::None);
      calls.push_back(reply == Answer::Yes ? "yes" : "no");
    }
  }
  void Close() override {
    calls.push_back("close");
    loaded = false;
  }
  WindowState State() const override {
    WindowState state;
    state.yearText = "2024";
    state.tree = {{"Root", "公司", "", 1, true}};
    state.items = {"A00001     張一"};
    state.selected = {0};
    return state;
  }
  std::string StatusText() const override { return {}; }
  void SetStatusListener(std::function<void(const std::string&)>) override {}
  void SetProgressListener(std::function<void(int32_t, int32_t)>) override {}
  void SetReportListener(std::function<void(int32_t, const std::string&)>) override {}
  void SetClosedListener(std::function<void()>) override {}

  bool loaded = true;
  ScriptedDialogs* dialogs = nullptr;
  std::vector<std::string> calls;
};

struct Harness {
  Harness() : events(out), dialogs(events), driver(window, dialogs, events, warnings) {}
  void Run(const std::string& script) {
    std::istringstream in(script);
    driver.Run(in);
  }
  std::ostringstream out;
  std::ostringstream warnings;
  ScriptEvents events;
  ScriptedDialogs dialogs;
  RecordingWindow window;
  ScriptDriver driver;
};

TEST(ScriptDriver, ActionsAndTextArguments) {
  Harness h;
  h.Run(
      "# comment\n"
      "\n"
      "  year 2024\r\n"
      "month 5 # five\n"
      "begin 2024-04-26\n"
      "end 2024-5-25\n"
      "node Root.0\n"
      "select 2 0 1\n"
      "select none\n"
      "select all\n"
      "empid  0012 \n"
      "employee O'Neil # not a comment\n"
      "enter employee\n"
      "wagetype 月薪\n"
      "title 工資明細報表\n"
      "close\n");
  EXPECT_EQ(h.window.calls,
            (std::vector<std::string>{
                "year 2024", "month 5", "begin 2024-04-26", "end 2024-05-25", "node Root.0",
                "select 2 0 1", "select none", "select all", "type TxtEmpID=[ 0012 ]",
                "type TxtEmployee=[O'Neil # not a comment]", "enter TxtEmployee",
                "choose CmbWageType=[月薪]", "type TextTitle=[工資明細報表]", "close"}));
}

TEST(ScriptDriver, ByteOrderMarkAndWindowsLineEnds) {
  Harness h;
  h.Run("\xEF\xBB\xBFyear 2024\r\nnode Root\r\n");
  EXPECT_EQ(h.window.calls, (std::vector<std::string>{"year 2024", "node Root", "close"}));
}

TEST(ScriptDriver, ErrorsThatEndTheScriptCarryTheLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"dump\nfly away\n", "line 2: unknown action: fly"},
      {"node Root.7\n", "line 1: node: Element not found: Root.7 (error 35601)"},
      {"select 1 b\n", "line 1: select: not an index: b"},
      {"year twenty\n", "line 1: year: not a whole number: twenty"},
      {"begin 2024-02-30\n", "line 1: begin: not a date: 2024-02-30"},
      {"enter nowhere\n", "line 1: enter: expects empid or employee"},
      {"reply maybe\n", "line 1: reply: expects ok, cancel, yes or no, not maybe"},
      {"close\ndump\n", "line 2: dump: the window is closed"},
  };
  for (const auto& [script, message] : cases) {
    Harness h;
    try {
      h.Run(script);
      ADD_FAILURE() << "no error for " << script;
    } catch (const ScriptError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

TEST(ScriptDriver, RefusedSpinnerValueIsReportedAndTheScriptGoesOn) {
  Harness h;
  h.Run("year 1999\nyear 2030\n");
  EXPECT_EQ(h.window.calls, (std::vector<std::string>{"year 2030", "close"}));
  // The reason first, the number after it.
  EXPECT_NE(h.warnings.str().find("line 1: year 1999 refused: "), std::string::npos);
  EXPECT_NE(h.warnings.str().find(" (error 380)\n"), std::string::npos) << h.warnings.str();
}

TEST(ScriptDriver, QueuedAnswersAndRepliesThenDefaults) {
  Harness h;
  h.window.dialogs = &h.dialogs;
  h.Run(
      "answer  two words \nreply no\nconfirm\nanswer-cancel\nconfirm\nanswer\nconfirm\nconfirm\n");
  EXPECT_EQ(h.window.calls,
            (std::vector<std::string>{"confirm", "answered  two words ", "no", "confirm",
                                      "answered <cancel>", "yes", "confirm", "answered ", "yes",
                                      "confirm", "answered 0", "yes", "close"}));
  const std::string events = h.out.str();
  EXPECT_NE(events.find(R"("answer":" two words ")"), std::string::npos) << events;
  EXPECT_NE(events.find(R"("answer":null)"), std::string::npos) << events;
  EXPECT_NE(events.find(R"("buttons":"yesno")"), std::string::npos) << events;
}

TEST(ScriptedDialogs, OkBoxesTakeNoReplyAndRepliesFitTheBox) {
  std::ostringstream out;
  ScriptEvents events(out);
  ScriptedDialogs dialogs(events);
  dialogs.QueueReply(Answer::Yes);
  EXPECT_EQ(dialogs.MessageBox("done", Buttons::Ok, "t", Icon::None), Answer::Ok);
  EXPECT_EQ(dialogs.PendingReplies(), 1u) << "an OK box leaves the reply queued";
  EXPECT_EQ(dialogs.MessageBox("go on?", Buttons::OkCancel, "t", Icon::None), Answer::Ok);
  dialogs.QueueReply(Answer::Cancel);
  EXPECT_EQ(dialogs.MessageBox("sure?", Buttons::YesNo, "t", Icon::None), Answer::No);
  EXPECT_EQ(dialogs.MessageBox("sure?", Buttons::YesNo, "t", Icon::None), Answer::Yes);
  EXPECT_EQ(dialogs.MessageBox("go on?", Buttons::OkCancel, "t", Icon::None), Answer::Ok);
}

TEST(ScriptEvents, OneJsonObjectPerLineWithTheStateFields) {
  std::ostringstream out;
  ScriptEvents events(out);
  events.Status("人數：3 \"quoted\"\n");
  WindowState state;
  state.yearText = "2024";
  state.begin = MakeDate(2024, 4, 26);
  state.tree = {{"Root", "公司", "", 1, true}};
  state.wageTypes = std::vector<std::string>{"", "月薪"};
  events.State(state);
  events.Report(-1, "/a/b.xls");
  std::istringstream lines(out.str());
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_NE(all[0].find(R"("text":"人數：3 \"quoted\"\n")"), std::string::npos) << all[0];
  EXPECT_NE(all[1].find(R"("begin":"2024-04-26")"), std::string::npos) << all[1];
  EXPECT_NE(all[1].find(R"("end":null)"), std::string::npos) << all[1];
  EXPECT_NE(all[1].find(R"("tree":[{"expanded":true,"key":"Root","text":"公司"}])"),
            std::string::npos)
      << all[1];
  EXPECT_NE(all[1].find(R"("wageTypes":["","月薪"])"), std::string::npos) << all[1];
  EXPECT_EQ(all[2], R"({"event":"report","path":"/a/b.xls","result":-1})");
}

}  // namespace
}  // namespace tally::frame
