#pragma once

#include <stdexcept>
#include <string>

namespace qx {

/// A stored value that does not decode. Stores that read such a file treat it as
/// unreadable; the message is the exact text shown or logged.
class DecodingError : public std::runtime_error {
 public:
  enum class Case { dataCorrupted, keyNotFound, typeMismatch };

  DecodingError(Case kind, const std::string& message) : std::runtime_error(message), case_(kind) {}
  static DecodingError dataCorrupted(const std::string& message) { return {Case::dataCorrupted, message}; }

  Case kind() const { return case_; }

 private:
  Case case_;
};

}  // namespace qx
