/*
 * Tests the placement arithmetic directly and the window commands through a Shell built on a
 * FakeHost. The fixture registers the commands, replaces the statistics callbacks and builds the
 * main window before each test. A test then calls run, which looks up the handler and passes it
 * the label of the calling window. The effects are read back from the host's logs, window map and
 * events, and from the usage keys in counted. Tests make a window go away by erasing it from the
 * host's map, which sends no event.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "commands.h"
#include "fake_host.h"
#include "placement.h"
#include "shell_commands.h"
#include "windows.h"

namespace vx {
namespace {

using testing::FakeHost;

// The product is cut toward zero, so 1.01 gives 40.4 and then 40. NaN gives 0, and products beyond
// 32 bits stop at the nearest limit.
TEST(Placement, OffsetIsFortyTimesTheScaleTruncated) {
  const std::pair<double, std::int32_t> cases[] = {
      {1.0, 40}, {1.25, 50}, {1.5, 60}, {1.75, 70}, {2.0, 80}, {1.01, 40}, {-1.5, -60},
      {std::nan(""), 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN},
  };
  for (auto [scale, offset] : cases) EXPECT_EQ(placement_offset(scale), offset) << scale;
}

TEST(Placement, MonitorsAtOnePositionCountOnce) {
  auto list = distinct_monitors({FakeHost::monitor("a", 0, 0), FakeHost::monitor("mirror", 0, 0),
                                 FakeHost::monitor("b", 1920, 0)});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "b");
  EXPECT_EQ(other_monitor(list, list[0])->name, "b");
  EXPECT_FALSE(other_monitor({list[0]}, list[0]).has_value());
  // The monitor's own scale sets the offset: 40 times 1.5 is 60, added to the corner at 1920, 0.
  auto p = placement_on(FakeHost::monitor("b", 1920, 0, 1.5));
  EXPECT_EQ(p.x, 1980);
  EXPECT_EQ(p.y, 60);
}

// The key stays within 1 to 3, so no monitors count as one and five count as three. Titles show
// the pair number plus one, while pair 0 keeps the plain title.
TEST(Placement, DisplayKeysAndTitles) {
  EXPECT_EQ(displays_key(0), "displays.1");
  EXPECT_EQ(displays_key(2), "displays.2");
  EXPECT_EQ(displays_key(5), "displays.3");
  EXPECT_EQ(pair_window_title("Velumix", 0), "Velumix");
  EXPECT_EQ(pair_window_title("Velumix", 1), "Velumix (คนไข้อีกคน 2)");
  EXPECT_EQ(pair_window_title("Velumix", 2), "Velumix (คนไข้อีกคน 3)");
}

class WindowCommands : public ::testing::Test {
 protected:
  WindowCommands() : shell(host, config::build_app_config()) {
    register_shell_commands(shell);
    register_window_commands(shell);
    // Recording the keys in call order lets a test check both what was counted and that nothing
    // else was.
    shell.statistics.count_usage = [this](std::string_view key) { counted.emplace_back(key); };
    shell.statistics.count_environment = [] {};
    host.monitor_list = {FakeHost::monitor("left", 0, 0)};
    host.build_window(shell.config.windows.front());
  }

  // The command has to be a known name, because the lookup result is dereferenced directly.
  Answer run(std::string_view command, const std::string& label = "main") {
    Call call;
    call.command = std::string(command);
    call.label = label;
    return shell.commands.handler(*find_command(command))(call);
  }

  // Declared before shell, which is constructed from it: members are initialised in declaration
  // order and destroyed in reverse.
  FakeHost host;
  Shell shell;
  std::vector<std::string> counted;
};

// With main open, two calls reach the limit of three pairs and the next is refused. Once p1 is
// gone its number is used again, so the search starts from the lowest pair each time.
TEST_F(WindowCommands, NewWindowTakesTheFirstFreePairUpToTheLimit) {
  EXPECT_EQ(run("new_window").kind(), Answer::Kind::Json);
  EXPECT_EQ(run("new_window").kind(), Answer::Kind::Json);
  EXPECT_EQ(host.build_log, (std::vector<std::string>{"main", "p1", "p2"}));
  EXPECT_EQ(host.windows["p1"].settings.title, "Velumix (คนไข้อีกคน 2)");
  EXPECT_TRUE(host.windows["p1"].maximized);
  EXPECT_EQ(host.windows["p1"].position.x, 40);
  Answer full = run("new_window");
  ASSERT_TRUE(full.is_error());
  EXPECT_EQ(full.error_text(), "เปิดได้ไม่เกิน 3 คนไข้พร้อมกัน: ปิดหน้าต่างที่อ่านเสร็จแล้วก่อน");
  host.windows.erase("p1");
  EXPECT_FALSE(run("new_window").is_error());
  EXPECT_EQ(host.build_log.back(), "p1");
}

// Pair 0 is free here while p1 stays open, so the new window is main again and its title carries
// no number.
TEST_F(WindowCommands, NewWindowRebuildsMainWithItsPlainTitle) {
  host.windows.erase("main");
  host.build_window([&] {
    auto s = shell.config.windows.front();
    s.label = "p1";
    return s;
  }());
  EXPECT_FALSE(run("new_window", "p1").is_error());
  EXPECT_EQ(host.windows["main"].settings.title, "Velumix");
  EXPECT_EQ(host.focus_log.back(), "main");
}

TEST_F(WindowCommands, WindowLabelsListsEveryOpenWindow) {
  EXPECT_EQ(run("window_labels").value(), Json(host.window_labels()));
  EXPECT_FALSE(run("new_window").is_error());
  const Json labels = run("window_labels").value();
  EXPECT_NE(std::find(labels.begin(), labels.end(), Json("p1")), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), Json("main")), labels.end());
}

// The call from p1 counts nothing. The first call from main counts the start and the monitors, and
// a repeat adds no keys.
TEST_F(WindowCommands, StartWindowsOnOneMonitorCountsAndOpensNothing) {
  EXPECT_EQ(run("start_windows", "p1").kind(), Answer::Kind::Json);
  EXPECT_TRUE(counted.empty());
  EXPECT_EQ(run("extended_desktop").value(), false);
  EXPECT_EQ(run("start_windows").kind(), Answer::Kind::Json);
  EXPECT_EQ(counted, (std::vector<std::string>{"start", "displays.1"}));
  EXPECT_FALSE(host.has_window("second"));
  run("start_windows");
  EXPECT_EQ(counted.size(), 2u);
}

TEST_F(WindowCommands, StartWindowsOpensSecondOnTheOtherMonitor) {
  host.monitor_list = {FakeHost::monitor("left", 0, 0), FakeHost::monitor("mirror", 0, 0),
                       FakeHost::monitor("right", 1920, 0, 1.5)};
  // The second window goes to the monitor main is not on, so main needs a known one.
  host.windows["main"].monitor = "left";
  EXPECT_EQ(run("extended_desktop").value(), true);
  EXPECT_EQ(run("start_windows").kind(), Answer::Kind::Json);
  // Three monitors are listed, but left and mirror share a position, so two are counted.
  EXPECT_EQ(counted, (std::vector<std::string>{"start", "displays.2"}));
  ASSERT_TRUE(host.has_window("second"));
  EXPECT_EQ(host.windows["second"].position.x, 1980);
  EXPECT_EQ(host.windows["second"].position.y, 60);
  EXPECT_TRUE(host.windows["second"].maximized);
  EXPECT_TRUE(host.windows["main"].maximized);
  EXPECT_EQ(host.focus_log.back(), "main");
}

// The command acts on the other half of the caller's pair: it builds that window if it is gone,
// and otherwise restores and focuses it.
TEST_F(WindowCommands, SecondWindowBringsBackThePartner) {
  EXPECT_FALSE(run("second_window").is_error());
  ASSERT_TRUE(host.has_window("second"));
  host.windows["main"].minimized = true;
  EXPECT_FALSE(run("second_window", "second").is_error());
  EXPECT_FALSE(host.windows["main"].minimized);
  EXPECT_EQ(host.focus_log.back(), "main");
  host.windows.erase("main");
  EXPECT_FALSE(run("second_window", "second").is_error());
  EXPECT_EQ(host.build_log.back(), "main");
}

TEST_F(WindowCommands, WindowDestroyedRunsCleanupsInOrderThenSaysBye) {
  std::vector<std::string> order;
  shell.window_cleanups.push_back([&](const std::string& l) { order.push_back("cache:" + l); });
  shell.window_cleanups.push_back([&](const std::string& l) { order.push_back("archives:" + l); });
  // The pair number in the bye message comes from the label, so p1-second reports pair 1.
  on_window_event(shell, {host::WindowEvent::Type::Destroyed, "p1-second"});
  EXPECT_EQ(order, (std::vector<std::string>{"cache:p1-second", "archives:p1-second"}));
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].second, R"({"from":"app","pair":1,"message":{"type":"bye"}})");
}

// The focus event sets the target. When that window is gone the target is main, and with no window
// left it is an empty string.
TEST_F(WindowCommands, TargetWindowFallsBackWhenTheLastFocusedIsGone) {
  host.build_window([&] {
    auto s = shell.config.windows.front();
    s.label = "p1-second";
    return s;
  }());
  on_window_event(shell, {host::WindowEvent::Type::Focused, "p1-second"});
  EXPECT_EQ(shell.target_window(), "p1-second");
  host.windows.erase("p1-second");
  EXPECT_EQ(shell.target_window(), "main");
  host.windows.erase("main");
  EXPECT_EQ(shell.target_window(), "");
}

// Asking from second does not use up the prompt: main still gets its single true afterwards.
TEST_F(WindowCommands, UpdateStartPromptOnceAndOnlyForMain) {
  EXPECT_EQ(run("update_start_prompt", "second").value(), false);
  EXPECT_EQ(run("update_start_prompt", "main").value(), true);
  EXPECT_EQ(run("update_start_prompt", "main").value(), false);
}

}  // namespace
}  // namespace vx
