#pragma once
// Readable Variants in GoogleTest failure messages: the type and the value.

#include <ostream>

#include "automation/variant.h"

namespace tally {

inline void PrintTo(const Variant& value, std::ostream* out) {
  static const char* const kTypes[] = {"Empty",  "Null", "Bool", "Int16", "Int32",
                                       "Double", "Date", "Text", "Object"};
  *out << kTypes[static_cast<int>(value.GetType())];
  if (value.GetType() == Variant::Type::Object) return;
  if (value.GetType() == Variant::Type::Date) {
    *out << "(" << value.ToDate().serial << " = " << value.ToText() << ")";
  } else if (value.GetType() != Variant::Type::Empty && value.GetType() != Variant::Type::Null) {
    *out << "(" << value.ToText() << ")";
  }
}

}  // namespace tally
