// The received-image registry: pair rules, eviction, forgets, destroyed
// windows and the receiving window, as sequences of operations.
#include <set>

#include <gtest/gtest.h>

#include "registry.h"
#include "window_labels.h"

namespace vx::dimse {
namespace {

// The function from exists() keeps a pointer to this object, so it must outlive the store and stay
// where it is. In return, a test can open or close windows by editing the set, and the store sees
// that at its next question.
struct Windows {
  std::set<std::string> open;
  WindowExists exists() {
    return [this](const std::string& label) { return open.count(label) > 0; };
  }
};

SharedBytes bytes(std::size_t n, std::uint8_t fill = 1) { return share(Bytes(n, fill)); }

// One step of a sequence: an operation and what it must give.
struct Step {
  enum Op { Push, Expect, Retrieve, Take, TakeRetrieved, Forget, Destroy, Pending } op;
  std::string a;        // UID, or the label for Forget/Destroy
  std::string label;    // the caller's label for takes
  std::size_t size = 0; // bytes for Push/Retrieve
  std::string expect;   // "taken", "none", "Pushed", "Retrieved", "Refused", or the pending list joined by ","
};

// Carries out one step and turns the result into text for the table. Steps that have nothing to
// report return an empty string.
std::string run_step(ReceivedStore& store, Windows& w, const Step& s) {
  switch (s.op) {
    case Step::Push:
    case Step::Retrieve: {
      // The registration is what makes the same store call count as a retrieval instead of a push.
      // It is withdrawn right after, so that it covers this one object only.
      if (s.op == Step::Retrieve) store.register_expected(s.a);
      Stored r = store.store(s.a, bytes(s.size));
      if (s.op == Step::Retrieve) store.forget_expected(s.a);
      return r == Stored::Pushed ? "Pushed" : r == Stored::Retrieved ? "Retrieved" : "Refused";
    }
    case Step::Expect:
      store.register_expected(s.a);
      return "";
    case Step::Take:
    case Step::TakeRetrieved: {
      // Counted afresh before each take, because it decides what a first take does: with both
      // windows open it marks the entry for the partner, with one open it removes the entry.
      int open = store.open_windows_in_pair(pair_of_label(s.label));
      auto got = store.take(s.op == Step::Take ? Kind::Pushed : Kind::Retrieved, s.a, s.label, open);
      return got ? "taken" : "none";
    }
    case Step::Forget: {
      auto window = store.receiving_window();
      // The flag says whether the pair being forgotten is the one that receives pushes; only then
      // do untaken pushes go with it. With main, p1 and p1-second open, main receives, so
      // forgetting p1 passes false and main's untaken images stay.
      store.forget_pair(pair_of_label(s.a), window && pair_of_label(*window) == pair_of_label(s.a));
      return "";
    }
    case Step::Destroy: {
      // The window leaves the set before the store is told, as if it were already gone. What
      // remains is then the pair's other label if still open: destroying "second" beside "main"
      // gives 1, and destroying "p1" after "p1-second" gives 0.
      w.open.erase(s.a);
      auto [first, second] = pair_labels(pair_of_label(s.a));
      int remaining = int(first != s.a && w.open.count(first)) + int(second != s.a && w.open.count(second));
      store.drop_closed_window(s.a, pair_of_label(s.a), remaining);
      return "";
    }
    case Step::Pending: {
      std::string joined;
      // Taking the list empties it, so a second Pending step straight after the first gives an
      // empty string.
      for (auto& u : store.take_pending_uids()) joined += (joined.empty() ? "" : ",") + u;
      return joined;
    }
  }
  return "";
}

// Windows are those open at the start; Destroy steps close them one by one.
struct Sequence {
  const char* name;
  std::set<std::string> windows;
  std::vector<Step> steps;
};

TEST(Registry, Sequences) {
  using S = Step;
  // Two sequences need a closer look. After p1 takes 1.2 and its pair is forgotten, p1-second no
  // longer gets 1.2, yet the pending list still names it: that list is kept apart from the
  // entries. When "second" is destroyed, 1.1 goes because main already had it and only "second"
  // was awaited, while 1.2, taken by "second" alone, stays for main. Untaken 1.4 stays as well,
  // and 1.3, retrieved and taken by "second", goes.
  const std::vector<Sequence> sequences = {
      {"both windows: first take marks, partner's take removes",
       {"main", "second"},
       {{S::Push, "1.1", "", 10, "Pushed"},
        {S::Take, "1.1", "main", 0, "taken"},
        {S::Take, "1.1", "main", 0, "taken"},
        {S::Take, "1.1", "second", 0, "taken"},
        {S::Take, "1.1", "main", 0, "none"}}},
      {"one window: the first take removes",
       {"main"},
       {{S::Push, "1.1", "", 10, "Pushed"}, {S::Take, "1.1", "main", 0, "taken"}, {S::Take, "1.1", "main", 0, "none"}}},
      {"pushed twice: listed once",
       {"main"},
       {{S::Push, "1.1", "", 10, "Pushed"}, {S::Push, "1.1", "", 20, "Pushed"}, {S::Pending, "", "", 0, "1.1"},
        {S::Pending, "", "", 0, ""}}},
      {"expected objects are retrieved, not pending",
       {"main"},
       {{S::Retrieve, "1.2", "", 10, "Retrieved"}, {S::Pending, "", "", 0, ""},
        {S::Take, "1.2", "main", 0, "none"}, {S::TakeRetrieved, "1.2", "main", 0, "taken"}}},
      {"forget of another pair keeps untaken pushes",
       {"main", "p1", "p1-second"},
       {{S::Push, "1.1", "", 10, "Pushed"}, {S::Push, "1.2", "", 10, "Pushed"},
        {S::Take, "1.2", "p1", 0, "taken"}, {S::Forget, "p1", "", 0, ""},
        {S::Take, "1.2", "p1-second", 0, "none"}, {S::Pending, "", "", 0, "1.1,1.2"},
        {S::Take, "1.1", "main", 0, "taken"}}},
      {"forget of the receiving pair drops untaken pushes and the pending list",
       {"main", "second"},
       {{S::Push, "1.1", "", 10, "Pushed"}, {S::Retrieve, "1.2", "", 10, "Retrieved"},
        {S::Forget, "main", "", 0, ""}, {S::Pending, "", "", 0, ""}, {S::Take, "1.1", "main", 0, "none"},
        {S::TakeRetrieved, "1.2", "main", 0, "taken"}}},
      {"second destroyed while main remains",
       {"main", "second"},
       {{S::Push, "1.1", "", 10, "Pushed"}, {S::Push, "1.2", "", 10, "Pushed"},
        {S::Retrieve, "1.3", "", 10, "Retrieved"}, {S::Push, "1.4", "", 10, "Pushed"},
        {S::Take, "1.1", "main", 0, "taken"}, {S::Take, "1.2", "second", 0, "taken"},
        {S::TakeRetrieved, "1.3", "second", 0, "taken"}, {S::Destroy, "second", "", 0, ""},
        {S::Take, "1.1", "main", 0, "none"}, {S::Take, "1.2", "main", 0, "taken"},
        {S::TakeRetrieved, "1.3", "main", 0, "none"}, {S::Take, "1.4", "main", 0, "taken"}}},
      {"last window of a pair destroyed: every marked entry goes",
       {"p1", "p1-second"},
       {{S::Push, "1.1", "", 10, "Pushed"}, {S::Take, "1.1", "p1-second", 0, "taken"},
        {S::Destroy, "p1-second", "", 0, ""}, {S::Destroy, "p1", "", 0, ""}, {S::Take, "1.1", "p1", 0, "none"}}},
  };
  for (const Sequence& seq : sequences) {
    // Each sequence gets its own windows and store, so nothing carries over. The store is declared
    // second and so destroyed first, while the windows it asks about still exist.
    Windows w{seq.windows};
    ReceivedStore store(w.exists());
    for (std::size_t i = 0; i < seq.steps.size(); ++i) {
      const Step& s = seq.steps[i];
      std::string got = run_step(store, w, s);
      // An empty expectation means the step is not checked, except for Pending, where an empty
      // list is itself a result to verify.
      if (!s.expect.empty() || s.op == Step::Pending) EXPECT_EQ(got, s.expect) << seq.name << ", step " << i;
    }
  }
}

TEST(Registry, MemoryBoundEvictsOnlyTakenObjectsOldestFirst) {
  Windows w{{"main", "second"}};
  const std::uint64_t mib = 1 << 20;
  {
    ReceivedStore store(w.exists(), 520 * mib);
    ASSERT_EQ(store.store("1.1", bytes(500 * mib)), Stored::Pushed);
    // 500 + 30 is above the bound of 520, and 1.1 has not been taken, so nothing may be evicted
    // and the push is refused with the total unchanged.
    EXPECT_EQ(store.store("1.2", bytes(30 * mib)), Stored::Refused);
    EXPECT_EQ(store.total_bytes(), 500 * mib);
    store.register_expected("1.2");
    // Once expected, the same object is accepted past the bound, which brings the total to 530
    // MiB.
    EXPECT_EQ(store.store("1.2", bytes(30 * mib)), Stored::Retrieved);
    EXPECT_EQ(store.total_bytes(), 530 * mib);
  }
  {
    // The first store has gone out of scope by now, so the large buffers of the two halves are not
    // held together.
    ReceivedStore store(w.exists(), 512 * mib);
    store.store("1.1", bytes(30 * mib));
    store.store("1.2", bytes(470 * mib));
    store.take(Kind::Pushed, "1.1", "main", 2);  // marked: may be evicted
    // 500 MiB are held, but the 30 of the marked 1.1 count as available: 512 - 470 = 42.
    EXPECT_EQ(store.room_for("1.3"), 42 * mib);
    // 500 + 20 would exceed 512, so 1.1 is evicted and 470 + 20 = 490 remain.
    EXPECT_EQ(store.store("1.3", bytes(20 * mib)), Stored::Pushed);
    EXPECT_EQ(store.total_bytes(), 490 * mib);
    EXPECT_FALSE(store.has(Kind::Pushed, "1.1"));
    // Nothing marked is left to evict, so only the unused part counts: 512 - 490 = 22.
    EXPECT_EQ(store.room_for("1.4"), 22 * mib);
    store.register_expected("1.4");
    // For an expected UID the room is 1 GiB, whatever the store already holds.
    EXPECT_EQ(store.room_for("1.4"), 1073741824u);
  }
}

TEST(Registry, RetrievalEndsByGenerationFailureOrTake) {
  Windows w{{"main"}};
  ReceivedStore store(w.exists());
  store.register_expected("1.1");
  store.store("1.1", bytes(4));
  // Read before the pair is forgotten, as a retrieval would note it at its start. forget_pair
  // makes it out of date, so finishing with it reports the image as closed and leaves nothing
  // stored, although the object did arrive.
  auto g = store.generation_of(0);
  store.forget_pair(0, false);
  auto closed = store.finish_retrieval("1.1", "main", 1, g, std::nullopt);
  EXPECT_EQ(closed.error, "ปิดภาพไปแล้ว");
  EXPECT_FALSE(store.has(Kind::Retrieved, "1.1"));
  // With the current generation the same call gets past that check and finds no object, which is a
  // different message.
  auto missing = store.finish_retrieval("1.1", "main", 1, store.generation_of(0), std::nullopt);
  EXPECT_EQ(missing.error, "PACS ไม่ได้ส่งภาพนี้มา");
  store.store("1.1", bytes(4));
  // A failure passed in wins over an object that did arrive: its text is returned and the object
  // is dropped.
  auto failed = store.finish_retrieval("1.1", "main", 1, store.generation_of(0), std::string("boom"));
  EXPECT_EQ(failed.error, "boom");
  EXPECT_FALSE(store.has(Kind::Retrieved, "1.1"));
}

TEST(Registry, ReceivingWindowKeepsItsPairWhileItHasAWindow) {
  Windows w{{"p2"}};
  ReceivedStore store(w.exists());
  EXPECT_EQ(store.receiving_window(), "p2");
  w.open.insert("main");
  // The order matters: p2 was already receiving when main opened, so main does not take over until
  // p2 has closed.
  EXPECT_EQ(store.receiving_window(), "p2");
  w.open.erase("p2");
  EXPECT_EQ(store.receiving_window(), "main");
  w.open.clear();
  // With no window open there is no receiver, but this is not final: the next window to open is
  // chosen, even a pair's second one.
  EXPECT_EQ(store.receiving_window(), std::nullopt);
  w.open.insert("second");
  EXPECT_EQ(store.receiving_window(), "second");
}

}  // namespace
}  // namespace vx::dimse
