/*
 * Pixel points, sizes, rectangles, insets and draggable regions are kept as plain C structs. Each
 * struct is wrapped by a C++ class that adds constructors, Set, emptiness or hit tests, and
 * equality. The classes add no data members, so a wrapper converts to and from its struct by
 * copying and can be passed wherever the struct is expected. Draggable-region equality relies on
 * CefRect to compare bounds.
 */
#pragma once

// CEF's geometry types: points, sizes and rectangles in pixels, and the
// draggable regions of a window.

typedef struct _cef_point_t {
  int x;
  int y;
} cef_point_t;

typedef struct _cef_size_t {
  int width;
  int height;
} cef_size_t;

typedef struct _cef_rect_t {
  int x;
  int y;
  int width;
  int height;
} cef_rect_t;

typedef struct _cef_insets_t {
  int top;
  int left;
  int bottom;
  int right;
} cef_insets_t;

typedef struct _cef_draggable_region_t {
  cef_rect_t bounds;
  // Non-zero when the region drags the window; zero carves a hole out of a
  // draggable region that it overlaps.
  int draggable;
} cef_draggable_region_t;

class CefPoint : public cef_point_t {
 public:
  CefPoint() : cef_point_t{0, 0} {}
  CefPoint(const cef_point_t& r) : cef_point_t(r) {}
  CefPoint(int x, int y) : cef_point_t{x, y} {}

  bool IsEmpty() const { return x <= 0 && y <= 0; }
  void Set(int x_val, int y_val) {
    x = x_val;
    y = y_val;
  }
};

inline bool operator==(const CefPoint& a, const CefPoint& b) {
  return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const CefPoint& a, const CefPoint& b) {
  return !(a == b);
}

class CefSize : public cef_size_t {
 public:
  CefSize() : cef_size_t{0, 0} {}
  CefSize(const cef_size_t& r) : cef_size_t(r) {}
  CefSize(int width, int height) : cef_size_t{width, height} {}

  // Empty when either side is zero or negative: {100, 0} and {-1, 50} are both empty.
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  void Set(int width_val, int height_val) {
    width = width_val;
    height = height_val;
  }
};

inline bool operator==(const CefSize& a, const CefSize& b) {
  return a.width == b.width && a.height == b.height;
}
inline bool operator!=(const CefSize& a, const CefSize& b) {
  return !(a == b);
}

class CefRect : public cef_rect_t {
 public:
  CefRect() : cef_rect_t{0, 0, 0, 0} {}
  CefRect(const cef_rect_t& r) : cef_rect_t(r) {}
  CefRect(int x, int y, int width, int height)
      : cef_rect_t{x, y, width, height} {}

  bool IsEmpty() const { return width <= 0 || height <= 0; }
  void Set(int x_val, int y_val, int width_val, int height_val) {
    x = x_val;
    y = y_val;
    width = width_val;
    height = height_val;
  }
  // Half-open: the left and top edges are inside, while the right and bottom ones are not. For
  // {10, 20, 30, 40}, x 10 to 39 and y 20 to 59 hit, while (40, 20) misses. An empty rectangle
  // contains no point.
  bool Contains(int point_x, int point_y) const {
    return point_x >= x && point_x < x + width && point_y >= y &&
           point_y < y + height;
  }
  bool Contains(const CefPoint& point) const {
    return Contains(point.x, point.y);
  }
};

inline bool operator==(const CefRect& a, const CefRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const CefRect& a, const CefRect& b) {
  return !(a == b);
}

class CefInsets : public cef_insets_t {
 public:
  CefInsets() : cef_insets_t{0, 0, 0, 0} {}
  CefInsets(const cef_insets_t& r) : cef_insets_t(r) {}
  // Arguments follow the struct's field order, top, left, bottom, right, not the x-before-y order
  // of CefRect.
  CefInsets(int top, int left, int bottom, int right)
      : cef_insets_t{top, left, bottom, right} {}
};

class CefDraggableRegion : public cef_draggable_region_t {
 public:
  CefDraggableRegion() : cef_draggable_region_t{{0, 0, 0, 0}, 0} {}
  CefDraggableRegion(const cef_draggable_region_t& r)
      : cef_draggable_region_t(r) {}
  // The bool becomes 1 or 0, so regions built here always store one of those two values.
  CefDraggableRegion(const cef_rect_t& bounds, bool draggable)
      : cef_draggable_region_t{bounds, draggable ? 1 : 0} {}

  void Set(const cef_rect_t& bounds_val, bool draggable_val) {
    bounds = bounds_val;
    draggable = draggable_val ? 1 : 0;
  }
};

// Bounds must match field by field. The draggable fields are compared as truth values, so a plain
// struct holding 5 equals a region holding 1.
inline bool operator==(const CefDraggableRegion& a,
                       const CefDraggableRegion& b) {
  return CefRect(a.bounds) == CefRect(b.bounds) &&
         (a.draggable != 0) == (b.draggable != 0);
}
