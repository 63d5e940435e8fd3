#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace anyrpc {

enum ValueType {
  InvalidType,
  NullType,
  FalseType,
  TrueType,
  MapType,
  ArrayType,
  StringType,
  NumberType,
};

struct Member;

// A JSON-like value: invalid (nothing), null, boolean, number, text, array or
// map. Maps keep their members in insertion order, which is the order in
// which they are written. Reading a value as a type it does not hold throws
// AnyRpcException; a default-constructed value is invalid and turns into a map
// or an array on its first member or element access.
class Value {
 public:
  Value();
  explicit Value(ValueType type);
  explicit Value(bool b);
  explicit Value(int i);
  explicit Value(unsigned u);
  explicit Value(int64_t i64);
  explicit Value(uint64_t u64);
  explicit Value(double d);
  explicit Value(const char* s);
  Value(const char* s, std::size_t length);
  explicit Value(const std::string& s);
  Value(const Value& other);
  Value(Value&& other) noexcept;
  ~Value();

  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  Value& operator=(bool b) { return SetBool(b); }
  Value& operator=(int i) { return SetInt(i); }
  Value& operator=(unsigned u) { return SetUint(u); }
  Value& operator=(int64_t i64) { return SetInt64(i64); }
  Value& operator=(uint64_t u64) { return SetUint64(u64); }
  Value& operator=(double d) { return SetDouble(d); }
  Value& operator=(const char* s) { return SetString(s); }
  Value& operator=(const std::string& s) { return SetString(s); }

  // Type tests.
  ValueType GetType() const { return type_; }
  bool IsValid() const { return type_ != InvalidType; }
  bool IsInvalid() const { return type_ == InvalidType; }
  bool IsNull() const { return type_ == NullType; }
  bool IsFalse() const { return type_ == FalseType; }
  bool IsTrue() const { return type_ == TrueType; }
  bool IsBool() const { return type_ == FalseType || type_ == TrueType; }
  bool IsMap() const { return type_ == MapType; }
  bool IsArray() const { return type_ == ArrayType; }
  bool IsString() const { return type_ == StringType; }
  bool IsNumber() const { return type_ == NumberType; }
  bool IsInt() const { return (number_flags_ & kIntFlag) != 0; }
  bool IsUint() const { return (number_flags_ & kUintFlag) != 0; }
  bool IsInt64() const { return (number_flags_ & kInt64Flag) != 0; }
  bool IsUint64() const { return (number_flags_ & kUint64Flag) != 0; }
  bool IsDouble() const { return (number_flags_ & kDoubleFlag) != 0; }

  // Setters; each replaces whatever the value held.
  Value& SetInvalid();
  Value& SetNull();
  Value& SetBool(bool b);
  Value& SetInt(int i) { return SetInt64(i); }
  Value& SetUint(unsigned u) { return SetUint64(u); }
  Value& SetInt64(int64_t i64);
  Value& SetUint64(uint64_t u64);
  Value& SetDouble(double d);
  Value& SetString(const char* s);
  Value& SetString(const char* s, std::size_t length);
  Value& SetString(const std::string& s);
  Value& SetMap();
  Value& SetArray();

  // Getters; each throws AnyRpcException when the value is of another type
  // (or, for numbers, does not fit the type asked for).
  bool GetBool() const;
  int GetInt() const;
  unsigned GetUint() const;
  int64_t GetInt64() const;
  uint64_t GetUint64() const;
  double GetDouble() const;
  // The text, terminated by a zero byte; it may hold zero bytes of its own,
  // GetStringLength() tells its full length.
  const char* GetString() const;
  std::size_t GetStringLength() const;

  // Map access. operator[] adds a member (invalid until assigned) when the key
  // is not there yet.
  Value& operator[](const char* key);
  Value& operator[](const std::string& key) { return (*this)[key.c_str()]; }
  // Appends a member without looking for one of the same name.
  Value& AddMember(const std::string& key, Value&& value);
  bool HasMember(const char* key) const;
  bool HasMember(const std::string& key) const {
    return HasMember(key.c_str());
  }
  // The member's value, or null when the map has no such member.
  Value* FindMember(const char* key);
  const Value* FindMember(const char* key) const;
  std::size_t MemberCount() const;
  Member* MemberBegin();
  Member* MemberEnd();
  const Member* MemberBegin() const;
  const Member* MemberEnd() const;

  // Array access. operator[] grows the array to hold the index.
  Value& operator[](std::size_t index);
  Value& operator[](int index) {
    return (*this)[static_cast<std::size_t>(index)];
  }
  const Value& operator[](std::size_t index) const;
  std::size_t Size() const;
  Value& PushBack(const Value& value);
  Value& PushBack(Value&& value);

 private:
  enum NumberFlags : unsigned {
    kIntFlag = 1,
    kUintFlag = 2,
    kInt64Flag = 4,
    kUint64Flag = 8,
    kDoubleFlag = 16,
  };

  void Reset(ValueType type);
  void RequireType(ValueType type, const char* what) const;
  void RequireNumberFlag(unsigned flag, const char* what) const;
  // An invalid or null value becomes an empty |type| (map or array) first.
  void RequireContainer(ValueType type, const char* what);

  ValueType type_ = InvalidType;
  unsigned number_flags_ = 0;
  int64_t i64_ = 0;
  uint64_t u64_ = 0;
  double d_ = 0;
  std::string string_;
  std::unique_ptr<std::vector<Member>> members_;
  std::unique_ptr<std::vector<Value>> elements_;
};

struct Member {
  std::string name;
  Value value;
};

}  // namespace anyrpc
