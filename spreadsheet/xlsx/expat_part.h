#pragma once
// The expat parser both streaming part readers (worksheets, shared strings) run: fed piece by
// piece, a DTD refused (entities declared there would be expanded: a few bytes could become
// gigabytes), errors thrown inside handlers kept and rethrown once expat has returned (they
// must not cross its C frames), damaged XML as error 1004 naming the part and the byte.

#include <expat.h>

#include <exception>
#include <string>
#include <string_view>

namespace tally::sheet::xlsx {

class ExpatPart {
 public:
  // state: what the handlers reach through State(userData).
  ExpatPart(const std::string& label, void* state);
  ~ExpatPart();
  ExpatPart(const ExpatPart&) = delete;
  ExpatPart& operator=(const ExpatPart&) = delete;

  XML_Parser Get() const { return parser_; }
  const std::string& Label() const { return label_; }
  // The handlers' user data is the ExpatPart.
  static ExpatPart& Of(void* userData) { return *static_cast<ExpatPart*>(userData); }
  template <class T>
  static T& State(void* userData) {
    return *static_cast<T*>(Of(userData).state_);
  }

  // What a handler threw: kept, the parser stopped.
  void Keep(std::exception_ptr error);
  bool Stopped() const { return error_ != nullptr; }
  // The next bytes (final: the end of the part). Throws what a handler threw, std::bad_alloc
  // when expat ran out of memory, error 1004 for damaged XML or a DTD.
  void Parse(std::string_view bytes, bool final);

 private:
  static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int);
  XML_Parser parser_ = nullptr;
  std::string label_;
  void* state_;
  std::exception_ptr error_;
  std::string refusal_;
};

// Runs a handler's work so that what it throws is kept (ExpatPart::Keep).
template <class F>
void Guarded(void* userData, F&& work) {
  ExpatPart& part = ExpatPart::Of(userData);
  if (part.Stopped()) return;
  try {
    work();
  } catch (...) {
    part.Keep(std::current_exception());
  }
}

}  // namespace tally::sheet::xlsx
