// Keeps an environment variable as it was when a test began and puts it back after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tavio::testing {

class SavedEnv {
 public:
  explicit SavedEnv(std::string name) : name_(std::move(name)) {
    if (const char* v = std::getenv(name_.c_str())) value_ = v;
  }
  ~SavedEnv() {
    if (value_)
      setenv(name_.c_str(), value_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  SavedEnv(const SavedEnv&) = delete;
  SavedEnv& operator=(const SavedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> value_;
};

}  // namespace tavio::testing
