// The frames of the renderer pipe: every value type survives the trip, and
// malformed frames are refused, never half-read.

#include "src/common/renderer_wire.h"

#include <gtest/gtest.h>

#include "include/cef_values.h"
#include "src/common/process_message_impl.h"

namespace {

using cef_internal::DecodeWireFrame;
using cef_internal::EncodeWireFrame;
using cef_internal::WireFrame;
using cef_internal::WireKind;

// A message with one argument of every type, nested both ways.
CefRefPtr<CefProcessMessage> EveryType() {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("all");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetNull(0);
  args->SetBool(1, true);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int. This gives
  // the smallest int32 value and tests the sign at the edge.
  args->SetInt(2, -2147483647 - 1);
  args->SetDouble(3, -0.125);
  // The units form a non-ASCII letter, a valid surrogate pair and then an unpaired high surrogate.
  // The encoding must therefore carry UTF-16 units that are not well-formed text.
  const char16_t text[] = {u'\u00e9', 0xD83C, 0xDFAE, 0xD800, u'x', 0};
  args->SetString(4, CefString(text));  // a lone surrogate too
  // The zero and 255 bytes make sure binary data keeps every byte, including zero.
  const unsigned char bytes[] = {0, 255, 10};
  args->SetBinary(5, CefBinaryValue::Create(bytes, sizeof(bytes)));
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 1);
  // Nesting goes both ways: a list inside a dictionary, and a dictionary inside that list.
  inner->SetDictionary(1, CefDictionaryValue::Create());
  dict->SetList("inner", inner);
  dict->SetString("", "empty key");
  args->SetDictionary(6, dict);
  args->SetList(7, CefListValue::Create());
  return message;
}

TEST(RendererWireTest, ProcessMessagesKeepEveryValueType) {
  CefRefPtr<CefProcessMessage> original = EveryType();
  // The copy is taken first because TakeProcessMessage moves the name and arguments out and leaves
  // original invalid.
  CefRefPtr<CefListValue> expected = original->GetArgumentList()->Copy();
  WireFrame frame;
  frame.kind = WireKind::kProcessMessage;
  frame.browser_id = 3;
  // A frame id above 32 bits checks that the field round-trips in all 64 bits.
  frame.frame_id = 0x123456789LL;
  ASSERT_TRUE(cef_internal::TakeProcessMessage(original, &frame.name,
                                               &frame.arguments));
  EXPECT_FALSE(original->IsValid());

  WireFrame decoded;
  std::string error;
  ASSERT_TRUE(DecodeWireFrame(EncodeWireFrame(frame), &decoded, &error))
      << error;
  EXPECT_EQ(3, decoded.browser_id);
  EXPECT_EQ(0x123456789LL, decoded.frame_id);
  // The rebuilt message is read-only, so even a write to an existing index fails.
  CefRefPtr<CefProcessMessage> received =
      cef_internal::MakeReceivedProcessMessage(decoded.name, decoded.arguments);
  EXPECT_EQ("all", received->GetName().ToString());
  EXPECT_TRUE(received->IsReadOnly());
  EXPECT_FALSE(received->GetArgumentList()->SetInt(0, 1));
  EXPECT_TRUE(received->GetArgumentList()->IsEqual(expected));
  // null must stay null, and -0.125, which is exact in binary, must stay a double rather than
  // become another numeric type.
  EXPECT_EQ(VTYPE_NULL, received->GetArgumentList()->GetType(0));
  EXPECT_EQ(VTYPE_DOUBLE, received->GetArgumentList()->GetType(3));
}

TEST(RendererWireTest, SubFrameAndSameDocumentFramesKeepTheirFields) {
  WireFrame committed;
  committed.kind = WireKind::kSubFrameCommitted;
  committed.browser_id = 2;
  // These frame ids put the browser id in the high 32 bits and an index in the low bits; for
  // example, (2 << 32) | 5 = 8589934597.
  committed.frame_id = (2LL << 32) | 5;
  committed.parent_frame_id = (2LL << 32) | 1;
  committed.text = "https://a.test/frame?\xC3\xA9";
  committed.text2 = "<!--framePath //<!--frame0-->-->";
  WireFrame adds;
  adds.kind = WireKind::kPageAddsFrame;
  adds.browser_id = 3;
  adds.frame_id = (3LL << 32) | 1;
  adds.text = "frame.html";
  WireFrame navigated;
  navigated.kind = WireKind::kNavigatedInDocument;
  navigated.browser_id = 4;
  navigated.frame_id = (4LL << 32) | 1;
  navigated.text = "https://a.test/page#part";
  WireFrame pushes;
  pushes.kind = WireKind::kPageNavigatesInDocument;
  pushes.browser_id = 5;
  pushes.frame_id = (5LL << 32) | 1;
  pushes.text = "/pushed?x=1";
  pushes.flag = true;
  // Every field is compared for every kind, so fields a kind leaves at their defaults must also
  // decode to those defaults.
  for (const WireFrame& frame : {committed, adds, navigated, pushes}) {
    WireFrame decoded;
    std::string error;
    ASSERT_TRUE(DecodeWireFrame(EncodeWireFrame(frame), &decoded, &error))
        << error;
    EXPECT_EQ(frame.kind, decoded.kind);
    EXPECT_EQ(frame.browser_id, decoded.browser_id);
    EXPECT_EQ(frame.frame_id, decoded.frame_id);
    EXPECT_EQ(frame.parent_frame_id, decoded.parent_frame_id);
    EXPECT_EQ(frame.text, decoded.text);
    EXPECT_EQ(frame.text2, decoded.text2);
    EXPECT_EQ(frame.flag, decoded.flag);
  }
}

TEST(RendererWireTest, MalformedFramesAreRefused) {
  WireFrame message;
  message.kind = WireKind::kProcessMessage;
  message.name = u"m";
  message.arguments = cef_internal::ListDataOf(EveryType()->GetArgumentList());
  const std::string good = EncodeWireFrame(message);

  // A hand-built process-message prefix followed by 100 lists nested in one another, which the
  // decoder must refuse as nested too deeply.
  std::string deep(1, static_cast<char>(WireKind::kProcessMessage));
  deep += std::string(4, '\0') + std::string(8, '\0');  // browser, frame
  deep += std::string("\x01\0\0\0m\0", 6);              // name "m"
  for (int i = 0; i < 100; ++i)                         // lists in lists
    deep += std::string("\x01\0\0\0\x08", 5);
  deep += std::string(4, '\0');

  // "cut short" and "trailing bytes" are built from a valid encoding, so the decoder must consume
  // exactly one frame, no byte more or less.
  const struct {
    const char* what;
    std::string payload;
  } cases[] = {
      {"empty", ""},
      {"unknown kind", std::string("\x63", 1)},
      {"cut short", good.substr(0, good.size() - 1)},
      {"trailing bytes", good + "x"},
      {"list count beyond the frame",
       std::string("\x07\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0m\0\xff\xff\xff\x7f",
                   24)},
      {"unknown value type",
       std::string("\x07\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0m\0\x01\0\0\0\x2a",
                   24)},
      {"boolean neither 0 nor 1", std::string("\x05\0\0\0\0\x02\0", 7)},
      {"nested too deeply", deep},
  };
  for (const auto& c : cases) {
    WireFrame frame;
    std::string error;
    EXPECT_FALSE(DecodeWireFrame(c.payload, &frame, &error)) << c.what;
    // Every refusal must explain itself with a non-empty error.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
