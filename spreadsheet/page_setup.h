#pragma once
// Print settings of one worksheet.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tally::sheet {

struct Margins {
  double left = 0.7, right = 0.7, top = 0.75, bottom = 0.75, header = 0.3, footer = 0.3;  // inch
  friend bool operator==(const Margins&, const Margins&) = default;
};

// Orientation constants of the application.
inline constexpr int32_t kPortrait = 1;
inline constexpr int32_t kLandscape = 2;
// Paper sizes used by the templates.
inline constexpr int32_t kPaperA4 = 9;

class PageSetup {
 public:
  // "" when unset; otherwise an address such as "$A$1:$H$40".
  const std::string& PrintArea() const { return printArea_; }
  void SetPrintArea(const std::string& address);  // Error 1004 when malformed
  // "" when unset; otherwise rows such as "$1:$4".
  const std::string& PrintTitleRows() const { return printTitleRows_; }
  void SetPrintTitleRows(const std::string& rows);

  int32_t PaperSize() const { return paperSize_; }
  void SetPaperSize(int32_t size) { paperSize_ = size; }
  int32_t PrintQuality() const { return printQuality_; }  // dpi
  void SetPrintQuality(int32_t dpi) { printQuality_ = dpi; }
  int32_t Orientation() const { return orientation_; }
  void SetOrientation(int32_t orientation) { orientation_ = orientation; }

  // Settings the generators do not touch but a round trip must keep.
  Margins margins;
  std::string header, footer;  // in the application's &-code form
  std::optional<int32_t> fitToWidth, fitToHeight;
  int32_t scale = 100;
  bool centerHorizontally = false, centerVertically = false;
  bool gridLines = false;
  std::optional<int32_t> firstPageNumber;

  friend bool operator==(const PageSetup&, const PageSetup&) = default;

 private:
  std::string printArea_;
  std::string printTitleRows_;
  int32_t paperSize_ = kPaperA4;
  int32_t printQuality_ = 600;
  int32_t orientation_ = kPortrait;
};

}  // namespace tally::sheet
