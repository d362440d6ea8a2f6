#include "core/json_number.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quiva {

double json_float(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return static_cast<double>(value);
  double wide = 0;
  std::from_chars(buf, end, wide);
  return wide;
}

}  // namespace quiva
