// The window's event handlers: period boxes, tree node click, list click, search, confirm.

#include <utility>

#include "automation/calendar.h"
#include "automation/error.h"
#include "database/sql_literal.h"
#include "frame/messages.h"
#include "frame/plugin_module.h"
#include "frame/search_input.h"
#include "frame/tallysheet_view.h"
#include "frame/tallysheet_window.h"
#include "resources/message_table.h"

namespace tally::frame {

namespace {

constexpr char32_t kEnter = 13;

}  // namespace

// ---- Period -----------------------------------------------------------------------------

void frmTallysheet::ApplyPeriod(Date base) {
  const Period period = ComputePeriod(base, Module().Period());
  dtpBeginDate().SetValue(period.begin);
  dtpEndDate().SetValue(period.end);
}

void frmTallysheet::YearChanged() {
  // A window whose period does not follow the month returns before its boxes are read, so their
  // text need not form a date.
  if (!PeriodFollowsMonth()) return;
  // The day is fixed at 01, so ComputePeriod counts from the first of the month: "2024" and "3"
  // give "2024-3-01". Text that is no date throws before either picker has changed.
  const std::string text = Trim(TxtYear().Text()) + "-" + Trim(TxtMonth().Text()) + "-01";
  const auto base = ParseDate(text);
  if (!base) throw Error(errc::kTypeMismatch, "Type mismatch: " + text + " is not a date");
  ApplyPeriod(*base);
}

void frmTallysheet::MonthChanged() {
  YearChanged();
}

void frmTallysheet::SpinYear(int32_t year) {
  UDYear().SetValue(year);
}
void frmTallysheet::SpinMonth(int32_t month) {
  UDMonth().SetValue(month);
}

void frmTallysheet::SetBeginDate(Date date) {
  if (!HasControl("dtpBeginDate"))
    throw Error(errc::kNotSupported, "This window has no date pickers");
  dtpBeginDate().SetValue(date);
}

void frmTallysheet::SetEndDate(Date date) {
  if (!HasControl("dtpEndDate"))
    throw Error(errc::kNotSupported, "This window has no date pickers");
  dtpEndDate().SetValue(date);
}

// ---- Error reports of the tree and search handlers --------------------------------------

void frmTallysheet::ReportHandlerError(const Error& error) {
  UserDialogs().MessageBox(error.Report(","), Buttons::Ok, BoxTitle(), Icon::Information);
}

void frmTallysheet::ReportHandlerError(const std::exception& error) {
  // Wrapping the text in an Error gives foreign exceptions the same box and layout as the frame's
  // own.
  ReportHandlerError(Error(errc::kApplicationDefined, error.what()));
}

void frmTallysheet::ReportingFailures(const std::function<void()>& handler) {
  // Error is caught first so that it keeps its own code; other standard exceptions are wrapped.
  // Either way the handler's caller sees a normal return.
  try {
    handler();
  } catch (const Error& error) {
    ReportHandlerError(error);
  } catch (const std::exception& error) {
    ReportHandlerError(error);
  }
}

// ---- Tree and list ----------------------------------------------------------------------

std::shared_ptr<hostkit::Auth> frmTallysheet::AuthForCall() {
  if (!auth_) throw Error(errc::kObjectVariableNotSet, "Object variable not set: Gatekit.Auth");
  return auth_;
}

void frmTallysheet::ListEmployees(const std::string& sql) {
  // The local shared_ptr keeps the component alive until the call has returned, even if the window
  // lets go of its own pointer meanwhile.
  const auto auth = AuthForCall();
  PluginContext& context = Context();
  std::string caption;
  int32_t count = 0;
  // Caption and count are read only after this call. If it throws, the status text stays as it was
  // and the calling handler shows the report.
  auth->EmployeeNode(sql, context.UserName, context.HostTitle, context.Connection, caption, count,
                     lstEmpInfo(), 5, context.LeaversMode);
  SetStatusText(caption + " " + Msg(msg::kListedCount) + std::to_string(count));
}

void frmTallysheet::ClickNode(const std::string& key) {
  const auto node = tvwGroup().Node(key);
  // This check stands outside ReportingFailures, so an unknown key reaches the caller as an Error,
  // while failures inside the click end in a message box.
  if (!node) throw Error(errc::kElementNotFound, "Element not found: the tree has no node " + key);
  ReportingFailures([&] {
    if (!classModule_)
      throw Error(errc::kObjectVariableNotSet, "Object variable not set: Sharekit.ClassModule");
    const int32_t depth = classModule_->GetTimerInStr(node->key, ".");
    // The parent's and grandparent's names are read only where the depth needs them.
    std::string parent;
    std::string grandparent;
    // Depth 1 needs only the node's own text, depth 2 its parent's as well and depth 3 the
    // grandparent's too, matching the Factory, Dept and Team conditions in NodeConditionFor.
    if (depth >= 2) {
      const auto parentNode = tvwGroup().Node(node->parentKey);
      if (!parentNode)
        throw Error(errc::kObjectVariableNotSet, "Object variable not set: parent of " + key);
      parent = parentNode->text;
      if (depth >= 3) {
        const auto grandNode = tvwGroup().Node(parentNode->parentKey);
        if (!grandNode)
          throw Error(errc::kObjectVariableNotSet,
                      "Object variable not set: parent of " + parentNode->key);
        grandparent = grandNode->text;
      }
    }
    const auto condition = NodeConditionFor(depth, node->text, parent, grandparent);
    const std::string sql = "SELECT EmpID, Employee FROM " + PersonTableRef(Context()) +
                            "  WHERE " + condition.value_or(std::string()) + NodeStatementSuffix();
    // This runs before the query, so the new condition has been handed over even when
    // ListEmployees then fails.
    if (condition) {
      SetNodeCondition(*condition);
    } else {
      DeepNodeClicked();
    }
    ListEmployees(sql);
  });
}

void frmTallysheet::ListClick() {
  try {
    // The number shown is read back from the list and not taken from the click, so it also holds
    // for selections made by SelectItems.
    SetStatusText(Msg(msg::kSelectedCount) + std::to_string(lstEmpInfo().SelCount()));
  } catch (const Error& error) {
    ReportHandlerError(error);
  }
}

void frmTallysheet::SelectItems(const std::vector<int32_t>& indices) {
  lstEmpInfo().SetSelection(indices);
  // The status text is refreshed by an explicit call, so a selection set from code shows its count
  // just as a click does.
  ListClick();
}

void frmTallysheet::SelectAll() {
  // An empty list gives an empty vector, which selects nothing and shows a count of 0.
  std::vector<int32_t> all(static_cast<size_t>(lstEmpInfo().ListCount()));
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
  SelectItems(all);
}

void frmTallysheet::SelectNone() {
  SelectItems({});
}

// ---- Search -----------------------------------------------------------------------------

std::string frmTallysheet::SearchStatement(const std::string& number,
                                           const std::string& name) const {
  // PersonTable rather than PersInfo, so that leavers mode finds leavers.
  std::string sql = "Select EmpID,Employee From " + PersonTableRef(Context()) + " where 1=1 ";
  if (!number.empty()) sql += " And EmpID='" + db::QuoteLiteral(number) + "' ";
  if (!name.empty()) {
    sql += " And Employee Like '%" + db::QuoteLikeText(name, Context().Connection.get()) + "%' ";
  }
  return sql;
}

void frmTallysheet::SearchFocus(const std::string& box) {
  TextBox(box).Focus();
}

void frmTallysheet::SearchKeyPress(const std::string& box, char32_t key) {
  (void)box;  // both boxes run the same search over both
  if (key != kEnter) return;
  const std::string number = Trim(TxtEmpID().Text());
  const std::string name = Trim(TxtEmployee().Text());
  // With both boxes blank the statement would fetch the whole table, so Enter then leaves the list
  // as it is.
  if (number.empty() && name.empty()) return;
  // A NUL ends the statement text early: refused here, not left to the database's parse error.
  int16_t language = res::UiLanguage();
  // The refusal follows the language of the loaded message table; the interface language serves
  // only while there is none.
  if (Context().Messages) language = Context().Messages->Language();
  if (const auto refusal = UnusableSearchInput(number, name, language)) {
    UserDialogs().MessageBox(*refusal, Buttons::Ok, BoxTitle(), Icon::Exclamation);
    return;
  }
  ReportingFailures([&] {
    // The statement is built before the list is cleared, so a failure in building it leaves the
    // old entries standing. A failure after that leaves the list empty, not filled with results of
    // an earlier query.
    const std::string sql = SearchStatement(number, name);
    lstEmpInfo().Clear();
    // The list no longer shows a tree node's employees, so that node's condition must not outlive
    // the search.
    SetNodeCondition({});
    ListEmployees(sql);
  });
}

void frmTallysheet::TypeInto(const std::string& control, const std::string& text) {
  TextBoxModel& box = TextBox(control);
  box.Focus();
  box.Type(text);
}

void frmTallysheet::PressEnter(const std::string& control) {
  if (control != "TxtEmpID" && control != "TxtEmployee") {
    // A misspelt control name raises an error, while a control that exists but does not search
    // ignores the key.
    if (!HasControl(control)) throw Error(errc::kControlNotFound, "Control not found: " + control);
    return;  // Enter means nothing elsewhere
  }
  SearchKeyPress(control, kEnter);
}

void frmTallysheet::ChooseEntry(const std::string& control, const std::string& text) {
  ComboBox(control).Choose(text);
}

// ---- Confirm ----------------------------------------------------------------------------

void frmTallysheet::Confirm() {
  if (!confirmHandler_ || confirming_) return;
  confirming_ = true;
  closeRequested_ = false;
  // While a statement of the report runs the window still repaints and takes its close box,
  // which cancels that statement (ViewClosedByUser).
  const std::shared_ptr<db::Connection> connection = Context().Connection;
  if (connection && view_) connection->SetWaitHook(view_->BusyPump());
  try {
    confirmHandler_(*this);
  } catch (const Error& error) {
    // The commands guard themselves; this is the last line.
    UserDialogs().MessageBox(error.Report(":"), Buttons::Ok, BoxTitle());
  } catch (const std::exception& error) {
    UserDialogs().MessageBox(error.what(), Buttons::Ok, BoxTitle());
  }
  if (connection) connection->SetWaitHook(nullptr);
  confirming_ = false;
  // The close box pressed while the report was built.
  if (std::exchange(closeRequested_, false)) Unload();
}

}  // namespace tally::frame
