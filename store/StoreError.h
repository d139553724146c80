#pragma once
// The one exception the stores throw: a database operation failed. what() holds
// the database's own error text. The operation that threw has been rolled back,
// so the file and the store's records are as they were before it.
#include <stdexcept>
#include <string>

namespace pel {

class StoreError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace pel
