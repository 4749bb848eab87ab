#include "host/script_driver.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>
#include <vector>

#include "automation/calendar.h"
#include "automation/error.h"
#include "host/cli_text.h"

namespace tally::frame {

namespace {

struct ParsedLine {
  std::string action;
  std::string text;  // the rest of the line after the action and one blank
};

std::string StripLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

ParsedLine Parse(const std::string& line) {
  size_t start = line.find_first_not_of(" \t");
  ParsedLine parsed;
  if (start == std::string::npos) return parsed;
  size_t end = line.find_first_of(" \t", start);
  parsed.action = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (end != std::string::npos) parsed.text = line.substr(end + 1);
  return parsed;
}

// Words of a non-text argument, a trailing comment dropped.
std::vector<std::string> Words(const std::string& text) {
  std::string plain = text.substr(0, text.find('#'));
  std::istringstream in(plain);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::optional<int32_t> ToInt(const std::string& word) {
  int32_t value = 0;
  const char* first = word.data();
  const char* last = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

std::string SearchBox(const std::string& word) {
  if (word == "empid") return "TxtEmpID";
  if (word == "employee") return "TxtEmployee";
  return {};
}

}  // namespace

ScriptError::ScriptError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}

ScriptDriver::ScriptDriver(WindowDriver& window, ScriptedDialogs& dialogs, ScriptEvents& events,
                           std::ostream& warnings)
    : window_(window), dialogs_(dialogs), events_(events), warnings_(warnings) {}

void ScriptDriver::Run(std::istream& script, bool closeAtEnd) {
  int lineNumber = 0;
  for (std::string line; std::getline(script, line);) {
    ++lineNumber;
    // A script saved by an editor that writes a byte-order mark still starts with its action.
    if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    if (Execute(StripLineEnd(line), lineNumber) && idle_) idle_();
  }
  if (closeAtEnd && window_.IsLoaded()) {
    window_.Close();
    if (idle_) idle_();
  }
}

void ScriptDriver::RequireOpen(int lineNumber, const std::string& action) const {
  if (!window_.IsLoaded()) throw ScriptError(lineNumber, action + ": the window is closed");
}

bool ScriptDriver::Execute(const std::string& line, int lineNumber) {
  const ParsedLine parsed = Parse(line);
  const std::string& action = parsed.action;
  if (action.empty() || action.front() == '#') return false;
  const auto words = Words(parsed.text);
  auto fail = [&](const std::string& message) -> ScriptError {
    return ScriptError(lineNumber, action + ": " + message);
  };
  auto oneInt = [&]() {
    if (words.size() != 1) throw fail("expects one whole number");
    auto value = ToInt(words[0]);
    if (!value) throw fail("not a whole number: " + words[0]);
    return *value;
  };
  auto oneDate = [&]() {
    if (words.size() != 1) throw fail("expects one date YYYY-MM-DD");
    auto date = ParseDate(words[0]);
    if (!date) throw fail("not a date: " + words[0]);
    return *date;
  };

  // Queueing answers needs no window.
  if (action == "answer") {
    dialogs_.QueueAnswer(parsed.text);
    return true;
  }
  if (action == "answer-cancel") {
    dialogs_.QueueAnswer(std::nullopt);
    return true;
  }
  if (action == "reply") {
    if (words.size() != 1) throw fail("expects ok, cancel, yes or no");
    const std::string& word = words[0];
    if (word == "ok") {
      dialogs_.QueueReply(Answer::Ok);
    } else if (word == "cancel") {
      dialogs_.QueueReply(Answer::Cancel);
    } else if (word == "yes") {
      dialogs_.QueueReply(Answer::Yes);
    } else if (word == "no") {
      dialogs_.QueueReply(Answer::No);
    } else {
      throw fail("expects ok, cancel, yes or no, not " + word);
    }
    return true;
  }

  static const std::vector<std::string> kWindowActions = {
      "year",     "month", "begin",    "end",   "node",    "select", "empid",
      "employee", "enter", "wagetype", "title", "confirm", "dump",   "close"};
  if (std::find(kWindowActions.begin(), kWindowActions.end(), action) == kWindowActions.end()) {
    throw ScriptError(lineNumber, "unknown action: " + action);
  }
  RequireOpen(lineNumber, action);

  try {
    if (action == "year" || action == "month") {
      const int32_t value = oneInt();
      try {
        action == "year" ? window_.SpinYear(value) : window_.SpinMonth(value);
      } catch (const Error& e) {
        if (e.Number() != errc::kInvalidPropertyValue) throw;
        warnings_ << "line " << lineNumber << ": " << action << " " << value
                  << " refused: " << host::ErrorText(e) << "\n";
      }
    } else if (action == "begin") {
      window_.SetBeginDate(oneDate());
    } else if (action == "end") {
      window_.SetEndDate(oneDate());
    } else if (action == "node") {
      if (words.size() != 1) throw fail("expects one node key");
      window_.ClickNode(words[0]);
    } else if (action == "select") {
      if (words.size() == 1 && words[0] == "none") {
        window_.SelectNone();
      } else if (words.size() == 1 && words[0] == "all") {
        window_.SelectAll();
      } else {
        if (words.empty()) throw fail("expects indices, none or all");
        std::vector<int32_t> indices;
        for (const auto& word : words) {
          auto value = ToInt(word);
          if (!value) throw fail("not an index: " + word);
          indices.push_back(*value);
        }
        window_.SelectItems(indices);
      }
    } else if (action == "empid") {
      window_.TypeInto("TxtEmpID", parsed.text);
    } else if (action == "employee") {
      window_.TypeInto("TxtEmployee", parsed.text);
    } else if (action == "enter") {
      const std::string box = words.size() == 1 ? SearchBox(words[0]) : std::string();
      if (box.empty()) throw fail("expects empid or employee");
      window_.PressEnter(box);
    } else if (action == "wagetype") {
      window_.ChooseEntry("CmbWageType", parsed.text);
    } else if (action == "title") {
      window_.TypeInto("TextTitle", parsed.text);
    } else if (action == "confirm") {
      if (!words.empty()) throw fail("takes no argument");
      if (beforeConfirm_) beforeConfirm_();
      window_.Confirm();
      if (afterConfirm_) afterConfirm_();
    } else if (action == "dump") {
      if (!words.empty()) throw fail("takes no argument");
      events_.State(window_.State());
    } else if (action == "close") {
      if (!words.empty()) throw fail("takes no argument");
      window_.Close();
    }
  } catch (const Error& e) {
    throw fail(host::ErrorText(e));
  }
  return true;
}

}  // namespace tally::frame
