// Real DICOM peers for the tests (Orthanc and DCMTK's tools), started on
// 127.0.0.1 inside the test's own network namespace, and generated data.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vx::dimse::testing {

namespace fs = std::filesystem;

std::uint16_t free_port();
// A TCP connection to 127.0.0.1 at the port, or -1.
int connect_to(std::uint16_t port);
bool wait_for_port(std::uint16_t port, std::chrono::milliseconds timeout);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A child process, ended (SIGTERM, then SIGKILL) when this goes.
class Process {
 public:
  Process(std::vector<std::string> argv, const fs::path& log);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Waits for the exit; the exit code, or -1 after the time-out.
  int wait(std::chrono::milliseconds timeout);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Runs a command to its end; its exit code (output into the log).
int run(const std::vector<std::string>& argv, const fs::path& log);

struct CtSpec {
  std::string patient_id = "000012345";
  std::string patient_name = "DOE^JOHN";  // raw bytes
  bool declare_charset = false;
  std::string study_uid = "1.2.826.0.1.3680043.10.1467.1";
  std::string study_date = "20240105";
  std::string study_time = "1000";
  std::string modality = "CT";
  std::string study_description = "CT BRAIN";
  std::string series_uid = "1.2.826.0.1.3680043.10.1467.1.1";
  std::string series_number = "1";
  std::string sop_uid = "1.2.826.0.1.3680043.10.1467.1.1.1";
  std::string instance_number = "1";
  std::string sop_class = "1.2.840.10008.5.1.4.1.1.2";
  int rows = 8;
  int columns = 8;
  bool implicit = false;
};

// Writes a small CT image (16-bit pixels) as a Part 10 file.
void write_ct(const fs::path& path, const CtSpec& spec);

// A generated series of `count` images in one study.
std::vector<fs::path> write_series(const fs::path& dir, const CtSpec& base, int count);

// Orthanc with its own storage, answering to ORTHANC, with the modality
// VELUMIX registered at the given port for C-MOVE.
class Orthanc {
 public:
  // scp_timeout_s: Orthanc ends an association idle that long (0: its default).
  // default_encoding: the character set of its C-FIND answers ("": Latin1).
  Orthanc(const fs::path& dir, std::uint16_t move_port = 0, bool check_called_aet = true, int scp_timeout_s = 0,
          const std::string& default_encoding = "");
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_;
  std::unique_ptr<Process> process_;
};

// DCMTK's dcmqrscp in fork mode, answering to QRSCP, with its database in dir/db.
class Dcmqrscp {
 public:
  explicit Dcmqrscp(const fs::path& dir);
  std::uint16_t port() const { return port_; }
  bool ready() const { return ready_; }

 private:
  std::uint16_t port_;
  std::unique_ptr<Process> process_;
  bool ready_ = false;
};

// Stores files into a peer with storescu (test set-up, not the code under test).
void store_with_storescu(const std::vector<fs::path>& files, std::uint16_t port, const std::string& called,
                         const fs::path& log, const std::vector<std::string>& extra = {});

}  // namespace vx::dimse::testing
