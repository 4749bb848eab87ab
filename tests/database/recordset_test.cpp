// The recordset on its own: positions, lookups and the errors of reading past the end.
#include "database/recordset.h"

#include <gtest/gtest.h>

#include <cmath>

#include "automation/error.h"
#include "tests/automation/variant_printer.h"
#include "tests/common/error_of.h"

namespace tally::db {
namespace {

// Two columns share a name and one value is Null, so the tests can tell a lookup by name from one
// by index.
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
  EXPECT_EQ(rs.At(7, 2), Variant(int32_t{7}));
  EXPECT_TRUE(rs.At(8, 2).IsNull());
  for (int i = 0; i < 5; ++i) rs.MoveNext();
  const Variant& byField = rs.Fields().Item("wkdate").Value();
  EXPECT_EQ(&byField, &rs.At(5, 1));
  EXPECT_EQ(byField, Variant(Date{45005.0}));
  try {
    rs.At(1000, 0);
    ADD_FAILURE() << "a row past the end was read";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 9);
  }

  // A statement without columns still counts its rows.
  Recordset bare(std::vector<std::string>{});
  bare.AddRow();
  bare.AddRow();
  EXPECT_EQ(bare.RecordCount(), 2);
  EXPECT_EQ(ErrorNumber([&] { bare.At(1, 0); }), 9);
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
      } else {
        EXPECT_EQ(rs.At(r, 1), Variant(static_cast<int32_t>(r)));
        EXPECT_EQ(rs.At(r, 0), Variant("E" + std::to_string(r) + std::string(20, 'x')));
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

// Values are kept once per column: equal ones are shared, values that only compare equal
// are not, and every row reads back what the driver put in, type and bits.
TEST(Recordset, SharedValuesReadBackAsEachRowHeldThem) {
  const std::vector<Variant> values = {
      Variant(8.0),
      Variant(int32_t{8}),
      Variant(int16_t{8}),
      Variant(Date{8.0}),
      Variant("8"),
      Variant(0.0),
      Variant(-0.0),
      Variant(true),
      Variant(Null{}),
      Variant(),
      Variant(""),
      Variant("8"),
      Variant(8.0),
      Variant(std::string(40, 'n')),
      Variant(std::string(40, 'n')),
  };
  Recordset rs({"Value"});
  for (int round = 0; round < 3; ++round) {
    for (const Variant& v : values) rs.AddRow()[0] = v;
  }
  ASSERT_EQ(rs.RecordCount(), static_cast<int32_t>(values.size() * 3));
  for (size_t r = 0; r < values.size() * 3; ++r) {
    const Variant& want = values[r % values.size()];
    const Variant& got = rs.At(r, 0);
    EXPECT_EQ(got.GetType(), want.GetType()) << r;
    EXPECT_EQ(got, want) << r;
    if (want.GetType() == Variant::Type::Double) {
      EXPECT_EQ(std::signbit(got.Double()), std::signbit(want.Double())) << r;
    }
  }
  EXPECT_EQ(&rs.At(0, 0), &rs.At(12, 0));  // 8.0 twice: one value
  EXPECT_NE(&rs.At(5, 0), &rs.At(6, 0));   // 0 and -0 compare equal yet stay apart
}

// A driver keeping the previous row's value, column by column, among values it sets: each
// row reads back what it was given, and a kept value is the one value of the row before.
TEST(Recordset, ValuesKeptFromThePreviousRowReadBackAsThatRow) {
  Recordset rs({"A", "B"});
  rs.AddRow()[0] = Variant("x");
  EXPECT_EQ(rs.PreviousValue(0), nullptr);  // no row before the first
  rs.KeepPreviousValue(1);                  // nothing to keep: the slot is read
  rs.AddRow()[1] = Variant(int32_t{7});
  ASSERT_NE(rs.PreviousValue(0), nullptr);
  EXPECT_EQ(*rs.PreviousValue(0), Variant("x"));
  EXPECT_EQ(*rs.PreviousValue(1), Variant());
  rs.KeepPreviousValue(0);
  rs.AddRow()[1] = Variant("ignored");  // kept below: the slot is not read
  rs.KeepPreviousValue(0);
  rs.KeepPreviousValue(1);
  rs.AddRow()[0] = Variant("y");
  rs.KeepPreviousValue(1);
  const Variant want[][2] = {{Variant("x"), Variant()},
                             {Variant("x"), Variant(int32_t{7})},
                             {Variant("x"), Variant(int32_t{7})},
                             {Variant("y"), Variant(int32_t{7})}};
  ASSERT_EQ(rs.RecordCount(), 4);
  for (size_t r = 0; r < 4; ++r) {
    for (size_t c = 0; c < 2; ++c) {
      EXPECT_EQ(rs.At(r, c).GetType(), want[r][c].GetType()) << r << "," << c;
      EXPECT_EQ(rs.At(r, c), want[r][c]) << r << "," << c;
    }
  }
  EXPECT_EQ(&rs.At(0, 0), &rs.At(2, 0));
  EXPECT_EQ(&rs.At(1, 1), &rs.At(3, 1));
}

// Thousands of rows over chunks of indices: a column of few values and one where each value
// is new (a free-text column), released part way, read after more rows came in.
TEST(Recordset, ManyRowsReleasedPartWayKeepTheirValuesAndPlaces) {
  Recordset rs({"EmpID", "Remark"});
  auto addRows = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const std::span<Variant> row = rs.AddRow();
      row[0] = Variant("E" + std::to_string(i / 31));
      row[1] = Variant("remark " + std::to_string(i) + std::string(i % 50, '.'));
    }
  };
  addRows(0, 6000);
  const Variant& kept = rs.At(5000, 0);
  rs.ReleaseRowsBefore(3100);  // three whole chunks and part of one
  addRows(6000, 12000);
  EXPECT_EQ(&rs.At(5000, 0), &kept);
  EXPECT_EQ(rs.RecordCount(), 12000);
  EXPECT_EQ(ErrorNumber([&] { rs.At(3099, 0); }), 9);
  for (int i = 3100; i < 12000; ++i) {
    ASSERT_EQ(rs.At(static_cast<size_t>(i), 0), Variant("E" + std::to_string(i / 31))) << i;
    ASSERT_EQ(rs.At(static_cast<size_t>(i), 1),
              Variant("remark " + std::to_string(i) + std::string(i % 50, '.')))
        << i;
  }
  rs.ReleaseRowsBefore(99999);
  EXPECT_EQ(rs.ReleasedRows(), 12000u);
  EXPECT_EQ(ErrorNumber([&] { rs.At(11999, 1); }), 9);
}

}  // namespace
}  // namespace tally::db
