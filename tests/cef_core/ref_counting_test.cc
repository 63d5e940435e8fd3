/*
 * Checks that CefRefPtr references, even one held as the base type, keep a Counted alive and that
 * the last release destroys it once.
 */
#include "include/cef_base.h"

#include <gtest/gtest.h>

namespace {

class Counted : public CefBaseRefCounted {
 public:
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  int* deleted_;
  IMPLEMENT_REFCOUNTING(Counted);
};

}  // namespace

TEST(RefCountingTest, LastReferenceDeletesOnce) {
  int deleted = 0;
  {
    CefRefPtr<Counted> a(new Counted(&deleted));
    EXPECT_TRUE(a->HasOneRef());
    CefRefPtr<Counted> b = a;
    EXPECT_FALSE(a->HasOneRef());
    // This reference alone keeps the object alive once a and b are cleared.
    CefRefPtr<CefBaseRefCounted> base = b;
    a = nullptr;
    b = nullptr;
    EXPECT_EQ(0, deleted);
    EXPECT_TRUE(base != nullptr);
  }
  EXPECT_EQ(1, deleted);
}
