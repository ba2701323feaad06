/*
 * Checks the rules that identifiers and PACS node settings must pass before they are used. The
 * single checks return either the value, trimmed or padded where the rule says so, or a message
 * that quotes the refused input. Node settings go through two stages: parse_node_args looks at the
 * presence and type of fields and returns a NodeArgs or a reason, then check_node judges their
 * content. For commands, read_node_args turns a reason into an ArgError that names the argument
 * and the command.
 */
#include "identifiers.h"

#include <gtest/gtest.h>

#include "args.h"

namespace vx::pacs {
namespace {

TEST(Uid, RuleTable) {
  struct Case {
    // A std::string, so that a case can hold a NUL byte that a plain C string would cut off.
    std::string value;
    bool valid;
  };
  // Valid means ASCII digits in at least two parts joined by single dots, at most 64 bytes in
  // total. Nothing is trimmed, so a space at either end refuses the value.
  const Case cases[] = {
      {"1.2.840.10008.1.2", true},
      {"1.2", true},
      {"0.01.001", true},  // leading zeros
      {"1.2.3.4.5.6", true},
      {"12345", false},  // no dot
      {"1..2", false},
      {".1", false},
      {"1.", false},
      {"1.2a", false},
      {"1.2 ", false},
      {std::string("1.2\0", 4), false},
      {" 1.2", false},
      {"1.-2", false},
      {"", false},
      {".", false},
      {"1.2.3.٣", false},  // Arabic-Indic digit
      {"1." + std::string(62, '2'), true},   // 64 bytes
      {"1." + std::string(63, '2'), false},  // 65 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_uid(c.value), c.valid) << '"' << c.value << '"';
}

TEST(Uid, MessageQuotesSeventyCharacters) {
  // Seventy of the hundred digits are quoted, and nothing marks the cut.
  std::string long_value(100, '9');
  EXPECT_EQ(uid_message(long_value), "UID ไม่ถูกต้อง: " + std::string(70, '9'));
  EXPECT_EQ(check_uid("abc").error(), "UID ไม่ถูกต้อง: abc");
  // Characters, not bytes: a Thai value is cut after 70 letters, never inside one.
  std::string thai;
  for (int i = 0; i < 80; ++i) thai += "ก";
  // The letter takes three bytes in UTF-8, so 70 characters are 210 bytes.
  EXPECT_EQ(uid_message(thai), "UID ไม่ถูกต้อง: " + thai.substr(0, 70 * 3));
  EXPECT_TRUE(check_uid("1.2.3"));
  EXPECT_EQ(check_uid("1.2.3").value(), "1.2.3");
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Many of these characters take two or three bytes in UTF-8, so a test of single bytes with
  // isspace would miss them. White space inside the value is kept.
  const Case cases[] = {
      {"  PACS  ", "PACS"},
      {"\t\r\n x \v\f", "x"},
      {"\u00A0x\u00A0", "x"},        // no-break space
      {"\u3000x\u3000", "x"},        // ideographic space
      {"\u2003x\u205F\u2028", "x"},  // em space, math space, line separator
      {"\u0085x", "x"},              // next line
      {"a  b", "a  b"},
      {"   ", ""},
      {"", ""},
      {"\u200Bx", "\u200Bx"},  // zero-width space is not White_Space
      {"ก ", "ก"},
      {"\xFF ", "\xFF"},  // a stray byte ends the trimming, nothing is lost
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white(c.in), c.out) << '"' << c.in << '"';
}

TEST(AeTitle, RuleTable) {
  const std::string ae_message_head = "AE title ไม่ถูกต้อง: \"";
  const std::string ae_message_tail = "\" (ตัวอักษรอังกฤษหรือตัวเลข ไม่เกิน 16 ตัว)";
  struct Case {
    std::string value;
    // An empty string can mark a refusal because no accepted title is empty.
    std::string accepted;  // empty: refused
    std::string quoted;    // what a refusal quotes
  };
  // After trimming, a title must have 1 to 16 printable ASCII characters and no backslash; inner
  // spaces are allowed. A refusal quotes the trimmed value, cut to 20 characters: the 30 X between
  // spaces come back as 20, while 17 A are quoted whole.
  const Case cases[] = {
      {"  PACS_MAIN  ", "PACS_MAIN", ""},
      {"MY PACS", "MY PACS", ""},
      {"A-B.C_D~!", "A-B.C_D~!", ""},
      {"\u3000ORTHANC\u00A0", "ORTHANC", ""},
      {std::string(16, 'A'), std::string(16, 'A'), ""},
      {"", "", ""},
      {"    ", "", ""},
      {"PACS\\MAIN", "", "PACS\\MAIN"},
      {std::string(17, 'A'), "", std::string(17, 'A')},
      {"พีแอคส์", "", "พีแอคส์"},
      {"ÄE", "", "ÄE"},
      {"A\tB", "", "A\tB"},
      {"  " + std::string(30, 'X') + "  ", "", std::string(20, 'X')},
  };
  for (const Case& c : cases) {
    auto checked = check_ae_title(c.value);
    if (!c.accepted.empty()) {
      ASSERT_TRUE(checked) << c.value;
      EXPECT_EQ(checked.value(), c.accepted);
    } else {
      ASSERT_FALSE(checked) << c.value;
      EXPECT_EQ(checked.error(), ae_message_head + c.quoted + ae_message_tail);
    }
  }
}

TEST(Host, RuleTable) {
  struct Case {
    std::string value;
    bool valid;
  };
  // Letters, digits, dots, hyphens and colons pass, up to 253 bytes. The colon lets a port or a
  // bare IPv6 address through, but brackets, slashes and underscores are refused.
  const Case cases[] = {
      {"10.0.0.20", true},
      {"pacs.local", true},
      {"pacs.local:104", true},
      {"fe80::1", true},
      {"A-Z.a-z.0-9", true},
      {std::string(253, 'a'), true},
      {std::string(254, 'a'), false},
      {"", false},
      {" 10.0.0.20", false},  // taken as given
      {"10.0.0.20/24", false},
      {"[::1]", false},
      {"http://x", false},
      {"พีแอคส์.local", false},
      {"host name", false},
      {"pacs_main", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_pacs_host(c.value), c.valid) << '"' << c.value << '"';
}

TEST(Hn, RuleTable) {
  struct Case {
    std::string value;
    std::string padded;  // empty: refused
  };
  // After trimming, one to nine ASCII digits are accepted and filled with zeros on the left to
  // nine: 123 becomes 000000123. Ten digits are refused rather than shortened.
  const Case cases[] = {
      {" 123 ", "000000123"},
      {"12345", "000012345"},
      {"0012345", "000012345"},
      {"123456789", "123456789"},
      {"0", "000000000"},
      {"\u00A0" "42\t", "000000042"},
      {"1234567890", ""},
      {"12a", ""},
      {"", ""},
      {"   ", ""},
      {"๑๒๓", ""},  // Thai digits are converted by the page, not here
      {"1 2", ""},
      {"-12", ""},
      {"1'--", ""},
  };
  for (const Case& c : cases) {
    auto checked = check_hn(c.value);
    if (c.padded.empty()) {
      EXPECT_EQ(checked.error(), kHnMessage) << c.value;
    } else {
      ASSERT_TRUE(checked) << c.value;
      EXPECT_EQ(checked.value(), c.padded);
    }
  }
}

NodeArgs node(std::string aet, std::string host, std::uint16_t port, std::string retrieve, std::string own) {
  return NodeArgs{std::move(aet), std::move(host), port, std::move(retrieve), std::move(own)};
}

// Most cases hold more than one fault, so the expected text fixes the order of the checks: port,
// AE title, host, own AE title. The first case has a bad title and host as well, yet only the port
// is reported.
TEST(CheckNode, FirstRefusalWins) {
  const std::string bad_aet = "AE title ไม่ถูกต้อง: \"BAD\\AE\" (ตัวอักษรอังกฤษหรือตัวเลข ไม่เกิน 16 ตัว)";
  struct Case {
    NodeArgs node;
    std::string error;
  };
  // The quoted host is trimmed first and then cut to 40 characters, so 50 letters and a slash
  // between spaces come back as 40 letters. The own AE title is checked even when the node uses
  // "get".
  const Case cases[] = {
      {node("BAD\\AE", "bad host", 0, "move", ""), "port ต้องเป็น 1–65535"},
      {node("BAD\\AE", "bad host", 104, "move", ""), bad_aet},
      {node("PACS", "bad host", 104, "move", "BAD\\AE"), "ที่อยู่ PACS ไม่ถูกต้อง: \"bad host\""},
      {node("PACS", "10.0.0.20/24", 104, "get", "ME"), "ที่อยู่ PACS ไม่ถูกต้อง: \"10.0.0.20/24\""},
      {node("PACS", "  " + std::string(50, 'h') + "/ ", 104, "get", "ME"),
       "ที่อยู่ PACS ไม่ถูกต้อง: \"" + std::string(40, 'h') + "\""},
      {node("PACS", "เครื่องพีแอคส์", 104, "get", "ME"), "ที่อยู่ PACS ไม่ถูกต้อง: \"เครื่องพีแอคส์\""},
      {node("PACS", "10.0.0.20", 104, "get", "BAD\\AE"), bad_aet},
      {node("PACS", "10.0.0.20", 104, "get", " "),
       "AE title ไม่ถูกต้อง: \"\" (ตัวอักษรอังกฤษหรือตัวเลข ไม่เกิน 16 ตัว)"},
  };
  for (const Case& c : cases) {
    auto checked = check_node(c.node);
    ASSERT_FALSE(checked) << c.error;
    EXPECT_EQ(checked.error(), c.error);
  }
}

TEST(CheckNode, AcceptedValuesAreTrimmedAndMoveIsExact) {
  auto checked = check_node(node("  PACS_MAIN  ", " 10.0.0.20 ", 11112, "move", "\tVELUMIX "));
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked.value().aet, "PACS_MAIN");
  EXPECT_EQ(checked.value().host, "10.0.0.20");
  EXPECT_EQ(checked.value().own_aet, "VELUMIX");
  EXPECT_EQ(checked.value().port, 11112);
  EXPECT_TRUE(checked.value().move);

  // Only the exact word "move" selects moving. Other spellings are not refused; they silently mean
  // not moving, so a change of case or a stray space alters how images are fetched.
  for (const char* retrieve : {"MOVE", " move", "move ", "get", ""}) {
    auto other = check_node(node("PACS", "pacs.local:104", 104, retrieve, "ME"));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other.value().move) << '"' << retrieve << '"';
  }
}

// Returns the reason, or an empty string when the value was read, so an empty reason in the tables
// means accepted.
std::string reading_error(const Json& value) {
  auto read = parse_node_args(value);
  auto* reason = std::get_if<std::string>(&read);
  return reason ? *reason : "";
}

TEST(NodeArgsReader, ObjectAndArrayForms) {
  // The unknown key "extra" must not disturb the reading.
  Json object = {{"aet", "PACS"}, {"host", "10.0.0.1"}, {"port", 104},
                 {"retrieve", "move"}, {"ownAet", "ME"}, {"extra", {1, 2}}};
  auto read = parse_node_args(object);
  ASSERT_TRUE(std::holds_alternative<NodeArgs>(read)) << reading_error(object);
  const NodeArgs& n = std::get<NodeArgs>(read);
  EXPECT_EQ(n.aet, "PACS");
  EXPECT_EQ(n.host, "10.0.0.1");
  EXPECT_EQ(n.port, 104);
  EXPECT_EQ(n.retrieve, "move");
  EXPECT_EQ(n.own_aet, "ME");

  // In the array form the position decides the field: aet, host, port, retrieve, ownAet.
  auto from_array = parse_node_args(Json::array({"PACS", "10.0.0.1", 104, "move", "ME"}));
  ASSERT_TRUE(std::holds_alternative<NodeArgs>(from_array));
  EXPECT_EQ(std::get<NodeArgs>(from_array).own_aet, "ME");
  EXPECT_EQ(std::get<NodeArgs>(from_array).port, 104);
}

TEST(NodeArgsReader, ReasonsTable) {
  Json full = {{"aet", "PACS"}, {"host", "h"}, {"port", 104}, {"retrieve", "get"}, {"ownAet", "ME"}};
  // Both helpers change a copy of the complete object, so each case differs from a readable one in
  // a single field.
  auto without = [&](const char* key) {
    Json j = full;
    j.erase(key);
    return j;
  };
  auto with = [&](const char* key, Json value) {
    Json j = full;
    j[key] = std::move(value);
    return j;
  };
  struct Case {
    Json value;
    std::string reason;
  };
  // Missing fields are reported in field order, so an empty object names aet. Ports must be whole
  // numbers from 0 to 65535 and are not converted: "104" as text and 1.5 are type errors, and
  // 70000 is out of range. The array form must have exactly five elements.
  const Case cases[] = {
      {without("ownAet"), "missing field `ownAet`"},
      {Json::object(), "missing field `aet`"},
      {without("port"), "missing field `port`"},
      {with("port", 70000), "invalid value: integer `70000`, expected u16"},
      {with("port", -1), "invalid value: integer `-1`, expected u16"},
      {with("port", 1.5), "invalid type: floating point `1.5`, expected u16"},
      {with("port", "104"), "invalid type: string \"104\", expected u16"},
      {with("aet", 5), "invalid type: integer `5`, expected a string"},
      {with("AET", 5), ""},  // keys are case-sensitive: an unknown key is ignored
      {with("port", 0), ""},  // 0 is read; check_node refuses it
      {with("port", 65535), ""},
      {Json::array({"PACS", "h", 104, "get"}), "invalid length 4, expected struct NodeArgs with 5 elements"},
      {Json::array({"PACS", "h", 104, "get", "ME", "x"}),
       "invalid length 6, expected struct NodeArgs with 5 elements"},
      {Json::array({"PACS", "h", "104", "get", "ME"}), "invalid type: string \"104\", expected u16"},
      {Json(nullptr), "invalid type: null, expected struct NodeArgs"},
      {Json(7), "invalid type: integer `7`, expected struct NodeArgs"},
      {Json("PACS"), "invalid type: string \"PACS\", expected struct NodeArgs"},
  };
  for (const Case& c : cases) EXPECT_EQ(reading_error(c.value), c.reason) << c.value.dump();
}

TEST(NodeArgsReader, TextFormNoticesRepeatedFields) {
  // A parsed JSON object holds one value per key, so a repeated field can only be noticed while
  // reading the text.
  auto reason = [](std::string_view text) {
    auto read = parse_node_args_text(text);
    auto* r = std::get_if<std::string>(&read);
    return r ? *r : "";
  };
  EXPECT_EQ(reason(R"({"aet":"A","aet":"B","host":"h","port":1,"retrieve":"","ownAet":"ME"})"),
            "duplicate field `aet`");
  // Repeating an unknown key is harmless, as unknown keys are ignored.
  EXPECT_EQ(reason(R"({"x":1,"x":2,"aet":"A","host":"h","port":1,"retrieve":"","ownAet":"ME"})"), "");
  EXPECT_EQ(reason(R"(["A","h",1,"","ME"])"), "");
  // The repeated aet sits in an object inside the array and is not counted as a repeated node
  // field; the complaint is about the type of the first element.
  EXPECT_EQ(reason(R"([{"aet":1,"aet":2},"h",1,"","ME"])"), "invalid type: map, expected a string");
  EXPECT_EQ(reason(R"({"aet":"A","host":"h","port":1,"retrieve":""})"), "missing field `ownAet`");
  EXPECT_NE(reason(R"({"aet":)"), "");  // the JSON reader's own text
}

TEST(NodeArgsReader, CommandArgumentErrorsNameNodeAndCommand) {
  // Gives the text of the ArgError, or an empty string when the arguments were read without one.
  auto error_of = [](Json args) {
    Call call;
    call.command = "dimse_echo";
    call.args = std::move(args);
    try {
      read_node_args(call);
    } catch (const ArgError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // An absent node is a missing key of the command, worded differently from a field missing inside
  // the node.
  EXPECT_EQ(error_of(Json::object()),
            "invalid args `node` for command `dimse_echo`: command dimse_echo missing required key node");
  EXPECT_EQ(error_of({{"node", {{"aet", "A"}, {"host", "h"}, {"port", 1}, {"retrieve", ""}}}}),
            "invalid args `node` for command `dimse_echo`: missing field `ownAet`");
  EXPECT_EQ(error_of({{"node", Json::array({"A", "h", 1, ""})}}),
            "invalid args `node` for command `dimse_echo`: invalid length 4, expected struct NodeArgs with 5 elements");
  EXPECT_EQ(error_of({{"node", Json::array({"A", "h", 1, "", "ME"})}}), "");
}

}  // namespace
}  // namespace vx::pacs
