/*
 * Checks form_encode against a fixed table: the sample letters, digits and -._~/ pass unchanged,
 * while the other bytes become %XX in upper-case hex, so a space is %20 and not a plus sign.
 */
#include "form_encode.h"

#include <gtest/gtest.h>

namespace vx::pacs {
namespace {

TEST(FormEncode, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"AZaz09-._~/", "AZaz09-._~/"},
      {"a b", "a%20b"},
      {"'", "%27"},
      {"=", "%3D"},
      {"*", "%2A"},
      {"+&%", "%2B%26%25"},
      {"ก", "%E0%B8%81"},
      {std::string("\x00\x0A\xFF", 3), "%00%0A%FF"},
      {"", ""},
      {" AND (PatientInfo.Patient_ID='000012345')",
       "%20AND%20%28PatientInfo.Patient_ID%3D%27000012345%27%29"},
  };
  for (const Case& c : cases) EXPECT_EQ(form_encode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vx::pacs
