#include "app/qelvcef/app_settings.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>

AppSettings g_app_settings;

int ParseIntSwitchValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  const size_t digits_start = i;
  int64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (!overflow) {
      value = value * 10 + (text[i] - '0');
      // Keep reading digits after an overflow: stol consumes them all.
      overflow = value > int64_t{INT32_MAX} + 1;
    }
  }
  if (i == digits_start)
    throw std::invalid_argument("invalid stol argument");
  if (negative)
    value = -value;
  if (overflow || value > INT32_MAX || value < INT32_MIN)
    throw std::out_of_range("stol argument out of range");
  return static_cast<int>(value);
}
