#include "include/cef_values.h"

#include <gtest/gtest.h>

#include "include/cef_process_message.h"

namespace {

TEST(CefValuesTest,
     ListGettersGiveZeroFalseOrEmptyForMissingOrMistypedEntries) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  ASSERT_TRUE(list->SetInt(0, 42));
  ASSERT_TRUE(list->SetString(1, "text"));
  ASSERT_TRUE(list->SetBool(2, true));
  ASSERT_TRUE(list->SetDouble(3, 2.5));
  ASSERT_TRUE(list->SetNull(4));

  EXPECT_EQ(42, list->GetInt(0));
  EXPECT_EQ("text", list->GetString(1).ToString());
  EXPECT_TRUE(list->GetBool(2));
  EXPECT_EQ(2.5, list->GetDouble(3));

  // Mistyped: the getter of another type gives its empty value.
  EXPECT_EQ(0, list->GetInt(1));
  EXPECT_EQ(0, list->GetInt(3));  // a double is no int
  EXPECT_EQ(0.0, list->GetDouble(0));  // nor an int a double
  EXPECT_EQ("", list->GetString(0).ToString());
  EXPECT_FALSE(list->GetBool(0));
  EXPECT_FALSE(list->GetDictionary(0));
  EXPECT_FALSE(list->GetList(1));
  EXPECT_FALSE(list->GetBinary(4));

  // Missing: past the end.
  EXPECT_EQ(VTYPE_INVALID, list->GetType(9));
  EXPECT_EQ(0, list->GetInt(9));
  EXPECT_EQ("", list->GetString(9).ToString());
  EXPECT_FALSE(list->GetValue(9));
  EXPECT_FALSE(list->GetDictionary(9));

  const CefValueType types[] = {VTYPE_INT, VTYPE_STRING, VTYPE_BOOL,
                                VTYPE_DOUBLE, VTYPE_NULL};
  ASSERT_EQ(5u, list->GetSize());
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(types[i], list->GetType(i)) << i;
}

TEST(CefValuesTest, ListSizeRemoveAndPadding) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  ASSERT_TRUE(list->SetInt(3, 7));  // padded with nulls
  EXPECT_EQ(4u, list->GetSize());
  EXPECT_EQ(VTYPE_NULL, list->GetType(0));
  ASSERT_TRUE(list->SetSize(6));
  EXPECT_EQ(VTYPE_NULL, list->GetType(5));
  ASSERT_TRUE(list->Remove(0));
  EXPECT_EQ(7, list->GetInt(2));
  EXPECT_FALSE(list->Remove(99));
  ASSERT_TRUE(list->SetSize(1));
  EXPECT_EQ(1u, list->GetSize());
  ASSERT_TRUE(list->Clear());
  EXPECT_EQ(0u, list->GetSize());
}

TEST(CefValuesTest, DictionaryKeysTypesAndMissingEntries) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  ASSERT_TRUE(dict->SetInt("width", 800));
  ASSERT_TRUE(dict->SetString("url", "https://a/"));
  ASSERT_TRUE(dict->SetBool("fixedSize", false));
  ASSERT_TRUE(dict->SetInt("width", 1024));  // replaces

  EXPECT_EQ(3u, dict->GetSize());
  EXPECT_TRUE(dict->HasKey("url"));
  EXPECT_FALSE(dict->HasKey("URL"));  // keys are case-sensitive
  EXPECT_EQ(1024, dict->GetInt("width"));
  EXPECT_EQ(VTYPE_BOOL, dict->GetType("fixedSize"));
  EXPECT_EQ(VTYPE_INVALID, dict->GetType("height"));
  EXPECT_EQ(0, dict->GetInt("height"));
  EXPECT_EQ(0, dict->GetInt("url"));
  EXPECT_EQ(0.0, dict->GetDouble("width"));  // an int is no double
  EXPECT_EQ("", dict->GetString("width").ToString());
  EXPECT_FALSE(dict->GetBool("url"));
  EXPECT_FALSE(dict->GetValue("height"));

  CefDictionaryValue::KeyList keys;
  ASSERT_TRUE(dict->GetKeys(keys));
  ASSERT_EQ(3u, keys.size());
  EXPECT_EQ("fixedSize", keys[0].ToString());  // sorted
  EXPECT_EQ("url", keys[1].ToString());
  EXPECT_EQ("width", keys[2].ToString());

  EXPECT_TRUE(dict->Remove("url"));
  EXPECT_FALSE(dict->Remove("url"));
  EXPECT_TRUE(dict->Clear());
  EXPECT_EQ(0u, dict->GetSize());
}

TEST(CefValuesTest, SettingAnUnownedContainerMovesItAndAnOwnedOneIsCopied) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  CefRefPtr<CefDictionaryValue> region = CefDictionaryValue::Create();
  region->SetInt("x", 5);
  ASSERT_FALSE(region->IsOwned());
  ASSERT_TRUE(list->SetDictionary(0, region));
  EXPECT_FALSE(region->IsValid());  // moved into the list, as in CEF
  EXPECT_FALSE(region->SetInt("y", 1));

  // A reference from the list changes the list.
  CefRefPtr<CefDictionaryValue> in_list = list->GetDictionary(0);
  ASSERT_TRUE(in_list);
  EXPECT_TRUE(in_list->IsOwned());
  in_list->SetInt("y", 6);
  EXPECT_EQ(6, list->GetDictionary(0)->GetInt("y"));

  // An owned dictionary set elsewhere is copied: both stay valid and apart.
  CefRefPtr<CefListValue> other = CefListValue::Create();
  ASSERT_TRUE(other->SetDictionary(0, in_list));
  EXPECT_TRUE(in_list->IsValid());
  in_list->SetInt("x", 99);
  EXPECT_EQ(5, other->GetDictionary(0)->GetInt("x"));
}

TEST(CefValuesTest, CefValueHoldsContainersByReference) {
  CefRefPtr<CefDictionaryValue> region = CefDictionaryValue::Create();
  CefRefPtr<CefValue> value = CefValue::Create();
  EXPECT_EQ(VTYPE_NULL, value->GetType());
  ASSERT_TRUE(value->SetDictionary(region));
  CefRefPtr<CefListValue> list = CefListValue::Create();
  ASSERT_TRUE(list->SetValue(0, value));
  EXPECT_TRUE(region->IsValid());  // SetValue keeps a reference, moves nothing
  region->SetInt("height", 30);
  EXPECT_EQ(30, list->GetDictionary(0)->GetInt("height"));

  // Simple values are copied.
  CefRefPtr<CefValue> number = CefValue::Create();
  number->SetInt(1);
  list->SetValue(1, number);
  number->SetInt(2);
  EXPECT_EQ(1, list->GetInt(1));
  EXPECT_EQ(0.0, number->GetDouble());  // an int is no double

  EXPECT_EQ(0, value->GetInt());
  EXPECT_EQ("", value->GetString().ToString());
  EXPECT_FALSE(value->GetList());
}

TEST(CefValuesTest, ContainersCannotHoldThemselves) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  CefRefPtr<CefValue> holder = CefValue::Create();
  holder->SetList(list);
  dict->SetValue("list", holder);
  CefRefPtr<CefValue> dict_holder = CefValue::Create();
  dict_holder->SetDictionary(dict);
  EXPECT_FALSE(list->SetValue(0, dict_holder));  // list -> dict -> list
  EXPECT_FALSE(list->SetList(0, list));
  EXPECT_EQ(0u, list->GetSize());
}

TEST(CefValuesTest, CopyIsDeepAndEqualityComparesContents) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetString(0, "a");
  dict->SetList("inner", inner);
  dict->SetDictionary("empty", CefDictionaryValue::Create());
  const unsigned char bytes[] = {1, 2, 3};
  dict->SetBinary("blob", CefBinaryValue::Create(bytes, sizeof(bytes)));

  CefRefPtr<CefDictionaryValue> copy = dict->Copy(false);
  EXPECT_TRUE(copy->IsEqual(dict));
  EXPECT_FALSE(copy->IsSame(dict));
  copy->GetList("inner")->SetString(0, "b");
  EXPECT_EQ("a", dict->GetList("inner")->GetString(0).ToString());
  EXPECT_FALSE(copy->IsEqual(dict));

  CefRefPtr<CefDictionaryValue> trimmed = dict->Copy(true);
  EXPECT_FALSE(trimmed->HasKey("empty"));
  EXPECT_TRUE(trimmed->HasKey("inner"));

  CefRefPtr<CefBinaryValue> blob = dict->GetBinary("blob");
  ASSERT_TRUE(blob);
  unsigned char out[8] = {};
  EXPECT_EQ(3u, blob->GetSize());
  EXPECT_EQ(2u, blob->GetData(out, sizeof(out), 1));
  EXPECT_EQ(2, out[0]);
  EXPECT_EQ(3, out[1]);
  EXPECT_EQ(0u, blob->GetData(out, sizeof(out), 3));
  EXPECT_FALSE(CefBinaryValue::Create(nullptr, 4));
  EXPECT_FALSE(CefBinaryValue::Create(bytes, 0));
}

TEST(CefProcessMessageTest, CreateNameArgumentsAndCopy) {
  EXPECT_FALSE(CefProcessMessage::Create(""));
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("can_go");
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->IsValid());
  EXPECT_FALSE(message->IsReadOnly());
  EXPECT_EQ("can_go", message->GetName().ToString());
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  EXPECT_TRUE(args->IsSame(message->GetArgumentList()));
  args->SetInt(0, -1);

  CefRefPtr<CefProcessMessage> copy = message->Copy();
  copy->GetArgumentList()->SetInt(0, 1);
  EXPECT_EQ(-1, message->GetArgumentList()->GetInt(0));
  EXPECT_EQ("can_go", copy->GetName().ToString());
}

}  // namespace
