#include "spreadsheet/xlsx/expat_part.h"

#include <limits>
#include <new>

#include "spreadsheet/xlsx/xml_nodes.h"

namespace tally::sheet::xlsx {

ExpatPart::ExpatPart(const std::string& label, void* state)
    : parser_(XML_ParserCreate(nullptr)), label_(label), state_(state) {
  if (!parser_) Fail(label, "out of memory for the XML parser");
  XML_SetUserData(parser_, this);
  XML_SetStartDoctypeDeclHandler(parser_, OnDoctype);
}

ExpatPart::~ExpatPart() {
  if (parser_) XML_ParserFree(parser_);
}

void ExpatPart::Keep(std::exception_ptr error) {
  error_ = std::move(error);
  XML_StopParser(parser_, XML_FALSE);
}

void XMLCALL ExpatPart::OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int) {
  ExpatPart& part = Of(data);
  part.refusal_ = "the part declares a DTD, which a workbook part never has";
  XML_StopParser(part.parser_, XML_FALSE);
}

void ExpatPart::Parse(std::string_view bytes, bool final) {
  constexpr size_t kMost = static_cast<size_t>(std::numeric_limits<int>::max());
  do {
    const std::string_view piece = bytes.substr(0, kMost);
    bytes.remove_prefix(piece.size());
    const bool last = final && bytes.empty();
    if (XML_Parse(parser_, piece.data(), static_cast<int>(piece.size()),
                  last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK)
      continue;
    if (error_) std::rethrow_exception(error_);
    // The reader's caller names the file for this one.
    if (XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    const auto offset = std::to_string(XML_GetCurrentByteIndex(parser_));
    if (!refusal_.empty()) Fail(label_, refusal_ + " (byte " + offset + ")");
    Fail(label_,
         "damaged XML at byte " + offset + ": " + XML_ErrorString(XML_GetErrorCode(parser_)));
  } while (!bytes.empty());
}

}  // namespace tally::sheet::xlsx
