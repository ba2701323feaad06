/*
 * Starts the outside programs that tests talk to, and makes the images they exchange. A peer's
 * constructor takes a free loopback port, writes a configuration into the test's directory,
 * launches the program through Process and waits until the port accepts connections. One-off tools
 * go through run, which starts a Process, waits for its exit code and leaves the output in a log.
 * The directory must outlive the peers using it, so a test declares its TempDir before them.
 */
#include "peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace vx::dimse::testing {

// Binds to port 0, which lets the kernel choose an unused port, and reads the choice back with
// getsockname. The socket is closed again before returning, so the port is not reserved: the
// caller should bind it soon.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The caller owns the returned descriptor and must close it; after a failed connect it is already
// closed here.
int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool wait_for_port(std::uint16_t port, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Each attempt uses a new socket, because a socket is not reliably reusable after a failed
  // connect. A successful probe is closed without sending anything, so the server sees one short,
  // empty connection before the test's own. With a zero time-out no attempt is made and the result
  // is false.
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TempDir::TempDir() {
  std::random_device rd;
  // The process id together with a random number keeps test programs running at the same time out
  // of each other's directories.
  path_ = fs::temp_directory_path() / ("vx-dimse-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code is used because a destructor must not throw; a directory that
  // cannot be removed is simply left behind.
  fs::remove_all(path_, ec);
}

Process::Process(std::vector<std::string> argv, const fs::path& log) {
  pid_ = ::fork();
  if (pid_ == 0) {
    // Appending lets several commands share one log, as the repeated storescu runs of a test do.
    // If the log cannot be opened, the child keeps the parent's output.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    // execvp wants a null-terminated array of pointers; these point into argv, which stays alive
    // in the child until the program is replaced. If execvp returns, the command could not be
    // started, and _exit(127) ends the child without running the exit handlers copied from the
    // test program.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
}

Process::~Process() {
  // Covers a failed fork as well as a child that wait has already collected. Passing -1 on to kill
  // would signal every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // A child that ignores SIGTERM for 2 s is killed, and the blocking waitpid then collects it so
  // that no zombie stays.
  if (wait(std::chrono::milliseconds(2000)) == -1) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

int Process::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    // WNOHANG makes this a poll, so the deadline can be kept. It comes before the deadline check,
    // so a child that has already ended is noticed even when the time is up.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Forgetting the id once the child is collected keeps the destructor from signalling a
      // process that has since been given the same number. A second wait therefore returns -1, not
      // the exit code again.
      pid_ = -1;
      // A death by signal is reported the way shells do it: SIGTERM, number 15, gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

int run(const std::vector<std::string>& argv, const fs::path& log) {
  Process p(argv, log);
  // A command still running after 120 s gives -1, and the destructor of p then ends it, so callers
  // can treat any non-zero result as failure.
  return p.wait(std::chrono::seconds(120));
}

void write_ct(const fs::path& path, const CtSpec& s) {
  DcmFileFormat file;
  DcmDataset* ds = file.getDataset();
  // ISO_IR 192 is UTF-8. Without this element the name's bytes are still written as given, which
  // lets a test send text whose character set is not declared.
  if (s.declare_charset) ds->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
  ds->putAndInsertString(DCM_SOPClassUID, s.sop_class.c_str());
  ds->putAndInsertString(DCM_SOPInstanceUID, s.sop_uid.c_str());
  ds->putAndInsertString(DCM_StudyDate, s.study_date.c_str());
  ds->putAndInsertString(DCM_StudyTime, s.study_time.c_str());
  ds->putAndInsertString(DCM_AccessionNumber, "CT2401234");
  ds->putAndInsertString(DCM_Modality, s.modality.c_str());
  ds->putAndInsertString(DCM_StudyDescription, s.study_description.c_str());
  ds->putAndInsertString(DCM_PatientName, s.patient_name.c_str());
  ds->putAndInsertString(DCM_PatientID, s.patient_id.c_str());
  ds->putAndInsertString(DCM_PatientSex, "M");
  ds->putAndInsertString(DCM_PatientAge, "045Y");
  ds->putAndInsertString(DCM_StudyInstanceUID, s.study_uid.c_str());
  ds->putAndInsertString(DCM_SeriesInstanceUID, s.series_uid.c_str());
  ds->putAndInsertString(DCM_StudyID, "1");
  ds->putAndInsertString(DCM_SeriesNumber, s.series_number.c_str());
  ds->putAndInsertString(DCM_InstanceNumber, s.instance_number.c_str());
  ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  ds->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(s.rows));
  ds->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(s.columns));
  ds->putAndInsertUint16(DCM_BitsAllocated, 16);
  ds->putAndInsertUint16(DCM_BitsStored, 16);
  // The high bit is the stored bits minus one: 16 - 1 = 15.
  ds->putAndInsertUint16(DCM_HighBit, 15);
  ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
  std::vector<Uint16> pixels(static_cast<std::size_t>(s.rows) * s.columns);
  // Gives a repeatable pattern that depends on the position and on the UID's length, not its
  // digits. The default UID has 33 characters, so the pixels run 33, 40, 47 up to 63 * 7 + 33 =
  // 474 for an 8 by 8 image. Larger values wrap at 65536.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<Uint16>(i * 7 + s.sop_uid.size());
  ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
  E_TransferSyntax xfer = s.implicit ? EXS_LittleEndianImplicit : EXS_LittleEndianExplicit;
  OFCondition c = file.saveFile(path.c_str(), xfer);
  if (c.bad()) throw std::runtime_error(std::string("cannot write test image: ") + c.text());
}

std::vector<fs::path> write_series(const fs::path& dir, const CtSpec& base, int count) {
  fs::create_directories(dir);
  std::vector<fs::path> files;
  for (int i = 1; i <= count; ++i) {
    CtSpec s = base;
    // The UIDs extend the series UID, so image 1 of a default series has the same UID as a default
    // CtSpec. A test that adds a further image to the series must pick a number above count.
    s.sop_uid = base.series_uid + "." + std::to_string(i);
    s.instance_number = std::to_string(i);
    files.push_back(dir / ("img" + std::to_string(i) + ".dcm"));
    write_ct(files.back(), s);
  }
  return files;
}

Orthanc::Orthanc(const fs::path& dir, std::uint16_t move_port, bool check_called_aet, int scp_timeout_s,
                 const std::string& default_encoding)
    : port_(free_port()) {
  fs::create_directories(dir / "db");
  std::ofstream config(dir / "orthanc.json");
  // The optional lines each bring their own comma and stand before the fixed last entry, so the
  // JSON stays valid with or without them. The VELUMIX modality is written even when no move port
  // is given; it then points at port 1.
  config << "{\n"
         << "  \"Name\": \"test\",\n"
         << "  \"StorageDirectory\": \"" << (dir / "db").string() << "\",\n"
         << "  \"IndexDirectory\": \"" << (dir / "db").string() << "\",\n"
         << "  \"Plugins\": [],\n"
         << "  \"HttpServerEnabled\": false,\n"
         << "  \"HttpPort\": " << free_port() << ",\n"
         << "  \"DicomAet\": \"ORTHANC\",\n"
         << "  \"DicomPort\": " << port_ << ",\n"
         << "  \"DicomCheckCalledAet\": " << (check_called_aet ? "true" : "false") << ",\n"
         << "  \"DicomAlwaysAllowEcho\": true,\n"
         << "  \"DicomAlwaysAllowStore\": true,\n"
         << "  \"DicomAlwaysAllowFind\": true,\n"
         << "  \"DicomAlwaysAllowGet\": true,\n"
         << "  \"DicomAlwaysAllowMove\": true,\n"
         << "  \"DicomModalities\": { \"velumix\": [ \"VELUMIX\", \"127.0.0.1\", " << (move_port ? move_port : 1)
         << " ] },\n"
         << (scp_timeout_s > 0 ? "  \"DicomScpTimeout\": " + std::to_string(scp_timeout_s) + ",\n" : std::string())
         << (default_encoding.empty() ? std::string() : "  \"DefaultEncoding\": \"" + default_encoding + "\",\n")
         << "  \"StorageCompression\": false,\n"
         << "  \"SaveJobs\": false\n"
         << "}\n";
  // Closed explicitly so that the whole text is on disk before the child process reads it.
  config.close();
  process_ = std::make_unique<Process>(std::vector<std::string>{"Orthanc", (dir / "orthanc.json").string()},
                                       dir / "orthanc.log");
  // When this throws, the members already built are destroyed, so the process started above is
  // ended too.
  if (!wait_for_port(port_, std::chrono::seconds(20))) throw std::runtime_error("Orthanc did not start");
}

void store_with_storescu(const std::vector<fs::path>& files, std::uint16_t port, const std::string& called,
                         const fs::path& log, const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {"storescu", "-aec", called, "-aet", "LOADER"};
  // The extra options go in before the host, port and file names, which storescu takes as
  // positional arguments.
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back("127.0.0.1");
  argv.push_back(std::to_string(port));
  for (const auto& f : files) argv.push_back(f.string());
  if (run(argv, log) != 0) {
    // The log is appended to, so the message also holds the output of earlier commands that used
    // the same file.
    std::ifstream in(log);
    throw std::runtime_error("storescu failed: " + std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

Dcmqrscp::Dcmqrscp(const fs::path& dir) : port_(free_port()) {
  fs::create_directories(dir / "db");
  std::ofstream cfg(dir / "dcmqrscp.cfg");
  cfg << "NetworkTCPPort = " << port_ << "\nMaxPDUSize = 16384\nMaxAssociations = 16\n"
      << "HostTable BEGIN\nHostTable END\nVendorTable BEGIN\nVendorTable END\n"
      << "AETable BEGIN\nQRSCP " << (dir / "db").string() << " RW (100, 1024mb) ANY\nAETable END\n";
  cfg.close();
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"dcmqrscp", "-c", (dir / "dcmqrscp.cfg").string(), "--fork"}, dir / "qr.log");
  // Unlike Orthanc, a server that does not come up raises nothing here; the test has to ask
  // ready() before using it.
  ready_ = wait_for_port(port_, std::chrono::seconds(5));
}

}  // namespace vx::dimse::testing
