#include "summary/plugin/dictionary_tree.h"

#include <algorithm>
#include <vector>

#include "automation/error.h"
#include "database/sql_literal.h"
#include "database/sql_names.h"
#include "summary/message_ids.h"

namespace tally::summary {

namespace {

void Report(const DictionaryTreeFill& fill, const Error& error) {
  fill.dialogs.MessageBox(error.Report(","), frame::Buttons::Ok,
                          fill.messages.Text(msg::kNoticeTitle), frame::Icon::Information);
}

// The item's ChiID, or the empty text after message 1008 when the dictionary lacks it.
Variant ItemIdentifier(const DictionaryTreeFill& fill, const std::string& item) {
  try {
    db::Connection& cn = fill.connection;
    const std::string literal = "'" + db::QuoteLiteral(item) + "'";
    db::Recordset found =
        cn.Execute("SELECT ChiID FROM " + db::TableRef(cn, "Dict_Pub") + " WHERE " +
                   cn.Dialect().CaseBlindEquals("SubItem", literal, "=") + " ");
    if (found.RecordCount() > 0) return found.Fields().Item("ChiID").Value();
    fill.dialogs.MessageBox(fill.messages.Text(msg::kNoDictionaryItem), frame::Buttons::Ok,
                            fill.messages.Text(msg::kNoticeTitle), frame::Icon::Information);
  } catch (const Error& error) {
    Report(fill, error);
  }
  return Variant(std::string());
}

// ancestors: the identifiers on the way from the root, so that a dictionary whose items
// loop back to an ancestor ends that level instead of descending for ever.
void FillChildren(const DictionaryTreeFill& fill, const std::string& parentKey, int16_t parentId,
                  std::vector<int16_t>& ancestors) {
  try {
    if (std::find(ancestors.begin(), ancestors.end(), parentId) != ancestors.end()) {
      throw Error(errc::kOutOfStackSpace, "Out of stack space: dictionary item " +
                                              std::to_string(parentId) + " under " + parentKey +
                                              " is its own ancestor");
    }
    db::Recordset children = fill.connection.Execute("SELECT ChiID, SubItem FROM " +
                                                     db::TableRef(fill.connection, "dict_pub") +
                                                     " WHERE ParID=" + std::to_string(parentId));
    if (children.RecordCount() <= 0) return;
    ancestors.push_back(parentId);
    struct Pop {
      std::vector<int16_t>& list;
      ~Pop() { list.pop_back(); }
    } pop{ancestors};
    for (int32_t i = 0; i < children.RecordCount(); ++i) {
      const std::string key = parentKey + "." + std::to_string(i);
      fill.tree.AddNode(parentKey, key, children.Fields().Item("SubItem").Value().ToText(), 2);
      if (fill.classModule.GetTimerInStr(parentKey, ".") < 1) fill.tree.SetExpanded(key, true);
      FillChildren(fill, key, children.Fields().Item("ChiID").Value().ToInt16(), ancestors);
      children.MoveNext();
    }
  } catch (const Error& error) {
    Report(fill, error);
  }
}

}  // namespace

void FillDictionaryTree(const DictionaryTreeFill& fill, const std::string& personTable) {
  try {
    db::Connection& cn = fill.connection;
    const db::SqlDialect& dialect = cn.Dialect();
    const std::string table = "'" + db::QuoteLiteral(personTable) + "'";
    db::Recordset factory =
        cn.Execute("SELECT Info FROM " + db::TableRef(cn, "TableInfo") + " WHERE " +
                   dialect.CaseBlindEquals("TableName", table, "=") + " AND " +
                   dialect.CaseBlindEquals("FieldName", "'Factory'", "="));
    fill.tree.Clear();
    const std::string info = factory.Fields().Item("Info").Value().ToText();
    fill.tree.AddNode("", "Root", info, 1);
    fill.tree.SetExpanded("Root", true);
    const int16_t id = ItemIdentifier(fill, info).ToInt16();
    std::vector<int16_t> ancestors;
    FillChildren(fill, "Root", id, ancestors);
  } catch (const Error& error) {
    Report(fill, error);
  }
}

}  // namespace tally::summary
