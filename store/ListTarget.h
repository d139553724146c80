#pragma once
// What the stores and collections fill when they list names: a list box and a
// menu, declared here and implemented by the windows that show them, so the
// store layer stays free of widgets.
#include <cstdint>
#include <string>

namespace pel {

class IListTarget {
public:
  virtual ~IListTarget() = default;
  virtual void ResetContent() = 0;
  // Appends an item with its item data; returns its index.
  virtual int AddString(const std::string& text, std::intptr_t data) = 0;
  virtual int GetCount() const = 0;
  virtual std::intptr_t GetItemData(int index) const = 0;
  virtual bool GetSel(int index) const = 0;
};

class IMenuTarget {
public:
  virtual ~IMenuTarget() = default;
  // Inserts an item at position that runs command commandId.
  virtual void InsertItem(int position, int commandId, const std::string& text) = 0;
};

}  // namespace pel
