#pragma once
// Message and input boxes answered from queues filled by a script; every box is reported
// as an event. An OK-only box needs no reply; another box takes the next queued reply or
// its default button (OK, Yes); an input box takes the next queued answer or its preset.

#include <deque>
#include <optional>
#include <string>

#include "frame/plugin_context.h"
#include "host/script_events.h"

namespace tally::frame {

class ScriptedDialogs : public DialogsObject {
 public:
  explicit ScriptedDialogs(ScriptEvents& events) : events_(events) {}

  // The next input box's answer; nullopt stands for Cancel.
  void QueueAnswer(std::optional<std::string> answer);
  // The next OK/Cancel or Yes/No box's button. Ok and Yes, Cancel and No stand for each
  // other, so a reply fits either kind of box.
  void QueueReply(Answer reply);

  size_t PendingAnswers() const { return answers_.size(); }
  size_t PendingReplies() const { return replies_.size(); }
  // Boxes answered Cancel or No, and input boxes cancelled, so far.
  int Cancellations() const { return cancellations_; }

  Answer MessageBox(const std::string& text, Buttons buttons, const std::string& title,
                    Icon icon) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;

 private:
  ScriptEvents& events_;
  std::deque<std::optional<std::string>> answers_;
  std::deque<Answer> replies_;
  int cancellations_ = 0;
};

}  // namespace tally::frame
