// The driver of scripts/bench/dimse-bench.sh: generates data and runs this
// program's DICOM operations so their time can be set beside DCMTK's tools.
//   dimse_bench gen <dir> <count>
//   dimse_bench series <port> <aet> <studyUid>
//   dimse_bench send <port> <aet> <file>...
//   dimse_bench listen <port> <count>       (prints "ready", ends after count objects)
//   dimse_bench images <port> <aet> <count> <parallel>   (C-GET of the generated series)
//   dimse_bench trickle <port>   (the receiver with 8 peers each sending one byte every 20 s
//                                 inside a C-STORE; prints "ready" once they all send, ends on stdin's end)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <atomic>
#include <thread>

#include "dimse_module.h"
#include "peers.h"
#include "send.h"
#include "store_associations.h"
#include "series.h"
#include "slow_sender.h"

using namespace vx::dimse;

namespace {

Peer peer(const char* port, const char* aet) {
  return Peer{aet, "127.0.0.1", static_cast<std::uint16_t>(std::stoi(port)), "VELUMIX", false};
}

// The whole file in one read, as the program's own file reading does.
std::vector<std::uint8_t> read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!in) throw std::runtime_error("cannot read " + p);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  Settings settings;
  try {
    if (mode == "gen" && argc == 4) {
      testing::CtSpec spec;
      spec.rows = spec.columns = 512;
      testing::write_series(argv[2], spec, std::stoi(argv[3]));
      std::cout << spec.study_uid << "\n";
      return 0;
    }
    if (mode == "series" && argc == 5) {
      auto series = find_series(peer(argv[2], argv[3]), argv[4], settings);
      std::size_t n = 0;
      for (auto& s : series.series) n += s.sops.size();
      std::cerr << n << " instances\n";
      return 0;
    }
    if (mode == "listen" && argc == 4) {
      Module module(settings, HostHooks{[](const std::string&) { return false; }, {}, nullptr, {}});
      auto error = module.receiver().listen("VELUMIX", static_cast<std::uint16_t>(std::stoi(argv[2])), true, [](int) {});
      if (error) throw std::runtime_error(*error);
      std::cout << "ready" << std::endl;
      std::size_t want = std::stoul(argv[3]), got = 0;
      while (got < want) {
        got += module.store().take_pending_uids().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return 0;
    }
    if (mode == "images" && argc == 6) {
      Module module(settings, HostHooks{[](const std::string&) { return false; }, {}, nullptr, {}});
      testing::CtSpec spec;
      int count = std::stoi(argv[4]);
      std::atomic<int> next{1}, failures{0};
      std::vector<std::thread> workers;
      for (int w = 0; w < std::stoi(argv[5]); ++w) {
        workers.emplace_back([&] {
          for (int i = next++; i <= count; i = next++) {
            try {
              module.retriever().image(peer(argv[2], argv[3]), spec.study_uid, spec.series_uid,
                                       spec.series_uid + "." + std::to_string(i), "main");
            } catch (const std::exception& e) {
              if (failures++ == 0) std::cerr << e.what() << "\n";
            }
          }
        });
      }
      for (auto& w : workers) w.join();
      return failures == 0 ? 0 : 1;
    }
    if (mode == "trickle" && argc == 3) {
      Module module(settings, HostHooks{[](const std::string&) { return false; }, {}, nullptr, {}});
      auto port = static_cast<std::uint16_t>(std::stoi(argv[2]));
      auto error = module.receiver().listen("VELUMIX", port, true, [](int) {});
      if (error) throw std::runtime_error(*error);
      std::vector<std::unique_ptr<testing::SlowSender>> tricklers;
      for (int i = 0; i < 8; ++i) {
        tricklers.push_back(std::make_unique<testing::SlowSender>(port, "1.2.7." + std::to_string(i + 1), 100, 1,
                                                                  std::chrono::seconds(20)));
      }
      for (auto& t : tricklers) {
        while (!t->sending() && t->outcome() == testing::SlowSender::Outcome::Running) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
      std::cout << "ready " << module.receiver().live_associations() << std::endl;
      std::string line;
      while (std::getline(std::cin, line)) {
      }
      return 0;
    }
    if (mode == "send" && argc >= 5) {
      StoreAssociations sending(settings);
      for (int i = 4; i < argc; ++i) sending.send(peer(argv[2], argv[3]), read_file(argv[i]));
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 2;
}
