#include "host/scripted_dialogs.h"

namespace tally::frame {

namespace {

const char* ButtonsName(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return "ok";
    case Buttons::OkCancel:
      return "okcancel";
    case Buttons::YesNo:
      return "yesno";
  }
  return "ok";
}

const char* AnswerName(Answer answer) {
  switch (answer) {
    case Answer::Ok:
      return "ok";
    case Answer::Cancel:
      return "cancel";
    case Answer::Yes:
      return "yes";
    case Answer::No:
      return "no";
  }
  return "ok";
}

// A reply given for the other kind of box: affirmative stays affirmative.
Answer Fit(Answer reply, Buttons buttons) {
  const bool affirmative = reply == Answer::Ok || reply == Answer::Yes;
  if (buttons == Buttons::YesNo) return affirmative ? Answer::Yes : Answer::No;
  return affirmative ? Answer::Ok : Answer::Cancel;
}

}  // namespace

void ScriptedDialogs::QueueAnswer(std::optional<std::string> answer) {
  answers_.push_back(std::move(answer));
}

void ScriptedDialogs::QueueReply(Answer reply) {
  replies_.push_back(reply);
}

Answer ScriptedDialogs::MessageBox(const std::string& text, Buttons buttons,
                                   const std::string& title, Icon /*icon*/) {
  Answer answer = buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
  if (buttons != Buttons::Ok && !replies_.empty()) {
    answer = Fit(replies_.front(), buttons);
    replies_.pop_front();
  }
  if (answer == Answer::Cancel || answer == Answer::No) ++cancellations_;
  events_.MessageBox(title, text, ButtonsName(buttons), AnswerName(answer));
  return answer;
}

std::optional<std::string> ScriptedDialogs::InputBox(const std::string& prompt,
                                                     const std::string& title,
                                                     const std::string& defaultText) {
  std::optional<std::string> answer = defaultText;
  if (!answers_.empty()) {
    answer = std::move(answers_.front());
    answers_.pop_front();
  }
  if (!answer) ++cancellations_;
  events_.InputBox(title, prompt, defaultText, answer);
  return answer;
}

}  // namespace tally::frame
