/*
 * Implements Value, a variant that keeps its kind in type_ and separate slots for integers, a
 * double, text, members and elements. Every setter goes through Reset, which clears all slots and
 * creates the container for maps and arrays. The numeric setters fill every representation the
 * number fits and set number_flags_ to match, and the getters check those flags. Getters throw
 * AnyRpcException with a "Not ..." message on a kind or range mismatch, while mutating container
 * accessors first turn an invalid or null value into an empty map or array. Copy and move
 * assignment are written so that a value can be assigned one of its own children.
 */
#include "anyrpc/value.h"

#include <climits>
#include <cstring>
#include <utility>

#include "anyrpc/error.h"

namespace anyrpc {

namespace {

const char* TypeName(ValueType type) {
  switch (type) {
    case InvalidType:
      return "invalid";
    case NullType:
      return "null";
    case FalseType:
    case TrueType:
      return "bool";
    case MapType:
      return "map";
    case ArrayType:
      return "array";
    case StringType:
      return "string";
    case NumberType:
      return "number";
  }
  return "unknown";
}

// Example: calling GetInt on a string throws "Not int, type=string".
[[noreturn]] void ThrowNot(const char* what, ValueType type) {
  throw AnyRpcException(AnyRpcErrorValueAccess, std::string("Not ") + what +
                                                    ", type=" + TypeName(type));
}

}  // namespace

Value::Value() = default;

Value::Value(ValueType type) {
  Reset(type);
}

Value::Value(bool b) {
  SetBool(b);
}

Value::Value(int i) {
  SetInt64(i);
}

Value::Value(unsigned u) {
  SetUint64(u);
}

Value::Value(int64_t i64) {
  SetInt64(i64);
}

Value::Value(uint64_t u64) {
  SetUint64(u64);
}

Value::Value(double d) {
  SetDouble(d);
}

Value::Value(const char* s) {
  SetString(s);
}

Value::Value(const char* s, std::size_t length) {
  SetString(s, length);
}

Value::Value(const std::string& s) {
  SetString(s);
}

// The members start from their defaults and are then replaced by copy assignment, so copying has a
// single implementation.
Value::Value(const Value& other) {
  *this = other;
}

Value::Value(Value&& other) noexcept
    : type_(other.type_),
      number_flags_(other.number_flags_),
      i64_(other.i64_),
      u64_(other.u64_),
      d_(other.d_),
      string_(std::move(other.string_)),
      members_(std::move(other.members_)),
      elements_(std::move(other.elements_)) {
  // The source is left invalid, with its text and container pointers moved out, so later number
  // getters on it throw instead of returning stale fields.
  other.type_ = InvalidType;
  other.number_flags_ = 0;
}

Value::~Value() = default;

Value& Value::operator=(const Value& other) {
  if (this == &other)
    return *this;
  // Copy the children first: |other| may live inside this value.
  std::unique_ptr<std::vector<Member>> members;
  std::unique_ptr<std::vector<Value>> elements;
  if (other.members_)
    members = std::make_unique<std::vector<Member>>(*other.members_);
  if (other.elements_)
    elements = std::make_unique<std::vector<Value>>(*other.elements_);
  std::string text = other.string_;
  type_ = other.type_;
  number_flags_ = other.number_flags_;
  i64_ = other.i64_;
  u64_ = other.u64_;
  d_ = other.d_;
  string_ = std::move(text);
  members_ = std::move(members);
  elements_ = std::move(elements);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other)
    return *this;
  // |other| may live inside this value (one of its members or elements):
  // take it out whole first, so that letting go of what this value held
  // never frees it while it is still read or written.
  Value taken(std::move(other));
  // From here on |taken| owns the child's contents, and the child itself may be destroyed when
  // members_ or elements_ is replaced below, so |other| is not read again.
  type_ = taken.type_;
  number_flags_ = taken.number_flags_;
  i64_ = taken.i64_;
  u64_ = taken.u64_;
  d_ = taken.d_;
  string_ = std::move(taken.string_);
  members_ = std::move(taken.members_);
  elements_ = std::move(taken.elements_);
  return *this;
}

void Value::Reset(ValueType type) {
  type_ = type;
  number_flags_ = 0;
  i64_ = 0;
  u64_ = 0;
  d_ = 0;
  string_.clear();
  members_.reset();
  elements_.reset();
  // Maps and arrays get an empty container here, so code that has checked the type can dereference
  // members_ or elements_ directly. A bare NumberType becomes the integer 0 with all its flags.
  if (type == MapType)
    members_ = std::make_unique<std::vector<Member>>();
  else if (type == ArrayType)
    elements_ = std::make_unique<std::vector<Value>>();
  else if (type == NumberType)
    SetInt64(0);
}

void Value::RequireType(ValueType type, const char* what) const {
  if (type_ != type)
    ThrowNot(what, type_);
}

void Value::RequireNumberFlag(unsigned flag, const char* what) const {
  if ((number_flags_ & flag) == 0)
    ThrowNot(what, type_);
}

void Value::RequireContainer(ValueType type, const char* what) {
  // This lets a fresh or null value be filled by indexing: Value v; v["id"] = 1; turns v into a
  // map. A value of any other kind, such as a string, throws rather than being replaced.
  if (type_ == InvalidType || type_ == NullType)
    Reset(type);
  RequireType(type, what);
}

Value& Value::SetInvalid() {
  Reset(InvalidType);
  return *this;
}

Value& Value::SetNull() {
  Reset(NullType);
  return *this;
}

Value& Value::SetBool(bool b) {
  Reset(b ? TrueType : FalseType);
  return *this;
}

// Example flags: 5 sets int, int64, uint64 and uint; -1 sets int and int64 only; 2^40 sets int64
// and uint64. The double slot is always filled, so GetDouble works on every integer, though it is
// rounded for magnitudes past 2^53.
Value& Value::SetInt64(int64_t i64) {
  Reset(InvalidType);
  type_ = NumberType;
  i64_ = i64;
  d_ = static_cast<double>(i64);
  number_flags_ = kInt64Flag;
  if (i64 >= INT_MIN && i64 <= INT_MAX)
    number_flags_ |= kIntFlag;
  if (i64 >= 0) {
    u64_ = static_cast<uint64_t>(i64);
    number_flags_ |= kUint64Flag;
    if (u64_ <= UINT_MAX)
      number_flags_ |= kUintFlag;
  }
  return *this;
}

Value& Value::SetUint64(uint64_t u64) {
  // Values that fit int64 go through SetInt64 so they also get the signed flags. Only 2^63 and
  // above are stored with the uint64 flag alone.
  if (u64 <= static_cast<uint64_t>(INT64_MAX))
    return SetInt64(static_cast<int64_t>(u64));
  Reset(InvalidType);
  type_ = NumberType;
  u64_ = u64;
  d_ = static_cast<double>(u64);
  number_flags_ = kUint64Flag;
  return *this;
}

Value& Value::SetDouble(double d) {
  Reset(InvalidType);
  type_ = NumberType;
  d_ = d;
  // No integer flag is set, even for 2.0, so GetInt on a double throws.
  number_flags_ = kDoubleFlag;
  return *this;
}

Value& Value::SetString(const char* s) {
  return SetString(s, s ? std::strlen(s) : 0);
}

Value& Value::SetString(const char* s, std::size_t length) {
  // Copy first: |s| may point into this value's own text.
  std::string text(s ? s : "", s ? length : 0);
  Reset(StringType);
  string_ = std::move(text);
  return *this;
}

Value& Value::SetString(const std::string& s) {
  return SetString(s.data(), s.size());
}

Value& Value::SetMap() {
  Reset(MapType);
  return *this;
}

Value& Value::SetArray() {
  Reset(ArrayType);
  return *this;
}

bool Value::GetBool() const {
  if (!IsBool())
    ThrowNot("bool", type_);
  return type_ == TrueType;
}

int Value::GetInt() const {
  RequireNumberFlag(kIntFlag, "int");
  // The int flag guarantees i64_ is within int range, so the cast keeps the value.
  return static_cast<int>(i64_);
}

unsigned Value::GetUint() const {
  RequireNumberFlag(kUintFlag, "uint");
  return static_cast<unsigned>(u64_);
}

int64_t Value::GetInt64() const {
  RequireNumberFlag(kInt64Flag, "int64");
  return i64_;
}

uint64_t Value::GetUint64() const {
  RequireNumberFlag(kUint64Flag, "uint64");
  return u64_;
}

double Value::GetDouble() const {
  RequireType(NumberType, "number");
  return d_;
}

const char* Value::GetString() const {
  RequireType(StringType, "string");
  // The pointer refers to this value's own text and is valid only until the value is changed or
  // destroyed.
  return string_.c_str();
}

std::size_t Value::GetStringLength() const {
  RequireType(StringType, "string");
  return string_.size();
}

Value& Value::operator[](const char* key) {
  RequireContainer(MapType, "map");
  if (Value* found = FindMember(key))
    return *found;
  // A missing key is appended at the end holding an invalid Value. The vector may reallocate here,
  // so references from earlier calls into this map may no longer be valid.
  members_->push_back(Member{key ? key : "", Value()});
  return members_->back().value;
}

Value& Value::AddMember(const std::string& key, Value&& value) {
  RequireContainer(MapType, "map");
  // No search is made for an existing member with the same name, so repeated calls add duplicates,
  // and FindMember then returns the first.
  members_->push_back(Member{key, std::move(value)});
  return members_->back().value;
}

bool Value::HasMember(const char* key) const {
  return FindMember(key) != nullptr;
}

Value* Value::FindMember(const char* key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->FindMember(key));
}

const Value* Value::FindMember(const char* key) const {
  if (type_ != MapType || !key)
    return nullptr;
  // A linear scan in insertion order, so the first member with an equal name wins.
  for (const Member& member : *members_) {
    if (member.name == key)
      return &member.value;
  }
  return nullptr;
}

std::size_t Value::MemberCount() const {
  RequireType(MapType, "map");
  return members_->size();
}

Member* Value::MemberBegin() {
  RequireType(MapType, "map");
  return members_->data();
}

Member* Value::MemberEnd() {
  RequireType(MapType, "map");
  return members_->data() + members_->size();
}

const Member* Value::MemberBegin() const {
  RequireType(MapType, "map");
  return members_->data();
}

const Member* Value::MemberEnd() const {
  RequireType(MapType, "map");
  return members_->data() + members_->size();
}

Value& Value::operator[](std::size_t index) {
  RequireContainer(ArrayType, "array");
  // Writing past the end grows the array with invalid values: an empty array indexed at 3 ends up
  // with four elements.
  if (index >= elements_->size())
    elements_->resize(index + 1);
  return (*elements_)[index];
}

const Value& Value::operator[](std::size_t index) const {
  RequireType(ArrayType, "array");
  if (index >= elements_->size()) {
    throw AnyRpcException(AnyRpcErrorValueAccess, "Array index out of range");
  }
  return (*elements_)[index];
}

std::size_t Value::Size() const {
  RequireType(ArrayType, "array");
  return elements_->size();
}

Value& Value::PushBack(const Value& value) {
  RequireContainer(ArrayType, "array");
  Value copy(value);  // |value| may be an element of this array
  // The copy has to be made first because push_back may reallocate and move |value| before it is
  // read.
  elements_->push_back(std::move(copy));
  return elements_->back();
}

Value& Value::PushBack(Value&& value) {
  RequireContainer(ArrayType, "array");
  // The move constructor leaves the source value invalid.
  elements_->push_back(std::move(value));
  return elements_->back();
}

}  // namespace anyrpc
