// dimse_image: C-MOVE through the own receiver, C-GET with the class search
// and its cache, single flight per instance, a forget during a retrieval.
#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "dataset.h"
#include "module_fixture.h"
#include "peers.h"
#include "scripted_peer.h"
#include "tables.h"

namespace vx::dimse {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// A success becomes a fixed text, so EXPECT_EQ on the result prints the real error message when an
// answer fails unexpectedly.
std::string error_of(const Answer& a) { return a.is_error() ? a.error_text() : "(no error)"; }

// `retrieve` selects "move" or "get". `ownAet` is fixed to VELUMIX, so a receiver listening under
// another AE title does not match this node.
Json node(std::uint16_t port, const std::string& retrieve, const std::string& aet = "ORTHANC") {
  return {{"aet", aet}, {"host", "127.0.0.1"}, {"port", port}, {"retrieve", retrieve}, {"ownAet", "VELUMIX"}};
}

Json image_args(const Json& node, const CtSpec& spec) {
  return {{"node", node}, {"studyUid", spec.study_uid}, {"seriesUid", spec.series_uid}, {"sopUid", spec.sop_uid}};
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Skips the file meta information, which may differ between writers, so that only data sets are
// compared. 128 preamble bytes, 4 of "DICM" and an 8-byte element header put the group length
// value at 140, little-endian. It counts the bytes after offset 144: a value of 200 puts the data
// set at 344. The file must hold at least 144 bytes.
std::vector<std::uint8_t> data_set_of(const std::vector<std::uint8_t>& file) {
  std::size_t group = file[140] | file[141] << 8 | file[142] << 16 | file[143] << 24;
  return {file.begin() + 144 + static_cast<long>(group), file.end()};
}

// Starts an Orthanc loaded with one CT and two RT Dose instances, all in one study but in two
// series. The receiver port is chosen before Orthanc starts because Orthanc is given it at
// construction; a test that wants C-MOVE to arrive must listen on exactly that port.
class OrthancRetrieval : public ::testing::Test {
 protected:
  void SetUp() override {
    receiver_port_ = free_port();
    orthanc_ = std::make_unique<Orthanc>(dir_.path(), receiver_port_);
    ct_.series_uid = ct_.study_uid + ".1";
    ct_.sop_uid = ct_.series_uid + ".1";
    write_ct(dir_ / "ct.dcm", ct_);
    dose_ = ct_;
    dose_.series_uid = ct_.study_uid + ".2";
    dose_.sop_class = "1.2.840.10008.5.1.4.1.1.481.2";  // RT Dose: not among the offered classes
    dose_.modality = "RTDOSE";
    // The loop leaves `dose_.sop_uid` at the second instance, so tests copy `dose_` and set the
    // UID they want.
    for (int i = 1; i <= 2; ++i) {
      dose_.sop_uid = dose_.series_uid + "." + std::to_string(i);
      write_ct(dir_ / ("dose" + std::to_string(i) + ".dcm"), dose_);
    }
    store_with_storescu({dir_ / "ct.dcm", dir_ / "dose1.dcm", dir_ / "dose2.dcm"}, orthanc_->port(), "ORTHANC",
                        dir_ / "load.log");
  }
  TempDir dir_;
  std::uint16_t receiver_port_ = 0;
  std::unique_ptr<Orthanc> orthanc_;
  CtSpec ct_, dose_;
};

TEST_F(OrthancRetrieval, MoveThroughTheOwnReceiver) {
  ModuleFixture f;
  Json move = node(orthanc_->port(), "move");
  // The three attempts go from no receiver, to a receiver under the wrong AE title, to the
  // matching one. The first two must fail with their own message: first that the receiver has to
  // be turned on, then that its AE title differs from the setting.
  EXPECT_EQ(error_of(f.module.image(f.call("dimse_image", image_args(move, ct_)))),
            "ดึงภาพแบบ C-MOVE ต้องเปิดตัวรับภาพของเครื่องนี้ก่อน (Settings › PACS)");
  ASSERT_EQ(error_of(f.listen("OTHER", receiver_port_, true)), "(no error)");
  EXPECT_EQ(error_of(f.module.image(f.call("dimse_image", image_args(move, ct_)))),
            "AE title ของตัวรับภาพไม่ตรงกับที่ตั้งไว้: กดบันทึกใน Settings › PACS อีกครั้ง");
  // Listens again on the same port under the right title, which has to take the place of the
  // "OTHER" receiver.
  ASSERT_EQ(error_of(f.listen("VELUMIX", receiver_port_, true)), "(no error)");
  Answer a = f.module.image(f.call("dimse_image", image_args(move, ct_)));
  ASSERT_FALSE(a.is_error()) << a.error_text();
  EXPECT_EQ(data_set_of(*a.data()), data_set_of(read_file(dir_ / "ct.dcm")));
  EXPECT_TRUE(f.module.store().take_pending_uids().empty());  // filed as retrieved, not announced
  EXPECT_EQ(f.host.received_count(), 0);
  // The answer already carries the bytes, so no copy may stay behind in the store once the image
  // is delivered.
  EXPECT_FALSE(f.module.store().has(Kind::Retrieved, ct_.sop_uid));
}

TEST_F(OrthancRetrieval, GetWithTheClassSearchAndItsCache) {
  ModuleFixture f;
  Json get = node(orthanc_->port(), "get");
  Answer ct = f.module.image(f.call("dimse_image", image_args(get, ct_)));
  ASSERT_FALSE(ct.is_error()) << ct.error_text();
  EXPECT_EQ(data_set_of(*ct.data()), data_set_of(read_file(dir_ / "ct.dcm")));
  // The outer optional is empty: fetching the CT left no entry at all for its series, unlike a
  // remembered entry whose inner class is empty.
  EXPECT_EQ(f.module.retriever().cached_class(ct_.series_uid), std::nullopt);

  CtSpec first = dose_;
  first.sop_uid = dose_.series_uid + ".1";
  Answer dose = f.module.image(f.call("dimse_image", image_args(get, first)));
  ASSERT_FALSE(dose.is_error()) << dose.error_text();
  EXPECT_EQ(data_set_of(*dose.data()), data_set_of(read_file(dir_ / "dose1.dcm")));
  auto cached = f.module.retriever().cached_class(dose_.series_uid);
  // Two levels are checked: the outer optional says the series has an entry, the inner one that a
  // class was found for it. Only then may `**cached` be read.
  ASSERT_TRUE(cached && *cached);
  EXPECT_EQ(**cached, dose_.sop_class);

  CtSpec second = dose_;
  second.sop_uid = dose_.series_uid + ".2";
  // Same series, other instance: the entry made by the first dose image exists by now, and the
  // retrieval must succeed with it in place.
  Answer again = f.module.image(f.call("dimse_image", image_args(get, second)));
  ASSERT_FALSE(again.is_error()) << again.error_text();
}

// The receiver listens under the matching title, so the local checks pass and the request reaches
// the peer. The expected text then says that the PACS does not know VELUMIX and that its AE title,
// IP and port must be registered there.
TEST(DcmqrscpRetrieval, UnknownMoveDestination) {
  ModuleFixture f;
  TempDir dir;
  Dcmqrscp qr(dir.path());
  ASSERT_TRUE(qr.ready());
  const std::uint16_t port = qr.port();
  CtSpec spec;
  write_ct(dir / "ct.dcm", spec);
  store_with_storescu({dir / "ct.dcm"}, port, "QRSCP", dir / "load.log");
  ASSERT_EQ(error_of(f.listen("VELUMIX", free_port(), true)), "(no error)");
  EXPECT_EQ(error_of(f.module.image(f.call("dimse_image", image_args(node(port, "move", "QRSCP"), spec)))),
            "PACS ไม่รู้จักเครื่องนี้ (VELUMIX): ให้ IT ลงทะเบียน AE title, IP และ port ของเครื่องนี้ใน PACS");
}

// A C-GET peer: one bad sub-operation (answered 0xC000), then the instance;
// `before_final` runs before the final C-GET-RSP.
std::function<void(Script&)> get_script(const CtSpec& spec, std::atomic<int>& associations,
                                        std::function<void()> before_final = {}) {
  // `spec` and `associations` are held by reference and used on the peer's thread, so a test must
  // declare them before its ScriptedPeer, whose destructor joins that thread. `before_final` is
  // copied.
  return [&spec, &associations, before_final](Script& s) {
    ++associations;
    // Accepts the C-GET context and those CT contexts that propose Explicit VR Little Endian
    // first; every other context is refused.
    auto rq = s.accept(16384, [](const ul::ProposedContext& pc) {
      return pc.abstract_syntax == kStudyRootGet ||
             (pc.abstract_syntax == "1.2.840.10008.5.1.4.1.1.2" && pc.transfer_syntaxes[0] == kExplicitLittle);
    }, std::string(kExplicitLittle));
    std::uint8_t ct_context = 0;
    for (auto& pc : rq.contexts) {
      if (pc.abstract_syntax == "1.2.840.10008.5.1.4.1.1.2") ct_context = pc.id;
    }
    // Takes the C-GET request with its identifier off the connection, so that the next message
    // read is the answer to a sub-operation.
    s.read_message();
    // Sends one C-STORE request with a data set holding only the SOP Instance UID, then returns
    // the status from the answer. The data set type 0 announces that a data set follows.
    auto sub = [&](const std::string& uid, std::uint16_t id) {
      s.send_command(ct_context, {CommandElement::uid(field::kAffectedSopClass, "1.2.840.10008.5.1.4.1.1.2"),
                                  CommandElement::us(field::kCommandField, command::kStoreRq),
                                  CommandElement::us(field::kMessageId, id), CommandElement::us(field::kDataSetType, 0),
                                  CommandElement::uid(field::kAffectedSopInstance, uid)});
      s.send_data(ct_context, encode_keys({{0x0008, 0x0018, "UI", uid}}, std::string(kExplicitLittle)));
      return parse_command_set(s.read_message().first).status;
    };
    // The refused instance comes first, so the run also shows that one bad sub-operation does not
    // spoil the wanted one after it. A throw here ends up in `ScriptedPeer::error()`.
    if (sub("1.2.x", 1) != 0xC000) throw std::runtime_error("bad sub-operation not refused");
    if (sub(spec.sop_uid, 2) != 0x0000) throw std::runtime_error("sub-operation not stored");
    if (before_final) before_final();
    s.send_command(1, response(command::kGetRsp, 0x0000));
    s.read();
    s.send(ul::encode(ul::ReleaseRp{}));
  };
}

// The peer holds its final answer for 200 ms and the second window asks about 50 ms after the
// first, so the two calls overlap. The peer would serve two connections, so a second retrieval
// would show up as a count of 2.
TEST(ScriptedRetrieval, TwoWindowsFetchingOneImageRetrieveItOnce) {
  ModuleFixture f;
  f.host.windows = {"main", "second"};
  CtSpec spec;
  std::atomic<int> associations{0};
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  ScriptedPeer peer(get_script(spec, associations, [&] { std::this_thread::sleep_for(200ms); }), 2);
  Json get = node(peer.port(), "get", "ANY");
  auto fetch = [&](const std::string& label) {
    // `label` is copied because the task outlives this call of `fetch`; the rest may be referenced
    // since both futures are awaited before the test ends.
    return std::async(std::launch::async, [&, label] {
      return f.module.image(f.call("dimse_image", image_args(get, spec), label));
    });
  };
  auto a = fetch("main");
  std::this_thread::sleep_for(50ms);
  auto b = fetch("second");
  Answer ra = a.get(), rb = b.get();
  EXPECT_FALSE(ra.is_error()) << ra.error_text();
  EXPECT_FALSE(rb.is_error()) << rb.error_text();
  EXPECT_EQ(associations.load(), 1);
  EXPECT_EQ(peer.error(), "");
  EXPECT_FALSE(f.module.store().has(Kind::Retrieved, spec.sop_uid));
  EXPECT_TRUE(f.module.store().take_pending_uids().empty());
}

// The forget runs on the peer's thread after the instance was stored but before the final C-GET
// response. The retrieval then ends for a closed image: the answer must say so ("the image is
// already closed") and the stored instance must be gone.
TEST(ScriptedRetrieval, ForgetDuringARetrieval) {
  ModuleFixture f;
  CtSpec spec;
  std::atomic<int> associations{0};
  ScriptedPeer peer(get_script(spec, associations, [&] { f.module.forget(f.call("dimse_forget", {})); }));
  Answer a = f.module.image(f.call("dimse_image", image_args(node(peer.port(), "get", "ANY"), spec)));
  EXPECT_EQ(error_of(a), "ปิดภาพไปแล้ว");
  EXPECT_FALSE(f.module.store().has(Kind::Retrieved, spec.sop_uid));
}

// A C-GET peer that keeps its association: it serves the C-GET requests as
// they come, each with its instance (the SOP UID is read from the request),
// counting requests; `after_first` ends the first association its own way
// once one image was served (nothing: the peer keeps it).
std::function<void(Script&)> keeping_script(std::atomic<int>& associations, std::atomic<int>& requests,
                                            std::function<void(Script&)> after_first = {}) {
  return [&associations, &requests, after_first](Script& s) {
    // The number decides whether `after_first` applies: only association 1 is ended that way, so
    // the next one serves normally.
    int association = ++associations;
    auto rq = s.accept(1048576, {}, std::string(kExplicitLittle));
    std::uint8_t ct_context = 0;
    // Keeps the first CT context. Zero can mark "none yet" because presentation context IDs are
    // odd numbers from 1.
    for (auto& pc : rq.contexts) {
      if (pc.abstract_syntax == "1.2.840.10008.5.1.4.1.1.2" && !ct_context) ct_context = pc.id;
    }
    for (int served = 0;; ++served) {
      // Checked before the read, so after the first image the peer acts at once, without waiting
      // for another request.
      if (served == 1 && association == 1 && after_first) return after_first(s);
      ul::ReadPdu first = s.read();
      if (std::holds_alternative<ul::ReleaseRq>(first.pdu)) return s.send(ul::encode(ul::ReleaseRp{}));
      // The request's command and identifier: the SOP UID is its last value.
      auto& pdvs = std::get<ul::PData>(first.pdu).pdvs;
      Bytes identifier;
      // Command and identifier may share a PDU or come in two. With fewer than two PDVs the
      // identifier is read from the next PDU. Either way it is taken from one PDV, so it must not
      // be split. Offsets count from the start of the PDU body.
      if (pdvs.size() < 2) {
        auto more = s.read();
        auto& v = std::get<ul::PData>(more.pdu).pdvs.back();
        identifier.assign(more.body->begin() + static_cast<long>(v.offset),
                          more.body->begin() + static_cast<long>(v.offset + v.length));
      } else {
        auto& v = pdvs.back();
        identifier.assign(first.body->begin() + static_cast<long>(v.offset),
                          first.body->begin() + static_cast<long>(v.offset + v.length));
      }
      std::string sop = Identifier::read(identifier, std::string(kExplicitLittle)).text(0x0008, 0x0018);
      ++requests;
      s.send_command(ct_context, {CommandElement::uid(field::kAffectedSopClass, "1.2.840.10008.5.1.4.1.1.2"),
                                  CommandElement::us(field::kCommandField, command::kStoreRq),
                                  CommandElement::us(field::kMessageId, 1), CommandElement::us(field::kDataSetType, 0),
                                  CommandElement::uid(field::kAffectedSopInstance, sop)});
      s.send_data(ct_context, encode_keys({{0x0008, 0x0018, "UI", sop}}, std::string(kExplicitLittle)));
      // Consumes the C-STORE answer, without checking its status; left unread, it would be taken
      // for the next C-GET request by the following round.
      s.read_message();
      s.send_command(1, response(command::kGetRsp, 0x0000));
    }
  };
}

// Only the SOP UID varies: `instance(3)` is the default series UID plus ".3", in the same study
// and series as the others.
CtSpec instance(int n) {
  CtSpec spec;
  spec.sop_uid = spec.series_uid + "." + std::to_string(n);
  return spec;
}

// The peer serves a single connection, so all four images have to come over the one association.
// The short idle time must be in the settings before the module is built from them.
TEST(KeptRetrieval, ImagesOfANodeShareOneAssociation) {
  Settings settings = quick_settings();
  settings.retrieve_idle_time = 300ms;
  ModuleFixture f(settings);
  std::atomic<int> associations{0}, requests{0};
  ScriptedPeer peer(keeping_script(associations, requests));
  Json get = node(peer.port(), "get", "ANY");
  for (int n = 1; n <= 4; ++n) {
    Answer a = f.module.image(f.call("dimse_image", image_args(get, instance(n))));
    EXPECT_FALSE(a.is_error()) << a.error_text();
  }
  EXPECT_EQ(associations.load(), 1);
  EXPECT_EQ(requests.load(), 4);
  EXPECT_EQ(f.module.retriever().kept_count(), 1u);
  // Idle for longer than the idle time, it is released (the peer answers and the script ends).
  for (int i = 0; i < 200 && f.module.retriever().kept_count() > 0; ++i) std::this_thread::sleep_for(10ms);
  // The wait above gives up after 200 steps of 10 ms, about 2 s, so an association that is not
  // released fails here and does not hang the test.
  EXPECT_EQ(f.module.retriever().kept_count(), 0u);
  EXPECT_EQ(peer.error(), "");
}

TEST(KeptRetrieval, APeerThatLetGoOfTheAssociationCostsNoImage) {
  struct Case {
    const char* name;
    std::function<void(Script&)> after_first;
  };
  // The first two peers act right after the first image, while the association is idle. The third
  // waits for the second request and aborts in reply, so that request is already sent when the
  // association is lost.
  const Case cases[] = {
      {"closes the connection", [](Script& s) { s.socket().close(); }},
      {"asks to release it", [](Script& s) {
         s.send(ul::encode(ul::ReleaseRq{}));
         s.read();
       }},
      {"aborts the next request", [](Script& s) {
         s.read();
         s.send(ul::encode(ul::Abort{2, 0}));
       }},
  };
  Settings settings = quick_settings();
  settings.retrieve_idle_time = 300ms;
  for (const Case& c : cases) {
    ModuleFixture f(settings);
    std::atomic<int> associations{0}, requests{0};
    ScriptedPeer peer(keeping_script(associations, requests, c.after_first), 2);
    Json get = node(peer.port(), "get", "ANY");
    for (int n = 1; n <= 2; ++n) {
      // 100 ms is well below the idle time of 300 ms, so it is the peer that ends the association,
      // not the idle release.
      if (n == 2) std::this_thread::sleep_for(100ms);  // the peer has acted
      Answer a = f.module.image(f.call("dimse_image", image_args(get, instance(n))));
      EXPECT_FALSE(a.is_error()) << c.name << ": " << a.error_text();
    }
    EXPECT_EQ(associations.load(), 2) << c.name;
    // Still 2 for the aborting peer: it reads the lost request in `after_first`, which does not
    // count it, and only the repeat on the second association is counted.
    EXPECT_EQ(requests.load(), 2) << c.name;
  }
}

// Indexes 0 to 2000 make 2001 entries, all still held. The next new series empties the cache
// before it is added, which leaves 1 and not 2002.
TEST(ScriptedRetrieval, SeriesClassCacheIsBounded) {
  ModuleFixture f;
  for (int i = 0; i <= 2000; ++i) f.module.retriever().remember_series_class("1.2." + std::to_string(i), std::nullopt);
  EXPECT_EQ(f.module.retriever().cached_series(), 2001u);
  f.module.retriever().remember_series_class("1.3", std::string("1.2.3"));
  EXPECT_EQ(f.module.retriever().cached_series(), 1u);
}

}  // namespace
}  // namespace vx::dimse
