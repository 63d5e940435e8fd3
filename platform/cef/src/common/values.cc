// CefValue, CefBinaryValue, CefDictionaryValue and CefListValue over the
// shared nodes of values_impl.h.

#include <algorithm>
#include <cstring>

#include "include/base/cef_logging.h"
#include "include/cef_values.h"
#include "src/common/shutdown_checker.h"
#include "src/common/values_impl.h"

namespace cef_internal {

// Each factory sets the type tag and only the field it names. The other fields keep their
// defaults, so a reader must check type before trusting a field.
ValueData ValueData::Bool(bool v) {
  ValueData d;
  d.type = VTYPE_BOOL;
  d.bool_value = v;
  return d;
}
ValueData ValueData::Int(int v) {
  ValueData d;
  d.type = VTYPE_INT;
  d.int_value = v;
  return d;
}
ValueData ValueData::Double(double v) {
  ValueData d;
  d.type = VTYPE_DOUBLE;
  d.double_value = v;
  return d;
}
ValueData ValueData::String(const std::u16string& v) {
  ValueData d;
  d.type = VTYPE_STRING;
  d.string_value = v;
  return d;
}
// The pointer is moved into the value, not the node copied, so the result shares the binary node
// with any other holder of that pointer.
ValueData ValueData::Binary(std::shared_ptr<BinaryData> v) {
  ValueData d;
  d.type = VTYPE_BINARY;
  d.binary = std::move(v);
  return d;
}
ValueData ValueData::Dict(std::shared_ptr<DictData> v) {
  ValueData d;
  d.type = VTYPE_DICTIONARY;
  d.dict = std::move(v);
  return d;
}
ValueData ValueData::List(std::shared_ptr<ListData> v) {
  ValueData d;
  d.type = VTYPE_LIST;
  d.list = std::move(v);
  return d;
}

namespace {

// Only dictionaries and lists count as empty containers here, so the exclude_empty_children copies
// keep an empty string or an empty binary value.
bool IsEmptyContainer(const ValueData& v) {
  return (v.type == VTYPE_DICTIONARY && v.dict->entries.empty()) ||
         (v.type == VTYPE_LIST && v.list->items.empty());
}

// Whether `value` is, or holds at any depth, the node `target`. Keeps
// containers from being put inside themselves.
bool Reaches(const ValueData& value, const void* target) {
  // Depth-first walk comparing node addresses; scalars and binary nodes cannot hold containers, so
  // they end the search. Example: with dictionary D holding list L, Reaches(D, L) finds L among
  // D's entries, so putting D into L is refused.
  switch (value.type) {
    case VTYPE_DICTIONARY:
      if (value.dict.get() == target)
        return true;
      for (const auto& entry : value.dict->entries) {
        if (Reaches(entry.second, target))
          return true;
      }
      return false;
    case VTYPE_LIST:
      if (value.list.get() == target)
        return true;
      for (const auto& item : value.list->items) {
        if (Reaches(item, target))
          return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

// Deep copy: binary, dictionary and list nodes are duplicated, so the result shares no node with
// the source. With exclude_empty_children, a child is dropped after its own copy, so emptiness is
// judged bottom-up: [{}, [[]], 3] copies to [3], because [[]] loses its inner [] and is then empty
// itself. The top-level value is returned even when empty.
ValueData CopyValueData(const ValueData& value, bool exclude_empty_children) {
  switch (value.type) {
    case VTYPE_BINARY:
      return ValueData::Binary(std::make_shared<BinaryData>(*value.binary));
    case VTYPE_DICTIONARY:
      return ValueData::Dict(CopyDictData(*value.dict, exclude_empty_children));
    case VTYPE_LIST: {
      auto list = std::make_shared<ListData>();
      for (const auto& item : value.list->items) {
        ValueData copy = CopyValueData(item, exclude_empty_children);
        if (exclude_empty_children && IsEmptyContainer(copy))
          continue;
        list->items.push_back(std::move(copy));
      }
      return ValueData::List(std::move(list));
    }
    default:
      // Null, invalid, bool, int, double and string carry no node, so returning the value itself
      // is already a full copy.
      return value;
  }
}

// Entries are copied in key order into a new node. With exclude_empty_children, a key whose copied
// value is an empty dictionary or list is left out.
std::shared_ptr<DictData> CopyDictData(const DictData& dict,
                                       bool exclude_empty_children) {
  auto copy = std::make_shared<DictData>();
  for (const auto& entry : dict.entries) {
    ValueData value = CopyValueData(entry.second, exclude_empty_children);
    if (exclude_empty_children && IsEmptyContainer(value))
      continue;
    copy->entries.emplace(entry.first, std::move(value));
  }
  return copy;
}

// The vector copy made by make_shared still shares child nodes with the source. The CopyValueData
// pass replaces them with fresh copies, and the new list node is taken from its result. Empty
// children are kept, since false is passed.
std::shared_ptr<ListData> CopyListData(const ListData& list) {
  return CopyValueData(ValueData::List(std::make_shared<ListData>(list)), false)
      .list;
}

// Structural equality over whole trees. Values of different types are unequal, so int 1 and double
// 1.0 differ.
bool ValueDataEqual(const ValueData& a, const ValueData& b) {
  if (a.type != b.type)
    return false;
  switch (a.type) {
    case VTYPE_NULL:
    case VTYPE_INVALID:
      return true;
    case VTYPE_BOOL:
      return a.bool_value == b.bool_value;
    case VTYPE_INT:
      return a.int_value == b.int_value;
    case VTYPE_DOUBLE:
      return a.double_value == b.double_value;
    case VTYPE_STRING:
      return a.string_value == b.string_value;
    case VTYPE_BINARY:
      return a.binary->bytes == b.binary->bytes;
    case VTYPE_DICTIONARY: {
      // Two values sharing one node are equal without a walk.
      if (a.dict == b.dict)
        return true;
      const auto& x = a.dict->entries;
      const auto& y = b.dict->entries;
      if (x.size() != y.size())
        return false;
      // std::map keeps both entry sets sorted by key, so walking them in step pairs up equal keys,
      // and any key mismatch means the key sets differ. Example: {"a":1,"b":2} against
      // {"a":1,"c":2} fails at the second pair.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !ValueDataEqual(i->second, j->second))
          return false;
      }
      return true;
    }
    case VTYPE_LIST: {
      if (a.list == b.list)
        return true;
      const auto& x = a.list->items;
      const auto& y = b.list->items;
      if (x.size() != y.size())
        return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!ValueDataEqual(x[i], y[i]))
          return false;
      }
      return true;
    }
  }
  // Reached only for a type tag outside the cases above.
  return false;
}

namespace {

// Typed reads of a stored value (null: none), as CEF's value objects answer
// them: a value of another type reads as false, 0, empty or null, and an int
// reads as a double too. Containers come back as objects over the stored
// node.
bool BoolOf(const ValueData* v) {
  return v && v->type == VTYPE_BOOL && v->bool_value;
}
int IntOf(const ValueData* v) {
  return v && v->type == VTYPE_INT ? v->int_value : 0;
}
// As CEF's: only a double reads as one; an int gives 0, as any other type.
double DoubleOf(const ValueData* v) {
  return v && v->type == VTYPE_DOUBLE ? v->double_value : 0;
}
CefString StringOf(const ValueData* v) {
  return v && v->type == VTYPE_STRING ? CefString(v->string_value)
                                      : CefString();
}
// The returned object wraps the stored node itself, not a copy, with owned passed through.
CefRefPtr<CefBinaryValue> BinaryOf(const ValueData* v, bool owned) {
  return v && v->type == VTYPE_BINARY ? WrapBinary(v->binary, owned) : nullptr;
}
// The dictionary or list object shares the stored node and inherits read_only, so a read-only
// container hands out read-only children. Writes through a writable child show in its parent.
CefRefPtr<CefDictionaryValue> DictionaryOf(const ValueData* v,
                                           bool owned,
                                           bool read_only) {
  return v && v->type == VTYPE_DICTIONARY ? WrapDict(v->dict, owned, read_only)
                                          : nullptr;
}
CefRefPtr<CefListValue> ListOf(const ValueData* v, bool owned, bool read_only) {
  return v && v->type == VTYPE_LIST ? WrapList(v->list, owned, read_only)
                                    : nullptr;
}

// An object over one binary node. data_ becomes null once an unowned object's node has been moved
// into a container, and from then on the object is invalid.
class BinaryValueImpl : public CefBinaryValue {
 public:
  BinaryValueImpl(std::shared_ptr<BinaryData> data, bool owned)
      : data_(std::move(data)), owned_(owned) {}
  BinaryValueImpl(const BinaryValueImpl&) = delete;
  BinaryValueImpl& operator=(const BinaryValueImpl&) = delete;

  // Hands the node to a container: moves it out of this object when the
  // object owns it, copies it otherwise.
  std::shared_ptr<BinaryData> TakeForContainer() {
    if (!data_)
      return nullptr;
    // An owned object gives a copy and keeps its own node. An unowned one, such as one made by
    // Create or Copy, gives up its node and becomes invalid.
    if (owned_)
      return std::make_shared<BinaryData>(*data_);
    return std::move(data_);
  }
  const std::shared_ptr<BinaryData>& data() const { return data_; }

  // CefBinaryValue methods:
  bool IsValid() override { return data_ != nullptr; }
  // Reports ownership only while a node is held, so an invalid object answers false.
  bool IsOwned() override { return data_ && owned_; }
  // Identity test: true only when both objects point at one node. An invalid object is the same as
  // nothing, not even itself.
  bool IsSame(CefRefPtr<CefBinaryValue> that) override {
    auto* other = dynamic_cast<BinaryValueImpl*>(that.get());
    return data_ && other && other->data_ == data_;
  }
  // Content test: two separate nodes holding equal bytes compare equal.
  bool IsEqual(CefRefPtr<CefBinaryValue> that) override {
    auto* other = dynamic_cast<BinaryValueImpl*>(that.get());
    return data_ && other && other->data_ &&
           other->data_->bytes == data_->bytes;
  }
  // The copy gets its own node and is unowned, so storing it in a container later moves that node
  // in rather than copying it.
  CefRefPtr<CefBinaryValue> Copy() override {
    if (!data_)
      return nullptr;
    return new BinaryValueImpl(std::make_shared<BinaryData>(*data_), false);
  }
  size_t GetSize() override { return data_ ? data_->bytes.size() : 0; }
  // Copies at most buffer_size bytes starting at data_offset and returns the count. Example: with
  // 10 bytes, offset 4 and a buffer of 100, 6 bytes are copied. An offset of 10 or more, or a null
  // buffer, gives 0.
  size_t GetData(void* buffer,
                 size_t buffer_size,
                 size_t data_offset) override {
    if (!data_ || !buffer || data_offset >= data_->bytes.size())
      return 0;
    size_t count = std::min(buffer_size, data_->bytes.size() - data_offset);
    memcpy(buffer, data_->bytes.data() + data_offset, count);
    return count;
  }

 private:
  std::shared_ptr<BinaryData> data_;
  // Chooses between copy and move in TakeForContainer.
  bool owned_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(BinaryValueImpl);
};

class DictionaryValueImpl;
class ListValueImpl;

// Turns a value object given to a setter into the data to store. False
// when the object is invalid (nothing is taken from it then).
bool TakeBinary(CefRefPtr<CefBinaryValue> value, ValueData* out) {
  // Only this file's binary class is accepted. Any other CefBinaryValue implementation is refused
  // like an invalid one.
  auto* impl = dynamic_cast<BinaryValueImpl*>(value.get());
  if (!impl || !impl->IsValid())
    return false;
  *out = ValueData::Binary(impl->TakeForContainer());
  return true;
}

// These overloads let TakeContainer build a ValueData from whichever node type its Impl holds.
ValueData StoredNode(std::shared_ptr<DictData> node) {
  return ValueData::Dict(std::move(node));
}
ValueData StoredNode(std::shared_ptr<ListData> node) {
  return ValueData::List(std::move(node));
}

// The same for a dictionary or a list object (|Impl| its class), given to a
// setter of |container|: false too, with |refusal| logged, when the object
// is or holds |container| itself.
template <typename Impl, typename Interface>
bool TakeContainer(CefRefPtr<Interface> value,
                   const void* container,
                   const char* refusal,
                   ValueData* out) {
  auto* impl = dynamic_cast<Impl*>(value.get());
  if (!impl || !impl->IsValid())
    return false;
  // The cycle check runs on the object's current node before anything is taken, because taking may
  // move the node out and empty the object. On refusal the argument stays as it was.
  if (Reaches(StoredNode(impl->data()), container)) {
    LOG(ERROR) << refusal;
    return false;
  }
  *out = StoredNode(impl->TakeForContainer());
  return true;
}

// A dictionary object over a DictData node. Getters return objects over the stored child nodes,
// and setters write into a node that other objects may share.
class DictionaryValueImpl : public CefDictionaryValue {
 public:
  DictionaryValueImpl(std::shared_ptr<DictData> data,
                      bool owned,
                      bool read_only)
      : data_(std::move(data)), owned_(owned), read_only_(read_only) {}
  DictionaryValueImpl(const DictionaryValueImpl&) = delete;
  DictionaryValueImpl& operator=(const DictionaryValueImpl&) = delete;

  // Uses the same copy-or-move rule as the binary object: an owned dictionary gives a deep copy,
  // and an unowned one gives up its node and becomes invalid.
  std::shared_ptr<DictData> TakeForContainer() {
    if (!data_)
      return nullptr;
    if (owned_)
      return CopyDictData(*data_, false);
    return std::move(data_);
  }
  const std::shared_ptr<DictData>& data() const { return data_; }

  // CefDictionaryValue methods:
  bool IsValid() override { return data_ != nullptr; }
  bool IsOwned() override { return data_ && owned_; }
  bool IsReadOnly() override { return read_only_; }
  bool IsSame(CefRefPtr<CefDictionaryValue> that) override {
    auto* other = dynamic_cast<DictionaryValueImpl*>(that.get());
    return data_ && other && other->data_ == data_;
  }
  // Compares whole trees through ValueDataEqual, so separate nodes with equal contents are equal.
  bool IsEqual(CefRefPtr<CefDictionaryValue> that) override {
    auto* other = dynamic_cast<DictionaryValueImpl*>(that.get());
    return data_ && other && other->data_ &&
           ValueDataEqual(ValueData::Dict(data_),
                          ValueData::Dict(other->data_));
  }
  // The copy is unowned and writable, even when this dictionary is read-only.
  CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) override {
    if (!data_)
      return nullptr;
    return new DictionaryValueImpl(CopyDictData(*data_, exclude_empty_children),
                                   false, false);
  }
  size_t GetSize() override { return data_ ? data_->entries.size() : 0; }
  bool Clear() override {
    if (!Writable())
      return false;
    data_->entries.clear();
    return true;
  }
  bool HasKey(const CefString& key) override { return Find(key) != nullptr; }
  // Appends to keys without clearing it first. Keys come out in UTF-8 byte order, as the std::map
  // holds them. Returns false only for an invalid dictionary.
  bool GetKeys(KeyList& keys) override {
    if (!data_)
      return false;
    for (const auto& entry : data_->entries)
      keys.push_back(CefString(entry.first));
    return true;
  }
  // False when writing is refused or when no entry had the key.
  bool Remove(const CefString& key) override {
    if (!Writable())
      return false;
    return data_->entries.erase(key.ToString()) > 0;
  }
  // A missing key reads as VTYPE_INVALID, which sets it apart from a stored null (VTYPE_NULL).
  CefValueType GetType(const CefString& key) override {
    const ValueData* v = Find(key);
    return v ? v->type : VTYPE_INVALID;
  }
  // The CefValue holds a copy of the stored ValueData. A scalar read this way is detached from the
  // dictionary, while a binary or container value still shares its node.
  CefRefPtr<CefValue> GetValue(const CefString& key) override {
    const ValueData* v = Find(key);
    return v ? WrapValue(*v, read_only_) : nullptr;
  }
  bool GetBool(const CefString& key) override { return BoolOf(Find(key)); }
  int GetInt(const CefString& key) override { return IntOf(Find(key)); }
  double GetDouble(const CefString& key) override {
    return DoubleOf(Find(key));
  }
  CefString GetString(const CefString& key) override {
    return StringOf(Find(key));
  }
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) override {
    return BinaryOf(Find(key), true);
  }
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) override {
    return DictionaryOf(Find(key), true, read_only_);
  }
  CefRefPtr<CefListValue> GetList(const CefString& key) override {
    return ListOf(Find(key), true, read_only_);
  }

  bool SetValue(const CefString& key, CefRefPtr<CefValue> value) override;
  bool SetNull(const CefString& key) override { return Put(key, ValueData()); }
  bool SetBool(const CefString& key, bool value) override {
    return Put(key, ValueData::Bool(value));
  }
  bool SetInt(const CefString& key, int value) override {
    return Put(key, ValueData::Int(value));
  }
  bool SetDouble(const CefString& key, double value) override {
    return Put(key, ValueData::Double(value));
  }
  bool SetString(const CefString& key, const CefString& value) override {
    return Put(key, ValueData::String(value.ToString16()));
  }
  // Writability is checked before TakeBinary, so a refused write does not move the node out of the
  // argument and invalidate it.
  bool SetBinary(const CefString& key,
                 CefRefPtr<CefBinaryValue> value) override {
    ValueData data;
    if (!Writable() || !TakeBinary(value, &data))
      return false;
    return Put(key, std::move(data));
  }
  bool SetDictionary(const CefString& key,
                     CefRefPtr<CefDictionaryValue> value) override;
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value) override;

 private:
  // An invalid dictionary counts as not writable, so every setter and Clear returns false for it.
  bool Writable() const { return data_ && !read_only_; }
  // Each lookup converts the key to UTF-8 to match the map's keys.
  const ValueData* Find(const CefString& key) const {
    if (!data_)
      return nullptr;
    auto it = data_->entries.find(key.ToString());
    return it == data_->entries.end() ? nullptr : &it->second;
  }
  // Common write path: it refuses an invalid or read-only dictionary and any value whose tree
  // contains this dictionary's node. Otherwise it inserts the entry or replaces an existing one.
  bool Put(const CefString& key, ValueData value) {
    if (!Writable())
      return false;
    // Example: a list that holds this dictionary, stored back under any key, would make the node
    // reach itself.
    if (Reaches(value, data_.get())) {
      LOG(ERROR) << kRefusal;
      return false;
    }
    data_->entries[key.ToString()] = std::move(value);
    return true;
  }

  static constexpr char kRefusal[] = "A dictionary cannot hold itself";

  std::shared_ptr<DictData> data_;
  // Set by the constructor and read by TakeForContainer to choose between copy and move.
  bool owned_;
  bool read_only_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(DictionaryValueImpl);
};

// A list object over a ListData node, with the same ownership, validity and read-only rules as the
// dictionary object.
class ListValueImpl : public CefListValue {
 public:
  ListValueImpl(std::shared_ptr<ListData> data, bool owned, bool read_only)
      : data_(std::move(data)), owned_(owned), read_only_(read_only) {}
  ListValueImpl(const ListValueImpl&) = delete;
  ListValueImpl& operator=(const ListValueImpl&) = delete;

  // An owned list gives a deep copy through CopyListData. An unowned one gives up its node and
  // becomes invalid.
  std::shared_ptr<ListData> TakeForContainer() {
    if (!data_)
      return nullptr;
    if (owned_)
      return CopyListData(*data_);
    return std::move(data_);
  }
  const std::shared_ptr<ListData>& data() const { return data_; }

  // CefListValue methods:
  bool IsValid() override { return data_ != nullptr; }
  bool IsOwned() override { return data_ && owned_; }
  bool IsReadOnly() override { return read_only_; }
  bool IsSame(CefRefPtr<CefListValue> that) override {
    auto* other = dynamic_cast<ListValueImpl*>(that.get());
    return data_ && other && other->data_ == data_;
  }
  bool IsEqual(CefRefPtr<CefListValue> that) override {
    auto* other = dynamic_cast<ListValueImpl*>(that.get());
    return data_ && other && other->data_ &&
           ValueDataEqual(ValueData::List(data_),
                          ValueData::List(other->data_));
  }
  CefRefPtr<CefListValue> Copy() override {
    if (!data_)
      return nullptr;
    // The copy is unowned and writable, whatever this list's flags are.
    return new ListValueImpl(CopyListData(*data_), false, false);
  }
  // Growing fills the new slots with null values, and shrinking drops the tail.
  bool SetSize(size_t size) override {
    if (!Writable())
      return false;
    data_->items.resize(size);
    return true;
  }
  size_t GetSize() override { return data_ ? data_->items.size() : 0; }
  bool Clear() override {
    if (!Writable())
      return false;
    data_->items.clear();
    return true;
  }
  // Later items shift down by one. An index past the end returns false.
  bool Remove(size_t index) override {
    if (!Writable() || index >= data_->items.size())
      return false;
    data_->items.erase(data_->items.begin() + index);
    return true;
  }
  CefValueType GetType(size_t index) override {
    const ValueData* v = At(index);
    return v ? v->type : VTYPE_INVALID;
  }
  CefRefPtr<CefValue> GetValue(size_t index) override {
    const ValueData* v = At(index);
    return v ? WrapValue(*v, read_only_) : nullptr;
  }
  bool GetBool(size_t index) override { return BoolOf(At(index)); }
  int GetInt(size_t index) override { return IntOf(At(index)); }
  double GetDouble(size_t index) override { return DoubleOf(At(index)); }
  CefString GetString(size_t index) override { return StringOf(At(index)); }
  CefRefPtr<CefBinaryValue> GetBinary(size_t index) override {
    return BinaryOf(At(index), true);
  }
  CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) override {
    return DictionaryOf(At(index), true, read_only_);
  }
  CefRefPtr<CefListValue> GetList(size_t index) override {
    return ListOf(At(index), true, read_only_);
  }

  bool SetValue(size_t index, CefRefPtr<CefValue> value) override;
  bool SetNull(size_t index) override { return Put(index, ValueData()); }
  bool SetBool(size_t index, bool value) override {
    return Put(index, ValueData::Bool(value));
  }
  bool SetInt(size_t index, int value) override {
    return Put(index, ValueData::Int(value));
  }
  bool SetDouble(size_t index, double value) override {
    return Put(index, ValueData::Double(value));
  }
  bool SetString(size_t index, const CefString& value) override {
    return Put(index, ValueData::String(value.ToString16()));
  }
  bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) override {
    ValueData data;
    if (!Writable() || !TakeBinary(value, &data))
      return false;
    return Put(index, std::move(data));
  }
  // The cycle check is given this list's node, so a dictionary holding this list at any depth is
  // refused.
  bool SetDictionary(size_t index,
                     CefRefPtr<CefDictionaryValue> value) override {
    ValueData data;
    if (!Writable() || !TakeContainer<DictionaryValueImpl>(value, data_.get(),
                                                           kRefusal, &data)) {
      return false;
    }
    return Put(index, std::move(data));
  }
  bool SetList(size_t index, CefRefPtr<CefListValue> value) override {
    ValueData data;
    if (!Writable() ||
        !TakeContainer<ListValueImpl>(value, data_.get(), kRefusal, &data)) {
      return false;
    }
    return Put(index, std::move(data));
  }

 private:
  bool Writable() const { return data_ && !read_only_; }
  // An index past the end reads as missing, so the typed getters give false, 0, empty or null for
  // it.
  const ValueData* At(size_t index) const {
    if (!data_ || index >= data_->items.size())
      return nullptr;
    return &data_->items[index];
  }
  // Writing past the end grows the list first. Example: a list of 2 items set at index 5 becomes 6
  // long, with items 2 to 4 null.
  bool Put(size_t index, ValueData value) {
    if (!Writable())
      return false;
    if (Reaches(value, data_.get())) {
      LOG(ERROR) << kRefusal;
      return false;
    }
    if (index >= data_->items.size())
      data_->items.resize(index + 1);
    data_->items[index] = std::move(value);
    return true;
  }

  static constexpr char kRefusal[] = "A list cannot hold itself";

  std::shared_ptr<ListData> data_;
  bool owned_;
  bool read_only_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(ListValueImpl);
};

// Defined out of class because it names ListValueImpl, which is declared after the dictionary
// class.
bool DictionaryValueImpl::SetDictionary(const CefString& key,
                                        CefRefPtr<CefDictionaryValue> value) {
  ValueData data;
  if (!Writable() || !TakeContainer<DictionaryValueImpl>(value, data_.get(),
                                                         kRefusal, &data)) {
    return false;
  }
  return Put(key, std::move(data));
}

bool DictionaryValueImpl::SetList(const CefString& key,
                                  CefRefPtr<CefListValue> value) {
  ValueData data;
  if (!Writable() ||
      !TakeContainer<ListValueImpl>(value, data_.get(), kRefusal, &data)) {
    return false;
  }
  return Put(key, std::move(data));
}

// A single value that holds its ValueData by copy. For binary and container types the copy shares
// the node, so changes made through the value or through any other holder of that node show in
// both.
class ValueImpl : public CefValue {
 public:
  ValueImpl(const ValueData& value, bool owned, bool read_only)
      : value_(value), owned_(owned), read_only_(read_only) {}
  ValueImpl(const ValueImpl&) = delete;
  ValueImpl& operator=(const ValueImpl&) = delete;

  const ValueData& data() const { return value_; }

  // CefValue methods:
  bool IsValid() override { return true; }
  bool IsOwned() override { return owned_; }
  bool IsReadOnly() override { return read_only_; }
  // Scalars are the same only as the very same object. Binary and container values are the same
  // when they share a node.
  bool IsSame(CefRefPtr<CefValue> that) override {
    auto* other = dynamic_cast<ValueImpl*>(that.get());
    if (!other)
      return false;
    if (other == this)
      return true;
    if (other->value_.type != value_.type)
      return false;
    switch (value_.type) {
      case VTYPE_BINARY:
        return other->value_.binary == value_.binary;
      case VTYPE_DICTIONARY:
        return other->value_.dict == value_.dict;
      case VTYPE_LIST:
        return other->value_.list == value_.list;
      default:
        return false;
    }
  }
  // Two null values compare equal, as do any two scalars of one type and value.
  bool IsEqual(CefRefPtr<CefValue> that) override {
    auto* other = dynamic_cast<ValueImpl*>(that.get());
    return other && ValueDataEqual(value_, other->value_);
  }
  // Deep copy of the whole tree; the result is unowned and writable.
  CefRefPtr<CefValue> Copy() override {
    return new ValueImpl(CopyValueData(value_, false), false, false);
  }
  CefValueType GetType() override { return value_.type; }
  bool GetBool() override { return BoolOf(&value_); }
  int GetInt() override { return IntOf(&value_); }
  double GetDouble() override { return DoubleOf(&value_); }
  CefString GetString() override { return StringOf(&value_); }
  CefRefPtr<CefBinaryValue> GetBinary() override {
    return BinaryOf(&value_, owned_);
  }
  CefRefPtr<CefDictionaryValue> GetDictionary() override {
    return DictionaryOf(&value_, owned_, read_only_);
  }
  CefRefPtr<CefListValue> GetList() override {
    return ListOf(&value_, owned_, read_only_);
  }

  bool SetNull() override { return Set(ValueData()); }
  bool SetBool(bool value) override { return Set(ValueData::Bool(value)); }
  bool SetInt(int value) override { return Set(ValueData::Int(value)); }
  bool SetDouble(double value) override {
    return Set(ValueData::Double(value));
  }
  bool SetString(const CefString& value) override {
    return Set(ValueData::String(value.ToString16()));
  }
  // Stores the binary object's node itself rather than taking or copying it. The argument stays
  // valid and shares the node with this value.
  bool SetBinary(CefRefPtr<CefBinaryValue> value) override {
    auto* impl = dynamic_cast<BinaryValueImpl*>(value.get());
    if (!impl || !impl->IsValid())
      return false;
    return Set(ValueData::Binary(impl->data()));
  }
  // Shares the dictionary's node the same way, so the value and the dictionary object point at one
  // node afterwards.
  bool SetDictionary(CefRefPtr<CefDictionaryValue> value) override {
    auto* impl = dynamic_cast<DictionaryValueImpl*>(value.get());
    if (!impl || !impl->IsValid())
      return false;
    return Set(ValueData::Dict(impl->data()));
  }
  bool SetList(CefRefPtr<CefListValue> value) override {
    auto* impl = dynamic_cast<ListValueImpl*>(value.get());
    if (!impl || !impl->IsValid())
      return false;
    return Set(ValueData::List(impl->data()));
  }

 private:
  // A read-only value refuses every setter. The value is valid in every state, so no validity
  // check is needed.
  bool Set(ValueData value) {
    if (read_only_)
      return false;
    value_ = std::move(value);
    return true;
  }

  ValueData value_;
  bool owned_;
  bool read_only_;

  IMPLEMENT_CEF_OBJECT_REFCOUNTING(ValueImpl);
};

// The ValueData is copied into the entry, so any container node the value holds becomes shared
// with this dictionary. Put refuses a node that leads back here.
bool DictionaryValueImpl::SetValue(const CefString& key,
                                   CefRefPtr<CefValue> value) {
  auto* impl = dynamic_cast<ValueImpl*>(value.get());
  if (!impl)
    return false;
  return Put(key, impl->data());
}

// Same as the dictionary's SetValue, but at a list index, growing the list as Put does.
bool ListValueImpl::SetValue(size_t index, CefRefPtr<CefValue> value) {
  auto* impl = dynamic_cast<ValueImpl*>(value.get());
  if (!impl)
    return false;
  return Put(index, impl->data());
}

}  // namespace

// Binary and container values are marked owned, because their node is shared with the data they
// were read from; other types are not.
CefRefPtr<CefValue> WrapValue(const ValueData& value, bool read_only) {
  bool complex = value.type == VTYPE_BINARY || value.type == VTYPE_DICTIONARY ||
                 value.type == VTYPE_LIST;
  return new ValueImpl(value, complex, read_only);
}

CefRefPtr<CefDictionaryValue> WrapDict(std::shared_ptr<DictData> data,
                                       bool owned,
                                       bool read_only) {
  return new DictionaryValueImpl(std::move(data), owned, read_only);
}

CefRefPtr<CefListValue> WrapList(std::shared_ptr<ListData> data,
                                 bool owned,
                                 bool read_only) {
  return new ListValueImpl(std::move(data), owned, read_only);
}

CefRefPtr<CefBinaryValue> WrapBinary(std::shared_ptr<BinaryData> data,
                                     bool owned) {
  return new BinaryValueImpl(std::move(data), owned);
}

// Returns the shared node without detaching it. It is null for another implementation or for an
// invalid list.
std::shared_ptr<ListData> ListDataOf(CefRefPtr<CefListValue> list) {
  auto* impl = dynamic_cast<ListValueImpl*>(list.get());
  return impl ? impl->data() : nullptr;
}

std::shared_ptr<DictData> DictDataOf(CefRefPtr<CefDictionaryValue> dict) {
  auto* impl = dynamic_cast<DictionaryValueImpl*>(dict.get());
  return impl ? impl->data() : nullptr;
}

// After this call an unowned list is invalid, while an owned one keeps its node and the caller
// receives a copy.
std::shared_ptr<ListData> DetachListData(CefRefPtr<CefListValue> list) {
  auto* impl = dynamic_cast<ListValueImpl*>(list.get());
  return impl ? impl->TakeForContainer() : nullptr;
}

}  // namespace cef_internal

// static
CefRefPtr<CefValue> CefValue::Create() {
  // A new value starts as null, writable and unowned.
  return cef_internal::WrapValue(cef_internal::ValueData(), false);
}

// static
CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data,
                                                 size_t data_size) {
  // Null data or a zero size gives a null object rather than an empty binary value.
  if (!data || data_size == 0)
    return nullptr;
  auto node = std::make_shared<cef_internal::BinaryData>();
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The bytes are copied into the node, so the caller's buffer may be freed once Create returns.
  node->bytes.assign(bytes, bytes + data_size);
  return cef_internal::WrapBinary(std::move(node), false);
}

// static
CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
  // Each new dictionary or list gets a fresh empty node and is unowned, so storing it in a
  // container moves that node in.
  return cef_internal::WrapDict(std::make_shared<cef_internal::DictData>(),
                                false, false);
}

// static
CefRefPtr<CefListValue> CefListValue::Create() {
  return cef_internal::WrapList(std::make_shared<cef_internal::ListData>(),
                                false, false);
}
