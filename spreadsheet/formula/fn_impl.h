#pragma once
// The implementations the function table points at, one family a file (fn_math.cpp,
// fn_logic.cpp, fn_text.cpp, fn_date.cpp, fn_lookup.cpp).

#include "spreadsheet/formula/fn_support.h"

namespace tally::sheet::formula::fn {

#define TALLY_FN(name) \
  Value name([[maybe_unused]] CallContext& cx, [[maybe_unused]] std::span<const Value> a)

// Arguments converted or the error returned, for the bodies of the functions.
#define TALLY_NUM(var, value)                   \
  Value var##Err;                               \
  auto var##Opt = NumArg(cx, value, &var##Err); \
  if (!var##Opt) return var##Err;               \
  double var = *var##Opt
#define TALLY_TEXT(var, value)                   \
  Value var##Err;                                \
  auto var##Opt = TextArg(cx, value, &var##Err); \
  if (!var##Opt) return var##Err;                \
  std::string var = std::move(*var##Opt)

// math
TALLY_FN(Sum);
TALLY_FN(SumIf);
TALLY_FN(SumIfs);
TALLY_FN(SumProduct);
TALLY_FN(Product);
TALLY_FN(Average);
TALLY_FN(AverageIf);
TALLY_FN(AverageIfs);
TALLY_FN(AverageA);
TALLY_FN(Count);
TALLY_FN(CountA);
TALLY_FN(CountBlank);
TALLY_FN(CountIf);
TALLY_FN(CountIfs);
TALLY_FN(Max);
TALLY_FN(MaxA);
TALLY_FN(MaxIfs);
TALLY_FN(Min);
TALLY_FN(MinA);
TALLY_FN(MinIfs);
TALLY_FN(Median);
TALLY_FN(Large);
TALLY_FN(Small);
TALLY_FN(Rank);
TALLY_FN(Round);
TALLY_FN(RoundUp);
TALLY_FN(RoundDown);
TALLY_FN(MRound);
TALLY_FN(Int);
TALLY_FN(Trunc);
TALLY_FN(Mod);
TALLY_FN(Abs);
TALLY_FN(Sign);
TALLY_FN(Ceiling);
TALLY_FN(Floor);
TALLY_FN(Power);
TALLY_FN(Sqrt);
TALLY_FN(Exp);
TALLY_FN(Ln);
TALLY_FN(Log);
TALLY_FN(Log10);
TALLY_FN(Pi);
TALLY_FN(Subtotal);
TALLY_FN(Rand);
TALLY_FN(RandBetween);
TALLY_FN(SumSq);
TALLY_FN(Even);
TALLY_FN(Odd);
TALLY_FN(Fact);
// logical and information
TALLY_FN(If);
TALLY_FN(Ifs);
TALLY_FN(IfError);
TALLY_FN(IfNa);
TALLY_FN(And);
TALLY_FN(Or);
TALLY_FN(Not);
TALLY_FN(Xor);
TALLY_FN(True);
TALLY_FN(False);
TALLY_FN(Switch);
TALLY_FN(Choose);
TALLY_FN(IsBlank);
TALLY_FN(IsNumber);
TALLY_FN(IsText);
TALLY_FN(IsNonText);
TALLY_FN(IsLogical);
TALLY_FN(IsError);
TALLY_FN(IsErr);
TALLY_FN(IsNa);
TALLY_FN(IsRef);
TALLY_FN(IsEven);
TALLY_FN(IsOdd);
TALLY_FN(Na);
TALLY_FN(ErrorType);
TALLY_FN(Type);
// text
TALLY_FN(Text);
TALLY_FN(Left);
TALLY_FN(Right);
TALLY_FN(Mid);
TALLY_FN(Len);
TALLY_FN(Find);
TALLY_FN(Search);
TALLY_FN(Substitute);
TALLY_FN(Replace);
TALLY_FN(Trim);
TALLY_FN(Upper);
TALLY_FN(Lower);
TALLY_FN(Proper);
TALLY_FN(Concatenate);
TALLY_FN(Concat);
TALLY_FN(TextJoin);
TALLY_FN(Rept);
TALLY_FN(ValueFn);
TALLY_FN(Fixed);
TALLY_FN(Char);
TALLY_FN(Code);
TALLY_FN(Exact);
TALLY_FN(T);
TALLY_FN(N);
TALLY_FN(NumberValue);
TALLY_FN(LenB);
TALLY_FN(LeftB);
TALLY_FN(RightB);
TALLY_FN(MidB);
TALLY_FN(Clean);
// dates and times
TALLY_FN(Date);
TALLY_FN(Time);
TALLY_FN(Year);
TALLY_FN(Month);
TALLY_FN(Day);
TALLY_FN(Hour);
TALLY_FN(Minute);
TALLY_FN(Second);
TALLY_FN(Weekday);
TALLY_FN(WeekNum);
TALLY_FN(IsoWeekNum);
TALLY_FN(EDate);
TALLY_FN(EoMonth);
TALLY_FN(DateDif);
TALLY_FN(Days);
TALLY_FN(Days360);
TALLY_FN(NetworkDays);
TALLY_FN(NetworkDaysIntl);
TALLY_FN(WorkDay);
TALLY_FN(WorkDayIntl);
TALLY_FN(Today);
TALLY_FN(Now);
TALLY_FN(DateValue);
TALLY_FN(TimeValue);
// lookup and reference
TALLY_FN(VLookup);
TALLY_FN(HLookup);
TALLY_FN(Lookup);
TALLY_FN(Index);
TALLY_FN(Match);
TALLY_FN(XLookup);
TALLY_FN(XMatch);
TALLY_FN(Offset);
TALLY_FN(Indirect);
TALLY_FN(Row);
TALLY_FN(Rows);
TALLY_FN(Column);
TALLY_FN(Columns);
TALLY_FN(Address);

// more math, and CELL
TALLY_FN(Sin);
TALLY_FN(Cos);
TALLY_FN(Tan);
TALLY_FN(Asin);
TALLY_FN(Acos);
TALLY_FN(Atan);
TALLY_FN(Atan2);
TALLY_FN(Radians);
TALLY_FN(Degrees);
TALLY_FN(StDev);
TALLY_FN(StDevP);
TALLY_FN(Var);
TALLY_FN(VarP);
TALLY_FN(Cell);

}  // namespace tally::sheet::formula::fn
