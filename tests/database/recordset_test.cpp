// The recordset on its own: positions, lookups and the errors of reading past the end.
#include "database/recordset.h"

#include <gtest/gtest.h>

#include "automation/error.h"
#include "tests/automation/variant_printer.h"

namespace tally::db {
namespace {

Recordset TwoByTwo() {
  return Recordset({"EmpID", "EmpID", "Hours"}, {{Variant("A1"), Variant("dup"), Variant(8.0)},
                                                 {Variant("A2"), Variant("dup"), Variant(Null{})}});
}

TEST(Recordset, WalksRowsAndReadsByNameOrIndex) {
  Recordset rs = TwoByTwo();
  EXPECT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Fields().Item("empid").Value(), Variant("A1"));  // the first of equal names
  EXPECT_EQ(rs.Fields().Item(size_t{1}).Value(), Variant("dup"));
  EXPECT_EQ(rs.ColumnIndex("HOURS"), 2);
  EXPECT_EQ(rs.ColumnIndex("Minutes"), -1);
  rs.MoveNext();
  EXPECT_EQ(rs.Position(), 1u);
  EXPECT_TRUE(rs.Fields().Item("Hours").Value().IsNull());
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
    return 0;
  };
  EXPECT_EQ(number([&] { rs.Fields().Item("Nope"); }), 3265);
  EXPECT_EQ(number([&] { rs.Fields().Item(size_t{3}); }), 3265);
  EXPECT_EQ(number([&] { rs.At(2, 0); }), 9);
  EXPECT_EQ(number([&] { rs.At(0, 3); }), 9);
  rs.MoveNext();
  rs.MoveNext();
  EXPECT_EQ(number([&] { rs.Fields().Item("EmpID").Value(); }), 3021);
  EXPECT_EQ(number([&] { rs.MoveNext(); }), 3021);
  EXPECT_EQ(number([&] { Recordset({"a", "b"}, {{Variant(1.0)}}); }), 5);

  const Recordset empty;
  EXPECT_EQ(empty.RecordCount(), 0);
  EXPECT_TRUE(empty.AtEnd());
  EXPECT_EQ(empty.Fields().Count(), 0u);
}

// Drivers fill rows in place; every way of reading sees the same value, without copies.
TEST(Recordset, RowsAddedInPlaceReadTheSameEveryWay) {
  Recordset rs({"EmpID", "WkDate", "Hours"});
  for (int i = 0; i < 1000; ++i) {  // enough rows for the table to move as it grows
    const std::span<Variant> row = rs.AddRow();
    ASSERT_EQ(row.size(), 3u);
    row[0] = Variant("E" + std::to_string(i) + std::string(20, 'x'));  // longer than inline
    row[1] = Variant(Date{45000.0 + i});
    if (i % 2 == 0)
      row[2] = Variant(Null{});
    else
      row[2] = Variant(static_cast<int32_t>(i));
  }
  EXPECT_EQ(rs.RecordCount(), 1000);
  EXPECT_EQ(rs.At(999, 0), Variant("E999" + std::string(20, 'x')));
  EXPECT_EQ(rs.Row(7)[2], Variant(int32_t{7}));
  EXPECT_TRUE(rs.At(8, 2).IsNull());
  for (int i = 0; i < 5; ++i) rs.MoveNext();
  const Variant& byField = rs.Fields().Item("wkdate").Value();
  EXPECT_EQ(&byField, &rs.At(5, 1));
  EXPECT_EQ(&rs.Row(5)[1], &rs.At(5, 1));
  EXPECT_EQ(byField, Variant(Date{45005.0}));
  try {
    rs.Row(1000);
    ADD_FAILURE() << "a row past the end was read";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 9);
  }

  // A statement without columns still counts its rows.
  Recordset bare(std::vector<std::string>{});
  bare.AddRow();
  bare.AddRow();
  EXPECT_EQ(bare.RecordCount(), 2);
  EXPECT_TRUE(bare.Row(1).empty());
}

}  // namespace
}  // namespace tally::db
