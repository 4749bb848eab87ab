// The recordset on its own: positions, lookups and the errors of reading past the end.
#include "database/recordset.h"

#include <gtest/gtest.h>

#include "automation/error.h"
#include "tests/automation/variant_printer.h"
#include "tests/common/error_of.h"

namespace tally::db {
namespace {

Recordset TwoByTwo() {
  return Recordset({"EmpID", "EmpID", "Hours"}, {{Variant("A1"), Variant("dup"), Variant(8.0)},
                                                 {Variant("A2"), Variant("dup"), Variant(Null{})}});
}

int ErrorNumber(const std::function<void()>& action) {
  return testing::ErrorOf(action).Number();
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
  EXPECT_EQ(ErrorNumber([&] { rs.Fields().Item("Nope"); }), 3265);
  EXPECT_EQ(ErrorNumber([&] { rs.Fields().Item(size_t{3}); }), 3265);
  EXPECT_EQ(ErrorNumber([&] { rs.At(2, 0); }), 9);
  EXPECT_EQ(ErrorNumber([&] { rs.At(0, 3); }), 9);
  rs.MoveNext();
  rs.MoveNext();
  EXPECT_EQ(ErrorNumber([&] { rs.Fields().Item("EmpID").Value(); }), 3021);
  EXPECT_EQ(ErrorNumber([&] { rs.MoveNext(); }), 3021);
  EXPECT_EQ(ErrorNumber([&] { Recordset({"a", "b"}, {{Variant(1.0)}}); }), 5);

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

// A reader that has written rows lets them go; the rest read as before, the released ones fail
// as deleted rows do and the count stays what the statement returned.
TEST(Recordset, ReleasedRowsFailAsDeletedAndTheRestStay) {
  auto fourRows = [] {
    Recordset rs({"EmpID", "Hours"});
    for (int i = 0; i < 4; ++i) {
      const std::span<Variant> row = rs.AddRow();
      row[0] = Variant("E" + std::to_string(i) + std::string(20, 'x'));
      row[1] = Variant(static_cast<int32_t>(i));
    }
    return rs;
  };
  struct Case {
    std::vector<size_t> releases;  // in this order
    size_t released;               // rows released after them
  };
  const Case cases[] = {
      {{0}, 0},        // nothing
      {{1}, 1},        // the first row
      {{2}, 2},        // a block
      {{4}, 4},        // up to the end
      {{99}, 4},       // past the end: every row
      {{3, 1}, 3},     // a lower position gives nothing back
      {{1, 2, 3}, 3},  // block after block
  };
  for (const Case& c : cases) {
    Recordset rs = fourRows();
    const Variant* lastValue = &rs.At(3, 0);
    for (size_t at : c.releases) rs.ReleaseRowsBefore(at);
    SCOPED_TRACE(::testing::Message() << "released " << c.released);
    EXPECT_EQ(rs.ReleasedRows(), c.released);
    EXPECT_EQ(rs.RecordCount(), 4);
    for (size_t r = 0; r < 4; ++r) {
      if (r < c.released) {
        EXPECT_EQ(ErrorNumber([&] { rs.At(r, 1); }), 9) << r;
        EXPECT_EQ(ErrorNumber([&] { rs.Row(r); }), 9) << r;
      } else {
        EXPECT_EQ(rs.At(r, 1), Variant(static_cast<int32_t>(r)));
        EXPECT_EQ(rs.Row(r).size(), 2u);
      }
    }
    if (c.released < 4) {
      EXPECT_EQ(&rs.At(3, 0), lastValue);  // kept rows do not move
    }
    // The current record: released rows are deleted ones, the walk itself goes on.
    rs.MoveFirst();
    if (c.released > 0) {
      EXPECT_EQ(ErrorNumber([&] { rs.Fields().Item("Hours").Value(); }), 3021);
    } else {
      EXPECT_EQ(rs.Fields().Item("Hours").Value(), Variant(int32_t{0}));
    }
    for (size_t r = 0; r < 4; ++r) rs.MoveNext();
    EXPECT_TRUE(rs.AtEnd());
    EXPECT_EQ(ErrorNumber([&] { rs.MoveNext(); }), 3021);
  }
}

}  // namespace
}  // namespace tally::db
