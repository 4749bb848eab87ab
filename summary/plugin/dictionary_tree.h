#pragma once
// The summary window's organisation tree, built from the field dictionary Dict_Pub.

#include <string>

#include "database/connection.h"
#include "frame/dialogs.h"
#include "hostkit/components.h"
#include "hostkit/control_interfaces.h"
#include "resources/message_table.h"

namespace tally::summary {

struct DictionaryTreeFill {
  db::Connection& connection;
  hostkit::TreeView& tree;
  hostkit::ClassModule& classModule;  // GetTimerInStr gives a key's depth
  frame::Dialogs& dialogs;
  const res::MessageTable& messages;
};

// The root carries the dictionary item that describes the person table's field Factory;
// below it every level of that item's descendants, keyed Root.0, Root.0.2 ... by position
// among siblings. Root and factories open expanded. Each routine reports its own failure in
// a message box (number, ",", text) and ends; a failing level leaves the levels above going.
void FillDictionaryTree(const DictionaryTreeFill& fill, const std::string& personTable);

}  // namespace tally::summary
