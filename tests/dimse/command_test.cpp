// Command sets: golden bytes of a C-ECHO-RQ, parsing rules, status texts.
#include <gtest/gtest.h>

#include "command.h"
#include "failure.h"

namespace vx::dimse {
namespace {

// The encoder adds the group length itself. It counts what follows its own 12 bytes: 8 + 18 for
// the UID, 17 characters and a pad, plus three elements of 10, which makes 56 of the 68 bytes.
TEST(Command, EchoRequestGoldenBytes) {
  Bytes b = encode_command({
      CommandElement::uid(field::kAffectedSopClass, "1.2.840.10008.1.1"),
      CommandElement::us(field::kCommandField, 0x0030),
      CommandElement::us(field::kMessageId, 1),
      CommandElement::us(field::kDataSetType, 0x0101),
  });
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00,  // group length 56
      0x00, 0x00, 0x02, 0x00, 0x12, 0x00, 0x00, 0x00, '1', '.', '2', '.', '8', '4', '0', '.', '1', '0', '0', '0',
      '8', '.', '1', '.', '1', 0x00,                                            // UID + NUL pad
      0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x30, 0x00,              // command field
      0x00, 0x00, 0x10, 0x01, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,              // message id
      0x00, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01,              // no data set
  };
  EXPECT_EQ(b.size(), 68u);
  EXPECT_EQ(b, expected);
}

// Seven characters become eight, since values must have even length. With 12 bytes of group length
// and 8 of element header that makes 28.
TEST(Command, TextIsPaddedWithASpace) {
  Bytes b = encode_command({CommandElement::str(field::kMoveDestination, "VELUMIX")});
  EXPECT_EQ(b.size(), 12u + 8u + 8u);
  EXPECT_EQ(b.back(), ' ');
}

TEST(Command, ParseReadsTheFieldsAndSkipsTheRest) {
  Bytes b = encode_command({
      CommandElement::uid(field::kAffectedSopClass, "1.2.3"),
      CommandElement::us(field::kCommandField, 0x8001),
      CommandElement::us(field::kRespondedTo, 7),
      CommandElement::us(field::kDataSetType, 0x0101),
      CommandElement::us(field::kStatus, 0xA700),
      CommandElement::str(field::kErrorComment, "Out of resources"),
      CommandElement::uid(field::kAffectedSopInstance, "1.2.3.4"),
      CommandElement::us(field::kCompleted, 3),
      CommandElement::us(field::kFailed, 2),
  });
  // Five bytes cannot hold an element header of tag and length, so the parser ignores them instead
  // of failing.
  b.insert(b.end(), {1, 2, 3, 4, 5});  // stray tail under 8 bytes
  CommandSet c = parse_command_set(b);
  EXPECT_EQ(c.sop_class, "1.2.3");
  EXPECT_EQ(c.command_field, 0x8001);
  // The set carries the id it responds to but no message id of its own, so this field keeps its 0.
  EXPECT_EQ(c.message_id, 0);
  EXPECT_FALSE(c.has_data_set);
  EXPECT_EQ(c.status, 0xA700);
  EXPECT_EQ(c.error_comment, "Out of resources");
  EXPECT_EQ(c.sop_instance, "1.2.3.4");
  EXPECT_EQ(c.completed, 3);
  EXPECT_EQ(c.failed, 2);
  EXPECT_EQ(status_text(c), "0xA700 Out of resources");
}

TEST(Command, DataSetTypeDecidesWhetherDataFollows) {
  struct Case {
    std::optional<Bytes> value;
    bool has_data;
  };
  // Only the exact value 0x0101, or no element at all, means that no data set follows. 0x0000,
  // 0x0102 and a value of a single byte announce one.
  const Case cases[] = {{std::nullopt, false}, {Bytes{0x01, 0x01}, false}, {Bytes{0x00, 0x00}, true},
                        {Bytes{0x02, 0x01}, true}, {Bytes{0x01}, true}};
  for (const Case& c : cases) {
    // A command field element comes first, so the set is not empty even when the data set type is
    // left out.
    Bytes b = {0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x30, 0x00};
    if (c.value) {
      b.insert(b.end(), {0x00, 0x00, 0x00, 0x08, static_cast<std::uint8_t>(c.value->size()), 0, 0, 0});
      b.insert(b.end(), c.value->begin(), c.value->end());
    }
    EXPECT_EQ(parse_command_set(b).has_data_set, c.has_data);
  }
}

TEST(Command, ElementRunningPastTheEndIsRefused) {
  // The length says 10 bytes but 4 follow. Unlike the short tail above, a complete header with a
  // cut value is an error.
  Bytes b = {0x00, 0x00, 0x02, 0x00, 0x0A, 0x00, 0x00, 0x00, '1', '.', '2', '.'};
  try {
    parse_command_set(b);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "คำสั่ง DICOM ขาดหาย");
  }
}

TEST(Command, StatusTexts) {
  EXPECT_EQ(status_text(0xA700), "0xA700");
  EXPECT_EQ(status_text(0x0110, "Bad file"), "0x0110 Bad file");
  // The code is written with four digits in capitals, whatever its size.
  EXPECT_EQ(status_text(0x000b), "0x000B");
}

}  // namespace
}  // namespace vx::dimse
