/*
 * Turns WireFrame values into byte strings and back, little-endian throughout. EncodeWireFrame
 * drives a Writer that appends a kind byte and then that kind's fields. DecodeWireFrame drives a
 * Reader through the same fields in the same order, so the two switches must change together.
 * Argument values are a type byte followed by a body, and dictionaries and lists recurse. The
 * Reader keeps only its first error and turns every later read into a no-op returning zero or
 * empty, so a whole frame is read and then checked once.
 */
#include "src/common/renderer_wire.h"

#include <cstring>

namespace cef_internal {
namespace {

// Nesting deeper than this is refused: a hostile frame cannot exhaust the
// stack.
constexpr int kMaxDepth = 64;

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  // Low byte first: 0x12345678 is written as 78 56 34 12.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Shifts the unsigned two's-complement bits, so -1 becomes eight FF bytes.
  void I64(int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
      U8(static_cast<uint8_t>(u >> (8 * i)));
  }
  // Sends the double's bit pattern, which F64 on the reading side copies back bit for bit.
  void F64(double v) {
    uint64_t u;
    memcpy(&u, &v, sizeof(u));
    I64(static_cast<int64_t>(u));
  }
  void Bytes(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    out_ += s;
  }
  // Writes a count of UTF-16 units, then each unit low byte first. A string holding the single
  // unit 0x20AC gives 01 00 00 00 AC 20.
  void Str16(const std::u16string& s) {
    U32(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) {
      U8(static_cast<uint8_t>(c & 0xFF));
      U8(static_cast<uint8_t>(c >> 8));
    }
  }
  // Every value starts with its type byte, and a null value is nothing more than that byte.
  void Value(const ValueData& v) {
    U8(static_cast<uint8_t>(v.type));
    switch (v.type) {
      case VTYPE_BOOL:
        U8(v.bool_value ? 1 : 0);
        break;
      case VTYPE_INT:
        U32(static_cast<uint32_t>(v.int_value));
        break;
      case VTYPE_DOUBLE:
        F64(v.double_value);
        break;
      case VTYPE_STRING:
        Str16(v.string_value);
        break;
      case VTYPE_BINARY:
        Bytes(std::string(v.binary->bytes.begin(), v.binary->bytes.end()));
        break;
      // Writes the entry count, then each key as length-prefixed bytes followed by its value, in
      // the container's iteration order.
      case VTYPE_DICTIONARY:
        U32(static_cast<uint32_t>(v.dict->entries.size()));
        for (const auto& entry : v.dict->entries) {
          Bytes(entry.first);
          Value(entry.second);
        }
        break;
      case VTYPE_LIST:
        List(*v.list);
        break;
      default:
        break;
    }
  }
  void List(const ListData& list) {
    U32(static_cast<uint32_t>(list.items.size()));
    for (const auto& item : list.items)
      Value(item);
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}

  bool ok() const { return error_.empty(); }
  bool AtEnd() const { return pos_ == in_.size(); }
  const std::string& error() const { return error_; }
  // Only the first reason is kept, so the error names where parsing first went wrong rather than a
  // later consequence.
  void Fail(const std::string& why) {
    if (error_.empty())
      error_ = why;
  }

  uint8_t U8() {
    if (!Need(1))
      return 0;
    return static_cast<uint8_t>(in_[pos_++]);
  }
  uint32_t U32() {
    if (!Need(4))
      return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(static_cast<uint8_t>(in_[pos_++])) << (8 * i);
    return v;
  }
  int64_t I64() {
    if (!Need(8))
      return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
      v |= static_cast<uint64_t>(static_cast<uint8_t>(in_[pos_++])) << (8 * i);
    return static_cast<int64_t>(v);
  }
  double F64() {
    uint64_t u = static_cast<uint64_t>(I64());
    double v;
    memcpy(&v, &u, sizeof(v));
    return v;
  }
  // Only 0 and 1 are accepted. A 2 fails the frame, although the call still returns false.
  bool Bool() {
    uint8_t v = U8();
    if (v > 1)
      Fail("a boolean that is neither 0 nor 1");
    return v == 1;
  }
  std::string Bytes() {
    uint32_t size = U32();
    if (!Need(size))
      return std::string();
    std::string s = in_.substr(pos_, size);
    pos_ += size;
    return s;
  }
  std::u16string Str16() {
    uint32_t count = U32();
    // The count is checked before allocating, at two bytes per unit. With 10 bytes left, a count
    // of 6 fails and a count of 5 is read.
    if (count > (in_.size() - pos_) / 2) {
      Fail("a string longer than the frame");
      return std::u16string();
    }
    std::u16string s(count, u'\0');
    for (uint32_t i = 0; i < count; ++i) {
      s[i] = static_cast<char16_t>(static_cast<uint8_t>(in_[pos_]) |
                                   static_cast<uint8_t>(in_[pos_ + 1]) << 8);
      pos_ += 2;
    }
    return s;
  }
  ValueData Value(int depth) {
    ValueData v;
    uint8_t type = U8();
    if (!ok())
      return v;
    switch (type) {
      case VTYPE_NULL:
        break;
      case VTYPE_BOOL:
        v = ValueData::Bool(Bool());
        break;
      case VTYPE_INT:
        v = ValueData::Int(static_cast<int32_t>(U32()));
        break;
      case VTYPE_DOUBLE:
        v = ValueData::Double(F64());
        break;
      case VTYPE_STRING:
        v = ValueData::String(Str16());
        break;
      case VTYPE_BINARY: {
        std::string bytes = Bytes();
        auto binary = std::make_shared<BinaryData>();
        binary->bytes.assign(bytes.begin(), bytes.end());
        v = ValueData::Binary(std::move(binary));
        break;
      }
      case VTYPE_DICTIONARY: {
        // A dictionary or list read at depth 64 fails, which bounds the recursion through Value
        // and List.
        if (depth >= kMaxDepth) {
          Fail("values nested too deeply");
          break;
        }
        auto dict = std::make_shared<DictData>();
        // Nothing is reserved for this count. A huge count fails once the frame runs out, because
        // each entry needs at least five bytes: a four-byte key length and a type byte.
        uint32_t count = U32();
        for (uint32_t i = 0; i < count && ok(); ++i) {
          std::string key = Bytes();
          ValueData item = Value(depth + 1);
          // A repeated key keeps the value read last.
          dict->entries[key] = std::move(item);
        }
        v = ValueData::Dict(std::move(dict));
        break;
      }
      case VTYPE_LIST: {
        if (depth >= kMaxDepth) {
          Fail("values nested too deeply");
          break;
        }
        // The items are read at depth + 1, so each nesting level of either container kind counts
        // once.
        v = ValueData::List(List(depth + 1));
        break;
      }
      default:
        Fail("an unknown value type " + std::to_string(type));
        break;
    }
    return v;
  }
  std::shared_ptr<ListData> List(int depth) {
    auto list = std::make_shared<ListData>();
    uint32_t count = U32();
    // Every value takes at least one byte: a count beyond the frame's end
    // is a lie, refused before anything is reserved.
    if (count > in_.size() - pos_) {
      Fail("a list longer than the frame");
      return list;
    }
    // Stopping on !ok() ends the loop at the first failure instead of appending count defaults.
    for (uint32_t i = 0; i < count && ok(); ++i)
      list->items.push_back(Value(depth));
    return list;
  }

 private:
  // Once failed, this returns false without a new reason. The subtraction cannot wrap, because
  // pos_ never passes the end of the input.
  bool Need(size_t n) {
    if (!ok())
      return false;
    if (in_.size() - pos_ < n) {
      Fail("a frame cut short");
      return false;
    }
    return true;
  }

  // A reference, so the payload must outlive the Reader, as it does inside DecodeWireFrame.
  const std::string& in_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

// Signed ids go out through their unsigned casts and are cast back on read, so a browser_id of -1
// travels as FF FF FF FF.
std::string EncodeWireFrame(const WireFrame& frame) {
  Writer w;
  w.U8(static_cast<uint8_t>(frame.kind));
  switch (frame.kind) {
    case WireKind::kHello:
      w.Bytes(frame.text);
      break;
    case WireKind::kBrowserCreated:
    case WireKind::kBrowserDestroyed:
      w.U32(static_cast<uint32_t>(frame.browser_id));
      break;
    case WireKind::kContextCreated:
      w.U32(static_cast<uint32_t>(frame.browser_id));
      w.I64(frame.frame_id);
      w.Bytes(frame.text);
      break;
    case WireKind::kExecuteJavaScript:
      w.U32(static_cast<uint32_t>(frame.browser_id));
      w.I64(frame.frame_id);
      w.Bytes(frame.text);
      w.Bytes(frame.text2);
      break;
    case WireKind::kNavigationState:
      w.U32(static_cast<uint32_t>(frame.browser_id));
      w.U8(frame.flag ? 1 : 0);
      w.U8(frame.flag2 ? 1 : 0);
      break;
    case WireKind::kProcessMessage:
      w.U32(static_cast<uint32_t>(frame.browser_id));
      w.I64(frame.frame_id);
      w.Str16(frame.name);
      // Null arguments are sent as an empty list with count 0, so the receiver always gets a
      // non-null list.
      w.List(frame.arguments ? *frame.arguments : ListData());
      break;
    case WireKind::kSubFrameCommitted:
      w.U32(static_cast<uint32_t>(frame.browser_id));
      w.I64(frame.frame_id);
      w.I64(frame.parent_frame_id);
      w.Bytes(frame.text);
      w.Bytes(frame.text2);
      break;
    case WireKind::kPageAddsFrame:
    case WireKind::kNavigatedInDocument:
      w.U32(static_cast<uint32_t>(frame.browser_id));
      w.I64(frame.frame_id);
      w.Bytes(frame.text);
      break;
    case WireKind::kPageNavigatesInDocument:
      w.U32(static_cast<uint32_t>(frame.browser_id));
      w.I64(frame.frame_id);
      w.Bytes(frame.text);
      w.U8(frame.flag ? 1 : 0);
      break;
  }
  return w.Take();
}

bool DecodeWireFrame(const std::string& payload,
                     WireFrame* frame,
                     std::string* error) {
  Reader r(payload);
  // Fields are parsed into a local, so *frame is assigned only when the whole frame decodes.
  WireFrame f;
  // An empty payload fails here as cut short. The default case's unknown-kind reason is then
  // dropped, since only the first error is kept.
  uint8_t kind = r.U8();
  f.kind = static_cast<WireKind>(kind);
  switch (f.kind) {
    case WireKind::kHello:
      f.text = r.Bytes();
      break;
    case WireKind::kBrowserCreated:
    case WireKind::kBrowserDestroyed:
      f.browser_id = static_cast<int32_t>(r.U32());
      break;
    case WireKind::kContextCreated:
      f.browser_id = static_cast<int32_t>(r.U32());
      f.frame_id = r.I64();
      f.text = r.Bytes();
      break;
    case WireKind::kExecuteJavaScript:
      f.browser_id = static_cast<int32_t>(r.U32());
      f.frame_id = r.I64();
      f.text = r.Bytes();
      f.text2 = r.Bytes();
      break;
    case WireKind::kNavigationState:
      f.browser_id = static_cast<int32_t>(r.U32());
      f.flag = r.Bool();
      f.flag2 = r.Bool();
      break;
    case WireKind::kProcessMessage:
      f.browser_id = static_cast<int32_t>(r.U32());
      f.frame_id = r.I64();
      f.name = r.Str16();
      f.arguments = r.List(0);
      break;
    case WireKind::kSubFrameCommitted:
      f.browser_id = static_cast<int32_t>(r.U32());
      f.frame_id = r.I64();
      f.parent_frame_id = r.I64();
      f.text = r.Bytes();
      f.text2 = r.Bytes();
      break;
    case WireKind::kPageAddsFrame:
    case WireKind::kNavigatedInDocument:
      f.browser_id = static_cast<int32_t>(r.U32());
      f.frame_id = r.I64();
      f.text = r.Bytes();
      break;
    case WireKind::kPageNavigatesInDocument:
      f.browser_id = static_cast<int32_t>(r.U32());
      f.frame_id = r.I64();
      f.text = r.Bytes();
      f.flag = r.Bool();
      break;
    default:
      r.Fail("an unknown frame kind " + std::to_string(kind));
      break;
  }
  // Leftover bytes fail the frame: a payload must hold exactly one frame, which catches a
  // field-order mismatch between the two sides.
  if (r.ok() && !r.AtEnd())
    r.Fail("bytes after the end of the frame");
  if (!r.ok()) {
    *error = r.error();
    return false;
  }
  *frame = std::move(f);
  return true;
}

}  // namespace cef_internal
