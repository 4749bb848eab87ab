// The recordset on its own: positions, lookups and the errors of reading past the end.
#include "database/recordset.h"

#include <gtest/gtest.h>

#include "automation/error.h"
#include "tests/automation/variant_printer.h"

namespace tally::db {
namespace {

// Two columns share a name and one value is Null, so the tests can tell a lookup by name from one
// by index.
Recordset TwoByTwo() {
  return Recordset({"EmpID", "EmpID", "Hours"}, {{Variant("A1"), Variant("dup"), Variant(8.0)},
                                                 {Variant("A2"), Variant("dup"), Variant(Null{})}});
}

TEST(Recordset, WalksRowsAndReadsByNameOrIndex) {
  Recordset rs = TwoByTwo();
  EXPECT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Fields().Item("empid").Value(), Variant("A1"));  // the first of equal names
  EXPECT_EQ(rs.Fields().Item(size_t{1}).Value(), Variant("dup"));
  // Lookup by name ignores case and counts from 0; a missing column gives -1 here, while
  // Fields().Item() throws.
  EXPECT_EQ(rs.ColumnIndex("HOURS"), 2);
  EXPECT_EQ(rs.ColumnIndex("Minutes"), -1);
  rs.MoveNext();
  EXPECT_EQ(rs.Position(), 1u);
  EXPECT_TRUE(rs.Fields().Item("Hours").Value().IsNull());
  // At() takes a row and a column of its own, so it reads row 0 while the cursor is on row 1.
  EXPECT_EQ(rs.At(0, 2), Variant(8.0));
  rs.MoveNext();
  EXPECT_TRUE(rs.AtEnd());
}

TEST(Recordset, ErrorsCarryTheDataLibraryNumbers) {
  Recordset rs = TwoByTwo();
  auto number = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.Number();
    }
    // 0 means that nothing was thrown, so a missing error fails the comparison.
    return 0;
  };
  EXPECT_EQ(number([&] { rs.Fields().Item("Nope"); }), 3265);
  EXPECT_EQ(number([&] { rs.Fields().Item(size_t{3}); }), 3265);
  // Valid rows are 0 and 1 and valid columns 0 to 2, so both calls go one past the end.
  EXPECT_EQ(number([&] { rs.At(2, 0); }), 9);
  EXPECT_EQ(number([&] { rs.At(0, 3); }), 9);
  rs.MoveNext();
  rs.MoveNext();
  EXPECT_EQ(number([&] { rs.Fields().Item("EmpID").Value(); }), 3021);
  EXPECT_EQ(number([&] { rs.MoveNext(); }), 3021);
  // The row has one value for two column names, which the constructor refuses.
  EXPECT_EQ(number([&] { Recordset({"a", "b"}, {{Variant(1.0)}}); }), 5);

  const Recordset empty;
  EXPECT_EQ(empty.RecordCount(), 0);
  EXPECT_TRUE(empty.AtEnd());
  EXPECT_EQ(empty.Fields().Count(), 0u);
}

}  // namespace
}  // namespace tally::db
