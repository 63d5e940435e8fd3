#pragma once

// The data behind CEF's value objects. A dictionary, list or binary value is
// a shared node: containers, CefValue objects and references handed out by
// getters point at the same node, which is how a change made through a
// reference shows in its container.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_values.h"

namespace cef_internal {

struct ValueData;

struct BinaryData {
  std::vector<unsigned char> bytes;
};

struct DictData {
  // Keys in UTF-8, kept sorted by byte, as Chromium keeps them.
  std::map<std::string, ValueData> entries;
};

struct ListData {
  std::vector<ValueData> items;
};

struct ValueData {
  cef_value_type_t type = VTYPE_NULL;
  bool bool_value = false;
  int int_value = 0;
  double double_value = 0;
  std::u16string string_value;
  std::shared_ptr<BinaryData> binary;
  std::shared_ptr<DictData> dict;
  std::shared_ptr<ListData> list;

  static ValueData Bool(bool v);
  static ValueData Int(int v);
  static ValueData Double(double v);
  static ValueData String(const std::u16string& v);
  static ValueData Binary(std::shared_ptr<BinaryData> v);
  static ValueData Dict(std::shared_ptr<DictData> v);
  static ValueData List(std::shared_ptr<ListData> v);
};

// Deep copies and comparisons of whole trees.
ValueData CopyValueData(const ValueData& value, bool exclude_empty_children);
std::shared_ptr<DictData> CopyDictData(const DictData& dict,
                                       bool exclude_empty_children);
std::shared_ptr<ListData> CopyListData(const ListData& list);
bool ValueDataEqual(const ValueData& a, const ValueData& b);

// Objects over existing nodes. `owned`: the node belongs to a container;
// `read_only`: setters refuse.
CefRefPtr<CefValue> WrapValue(const ValueData& value, bool read_only);
CefRefPtr<CefDictionaryValue> WrapDict(std::shared_ptr<DictData> data,
                                       bool owned,
                                       bool read_only);
CefRefPtr<CefListValue> WrapList(std::shared_ptr<ListData> data,
                                 bool owned,
                                 bool read_only);
CefRefPtr<CefBinaryValue> WrapBinary(std::shared_ptr<BinaryData> data,
                                     bool owned);

// The node behind an object (null when the object is invalid or null).
std::shared_ptr<ListData> ListDataOf(CefRefPtr<CefListValue> list);
std::shared_ptr<DictData> DictDataOf(CefRefPtr<CefDictionaryValue> dict);

// Moves the list's node out of the object, which becomes invalid; copies it
// when the list belongs to a container. Null for an invalid list.
std::shared_ptr<ListData> DetachListData(CefRefPtr<CefListValue> list);

}  // namespace cef_internal
