// The runtime's Val: what converts, what does not and where it stops.

#include "platform/number_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds texts to convert_number and checks the value together with the error position, which is 0
// on success; on failure the value is 0 too.
TEST(ConvertNumber, ReadsAsTheRuntimeDoes) {
  struct Case {
    const char* text;
    std::int32_t value;
    std::int16_t error_position;
  };
  // Positions count from 1. A text that ends too early fails one past its end, so "+" gives 2; an
  // overflow fails at the digit that causes it, the tenth character of "2147483648".
  const Case cases[] = {
      {"7", 7, 0},
      {" 7", 7, 0},
      {"+7", 7, 0},
      {"07", 7, 0},
      {"$7", 7, 0},
      {"-5", -5, 0},
      {"$A", 10, 0},
      {"$a", 10, 0},
      {"  -$Ff", -255, 0},
      {"99999", 99999, 0},
      {"$FFFF", 65535, 0},
      {"-2147483648", -2147483647 - 1, 0},
      {"2147483647", 2147483647, 0},
      {"", 0, 1},
      {"  ", 0, 3},
      {"+", 0, 2},
      {"-", 0, 2},
      {"$", 0, 2},
      {"7 ", 0, 2},
      {"x", 0, 1},
      {"1x", 0, 2},
      {"$G", 0, 2},
      {"--1", 0, 2},
      {"+-1", 0, 2},
      {"1-", 0, 2},
      {"A", 0, 1},
      {"\t7", 0, 1},
      {"2147483648", 0, 10},
      {"$100000000", 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const NumberConversion n = convert_number(c.text);
    EXPECT_EQ(n.value, c.value);
    EXPECT_EQ(n.error_position, c.error_position);
  }
}

}  // namespace
