// The workbook's cell formats as the model uses them: the XF of cells without a style, and
// date formats for General cells (a date written into a General cell shows as a date, as a
// spreadsheet does: the cell gets a copy of its XF with a built-in date format).

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {
namespace {

constexpr size_t kXfSize = 20;
constexpr size_t kMaxXfs = 4050;  // what Excel 97-2003 accepts in one workbook
constexpr uint16_t kStyleXfFlag = 0x0004;
constexpr uint8_t kNumberFormatUsed = 0x04;  // fAtrNum: the XF's own format applies

// Some writers give General a FORMAT record of its own.
bool IsGeneral(const std::vector<KeptRecord>& globals, uint16_t ifmt) {
  if (ifmt == 0) return true;
  for (const KeptRecord& k : globals) {
    if (k.type != rec::kFormat || k.data.size() < 5 || Load16(k.data.data()) != ifmt) continue;
    const uint16_t count = Load16(&k.data[2]);
    const bool wide = k.data[4] & 0x01;
    const size_t size = wide ? 2 : 1;
    if (count != 7 || k.data.size() < 5 + count * size) return false;
    static const char kGeneral[] = "general";
    for (size_t i = 0; i < count; ++i) {
      uint16_t c = wide ? Load16(&k.data[5 + 2 * i]) : k.data[5 + i];
      if (c >= 'A' && c <= 'Z') c = uint16_t(c - 'A' + 'a');
      if (c != static_cast<uint8_t>(kGeneral[i])) return false;
    }
    return true;
  }
  return false;
}

std::vector<size_t> XfPositions(const std::vector<KeptRecord>& globals) {
  std::vector<size_t> xfs;
  for (size_t i = 0; i < globals.size(); ++i)
    if (globals[i].type == rec::kXf) xfs.push_back(i);
  return xfs;
}

bool IsStyleXf(const KeptRecord& xf) {
  return xf.data.size() < kXfSize || (Load16(&xf.data[4]) & kStyleXfFlag);
}

}  // namespace

uint16_t XlsBookExtras::DefaultCellXf() const {
  // Excel's default cell XF is 15; some writers (xlwt) keep 0-15 as style XFs, which a cell
  // must not use, and have their default cell XF after them.
  const std::vector<size_t> xfs = XfPositions(globals);
  for (size_t i = 15; i < xfs.size(); ++i)
    if (!IsStyleXf(globals[xfs[i]])) return static_cast<uint16_t>(i);
  return xfs.size() > 15 ? 15 : 0;
}

std::optional<uint32_t> XlsBookExtras::DateStyleFor(uint32_t style, DateKind kind) {
  if (style == 0) style = DefaultCellXf();  // how the writer stores cells without a style
  const auto key = std::make_pair(style, static_cast<int>(kind));
  if (auto it = dateStyles.find(key); it != dateStyles.end()) return it->second;
  const std::vector<size_t> xfs = XfPositions(globals);  // XF records among the globals
  if (style >= xfs.size() || xfs.size() >= kMaxXfs) return std::nullopt;
  const KeptRecord& xf = globals[xfs[style]];
  if (IsStyleXf(xf)) return std::nullopt;
  if (!IsGeneral(globals, Load16(&xf.data[2]))) return std::nullopt;  // the template's own
  KeptRecord added{rec::kXf, xf.data, {}};
  // Built-in formats: 14 short date, 21 time, 22 date and time.
  Store16(&added.data[2], kind == DateKind::Date ? 14 : kind == DateKind::Time ? 21 : 22);
  added.data[9] |= kNumberFormatUsed;
  // XF indices are positions: the new one goes after the last, before the STYLE records.
  globals.insert(globals.begin() + static_cast<std::ptrdiff_t>(xfs.back() + 1), std::move(added));
  const auto index = static_cast<uint32_t>(xfs.size());
  dateStyles[key] = index;
  return index;
}

}  // namespace tally::sheet::xls
