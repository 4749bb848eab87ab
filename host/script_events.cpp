#include "host/script_events.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cerrno>

#include "automation/calendar.h"
#include "database/connection_text.h"
#include "host/cli_text.h"

namespace tally::frame {

namespace {

QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Line(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QJsonValue DateValue(const std::optional<Date>& date) {
  return date ? QJsonValue(Q(FormatIsoDate(*date))) : QJsonValue(QJsonValue::Null);
}

QJsonValue TextOrNull(const std::optional<std::string>& text) {
  return text ? QJsonValue(Q(*text)) : QJsonValue(QJsonValue::Null);
}

// The number of an error report "N:description" (as the plug-ins' error boxes show it).
std::optional<int64_t> ReportedNumber(const std::string& text) {
  size_t at = text.starts_with("-") ? 1 : 0;
  const size_t digits = at;
  while (at < text.size() && at < 12 && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == digits || at >= text.size() || text[at] != ':') return std::nullopt;
  return std::stoll(text.substr(0, at));
}

}  // namespace

void ScriptEvents::Write(const std::string& line) {
  if (!out_) return;  // the reader is gone: the run goes on and fails at its end
  out_ << line << '\n' << std::flush;
  if (!out_) host::NoteOutputError(errno);
}

void ScriptEvents::Database(const std::string& connectionText, const std::string& dialect) {
  Write(Line(QJsonObject{{"event", "database"},
                         {"connection", Q(db::MaskedConnectionText(connectionText))},
                         {"dialect", Q(dialect)}}));
}

void ScriptEvents::Status(const std::string& text) {
  Write(Line(QJsonObject{{"event", "status"}, {"text", Q(text)}}));
}

void ScriptEvents::MessageBox(const std::string& title, const std::string& text,
                              const std::string& buttons, const std::string& answer) {
  QJsonObject object{{"event", "msgbox"},
                     {"title", Q(title)},
                     {"text", Q(text)},
                     {"buttons", Q(buttons)},
                     {"answer", Q(answer)}};
  if (auto number = ReportedNumber(text)) object.insert("error", static_cast<qint64>(*number));
  Write(Line(object));
}

void ScriptEvents::InputBox(const std::string& title, const std::string& prompt,
                            const std::string& defaultText,
                            const std::optional<std::string>& answer) {
  Write(Line(
      QJsonObject{{"event", "inputbox"},
                  {"title", Q(title)},
                  {"prompt", Q(prompt)},
                  {"default", Q(defaultText)},
                  {"answer", answer ? QJsonValue(Q(*answer)) : QJsonValue(QJsonValue::Null)}}));
}

void ScriptEvents::Progress(int32_t value, int32_t max) {
  Write(Line(QJsonObject{{"event", "progress"}, {"value", value}, {"max", max}}));
}

void ScriptEvents::Report(int32_t result, const std::string& path) {
  Write(Line(QJsonObject{{"event", "report"}, {"result", result}, {"path", Q(path)}}));
}

void ScriptEvents::State(const WindowState& state) {
  QJsonArray tree;
  for (const auto& node : state.tree) {
    tree.append(
        QJsonObject{{"key", Q(node.key)}, {"text", Q(node.text)}, {"expanded", node.expanded}});
  }
  QJsonArray items;
  for (const auto& item : state.items) items.append(Q(item));
  QJsonArray selected;
  for (int32_t index : state.selected) selected.append(index);
  QJsonObject object{{"event", "state"},
                     {"year", Q(state.yearText)},
                     {"month", Q(state.monthText)},
                     {"begin", DateValue(state.begin)},
                     {"end", DateValue(state.end)},
                     {"tree", tree},
                     {"items", items},
                     {"selected", selected},
                     {"nodeCondition", Q(state.nodeCondition)},
                     {"status", Q(state.status)}};
  if (state.wageTypes) {
    QJsonArray wageTypes;
    for (const auto& type : *state.wageTypes) wageTypes.append(Q(type));
    object.insert("wageTypes", wageTypes);
    object.insert("wageType",
                  state.wageType ? QJsonValue(Q(*state.wageType)) : QJsonValue(QJsonValue::Null));
  }
  if (state.title) object.insert("title", Q(*state.title));
  Write(Line(object));
}

void ScriptEvents::Done(const ExportSummary& summary) {
  QJsonArray leftOut;
  for (const auto& employee : summary.leftOut) {
    leftOut.append(QJsonObject{{"id", Q(employee.id)}, {"name", Q(employee.name)}});
  }
  Write(Line(QJsonObject{
      {"event", "done"},
      {"outcome", Q(summary.outcome)},
      {"result", summary.result ? QJsonValue(*summary.result) : QJsonValue(QJsonValue::Null)},
      {"path", TextOrNull(summary.path)},
      {"unfilledCopy", TextOrNull(summary.unfilledCopy)},
      {"blocks", summary.blocks},
      {"sent", summary.sent},
      {"leftOut", leftOut},
      {"status", Q(summary.status)}}));
}

}  // namespace tally::frame
