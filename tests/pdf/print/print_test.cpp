#include "pdf/print/print.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/pdf_builder.h"
#include "support/test_files.h"

extern char** environ;

namespace quiva {
namespace {

using namespace std::chrono_literals;
using testing_support::flat_pdf;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// A print server of the test's own: cupsd in the foreground on a socket in a scratch folder,
// with three raw queues (Office_A, Office_B the default, and Remote, whose device URI holds a
// user name and password). Jobs are kept in the spool folder, so a test reads back the
// document each job carried.
class CupsServer {
 public:
  CupsServer() {
    const fs::path root = dir_.path();
    for (const char* sub : {"spool/tmp", "cache", "state", "log", "home"})
      fs::create_directories(root / sub);
    socket_ = dir_ / "cups.sock";
    dir_.write("cupsd.conf", "Listen " + socket_ +
                                 "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                 "DefaultAuthType None\nMaxJobs 0\nPreserveJobHistory Yes\n"
                                 "PreserveJobFiles Yes\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                 "    Allow all\n  </Limit>\n</Policy>\n");
    std::string files = "ServerRoot " + dir_.str() + "\nRequestRoot " + (dir_ / "spool") +
                        "\nTempDir " + (dir_ / "spool/tmp") + "\nCacheDir " + (dir_ / "cache") +
                        "\nStateDir " + (dir_ / "state") +
                        "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                        "DocumentRoot /usr/share/cups/doc-root\nAccessLog " +
                        (dir_ / "log/access_log") + "\nErrorLog " + (dir_ / "log/error_log") +
                        "\nPageLog " + (dir_ / "log/page_log") + "\n";
    if (::geteuid() != 0) {
      // An unprivileged cupsd runs everything as the user who started it.
      const passwd* user = ::getpwuid(::geteuid());
      const group* grp = ::getgrgid(::getegid());
      if (user != nullptr) files += std::string("User ") + user->pw_name + "\n";
      if (grp != nullptr) files += std::string("Group ") + grp->gr_name + "\n";
    }
    dir_.write("cups-files.conf", files);
    dir_.write("printers.conf",
               "<Printer Office_A>\nInfo First\nDeviceURI file:///dev/null\nState Idle\n"
               "Accepting Yes\nShared No\n</Printer>\n"
               "<DefaultPrinter Office_B>\nInfo Second\nDeviceURI file:///dev/null\n"
               "State Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n"
               "<Printer Remote>\nInfo Third\n"
               "DeviceURI ipp://alice:secret@127.0.0.1:9/ipp/print\nState Stopped\n"
               "Accepting Yes\nShared No\n</Printer>\n");

    const std::string conf = dir_ / "cupsd.conf";
    const std::string files_conf = dir_ / "cups-files.conf";
    std::vector<std::string> args = {kCupsd, "-f", "-c", conf, "-s", files_conf};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "log/stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawn(&pid_, kCupsd, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);

    // This process, and the programs it starts (lpstat), talk to this server only.
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    cupsSetServer(socket_.c_str());
    for (int i = 0; i < 600 && pid_ > 0; ++i) {  // up to a minute on a loaded machine
      if (fs::exists(socket_)) {
        ipp_t* answer =
            cupsDoRequest(CUPS_HTTP_DEFAULT, ippNewRequest(IPP_OP_CUPS_GET_PRINTERS), "/");
        if (answer != nullptr) {
          ippDelete(answer);
          ready_ = true;
          break;
        }
      }
      std::this_thread::sleep_for(100ms);
    }
  }

  ~CupsServer() {
    cupsSetServer(nullptr);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  bool ready() const { return ready_; }
  std::string log() const {
    return read_file(dir_ / "log/stdout") + read_file(dir_ / "log/error_log");
  }

  // The jobs the server has seen, newest last.
  int last_job_id() const {
    int last = 0;
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < n; ++i) last = std::max(last, jobs[i].id);
    cupsFreeJobs(n, jobs);
    return last;
  }

  // The document job `id` carried, as spooled.
  std::string job_document(int id) const {
    char name[32];
    std::snprintf(name, sizeof name, "spool/d%05d-001", id);
    return read_file(dir_ / name);
  }

  // A job attribute of integer type (-1 when the job has none).
  int job_integer(int id, const char* attribute) const {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ipp_t* answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    int value = -1;
    if (answer != nullptr) {
      if (ipp_attribute_t* a = ippFindAttribute(answer, attribute, IPP_TAG_INTEGER))
        value = ippGetInteger(a, 0);
      ippDelete(answer);
    }
    return value;
  }

  // The job's destination ("job-printer-uri" ends in /printers/<name>).
  std::string job_printer(int id) const {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::string dest;
    for (int i = 0; i < n; ++i)
      if (jobs[i].id == id) dest = jobs[i].dest;
    cupsFreeJobs(n, jobs);
    return dest;
  }

 private:
  ScratchDir dir_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// The text of each page of a PDF, through pdftotext.
std::vector<std::string> page_texts(const std::string& pdf_bytes, const ScratchDir& dir) {
  const std::string file = dir.write("printed.pdf", pdf_bytes);
  std::vector<std::string> pages;
  for (int page = 1;; ++page) {
    auto r = run_program("pdftotext",
                         {"-q", "-f", std::to_string(page), "-l", std::to_string(page), file, "-"});
    if (!r.ok()) break;
    std::string text = r.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' '))
      text.pop_back();
    if (text.empty() && page > 1) break;
    pages.push_back(text);
    if (page > 50) break;
  }
  return pages;
}

// The entries of a folder whose name starts with `prefix`.
std::vector<std::string> entries_starting(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
  return out;
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCupsd)) GTEST_SKIP() << "cupsd is not installed (cups-daemon)";
    server_ = std::make_unique<CupsServer>();
    ASSERT_TRUE(server_->ready()) << server_->log();
    // The reduced copies go below a folder of this test, so that their removal shows.
    ::setenv("TMPDIR", tmp_.str().c_str(), 1);
    input_ = docs_.write("five.pdf", flat_pdf(5));
  }
  void TearDown() override {
    server_.reset();
    ::unsetenv("TMPDIR");
  }

  std::unique_ptr<CupsServer> server_;
  ScratchDir tmp_;
  ScratchDir docs_;
  std::string input_;
};

TEST_F(PrintTest, ListPrintersAgreesWithLpstat) {
  auto printers = list_printers();
  ASSERT_TRUE(printers) << printers.error().message();

  const auto env = testing_support::RunOptions{.env = {{"LC_ALL", "C"}, {"LANG", "C"}}};
  auto names = run_program("lpstat", {"-e"}, env);
  ASSERT_TRUE(names.ok()) << names.errors;
  auto deflt = run_program("lpstat", {"-d"}, env);
  ASSERT_TRUE(deflt.ok()) << deflt.errors;
  const std::string default_line = deflt.lines.empty() ? "" : deflt.lines[0];
  const std::string default_name = default_line.substr(default_line.rfind(' ') + 1);
  ASSERT_EQ(default_name, "Office_B");

  std::vector<std::string> listed;
  for (const auto& p : *printers) {
    listed.push_back(p.name);
    EXPECT_EQ(p.is_default, p.name == default_name) << p.name;
  }
  EXPECT_EQ(listed, names.lines);

  auto remote = std::find_if(printers->begin(), printers->end(),
                             [](const PrinterInfo& p) { return p.name == "Remote"; });
  ASSERT_NE(remote, printers->end());
  EXPECT_EQ(remote->port.find("secret"), std::string::npos) << remote->port;
  EXPECT_EQ(remote->port.find("alice"), std::string::npos) << remote->port;
  EXPECT_NE(remote->port.find("127.0.0.1:9/ipp/print"), std::string::npos) << remote->port;

  nlohmann::ordered_json j = printers->front();
  EXPECT_EQ(j.dump().substr(0, 9), R"({"name":")");
  EXPECT_TRUE(j.contains("driver") && j.contains("port") && j.contains("is_default"));
}

TEST_F(PrintTest, APageSubsetIsOneJobWithItsCopiesAndItsCopyIsGone) {
  ASSERT_TRUE(print_pdf(input_, std::vector<std::uint32_t>{2, 0, 2}, 3, "Office_A"));
  const int job = server_->last_job_id();
  ASSERT_GT(job, 0);
  EXPECT_EQ(server_->job_printer(job), "Office_A");
  EXPECT_EQ(server_->job_integer(job, "copies"), 3);
  EXPECT_EQ(page_texts(server_->job_document(job), docs_),
            (std::vector<std::string>{"Page 1", "Page 3"}));
  EXPECT_TRUE(entries_starting(tmp_.path(), "quiva-print").empty());

  // The whole file goes to the default printer as it is, and nothing is written.
  ASSERT_TRUE(print_pdf(input_, std::nullopt, 1, std::nullopt));
  const int whole = server_->last_job_id();
  EXPECT_GT(whole, job);
  EXPECT_EQ(server_->job_printer(whole), "Office_B");
  EXPECT_EQ(server_->job_document(whole), read_file(input_));
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

TEST_F(PrintTest, RefusalsComeBeforeAnyJob) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::uint32_t>> pages;
    std::uint32_t copies;
    std::optional<std::string> printer;
    std::string code;
    std::string message;
  };
  const std::string long_name(221, 'p');
  const Case cases[] = {
      {"no copies", std::nullopt, 0, "Office_A", "pdf",
       "Il numero di copie deve essere compreso tra 1 e 999"},
      {"1000 copies", std::nullopt, 1000, "Office_A", "pdf",
       "Il numero di copie deve essere compreso tra 1 e 999"},
      {"copies without a printer", std::nullopt, 2, std::nullopt, "pdf",
       "Seleziona una stampante per inviare piu copie"},
      {"blank printer name", std::nullopt, 1, "   ", "pdf", "Invalid printer name: empty"},
      {"long printer name", std::nullopt, 1, long_name, "pdf",
       "Invalid printer name: longer than 220 UTF-16 units"},
      {"pipe in the name", std::nullopt, 1, "Fax|2", "pdf",
       "Invalid printer name: unsupported characters"},
      {"slash in the name", std::nullopt, 1, "A/B", "pdf",
       "Invalid printer name: unsupported characters"},
      {"page beyond the end", std::vector<std::uint32_t>{5}, 1, "Office_A", "no_pages_selected",
       "Nessuna pagina valida selezionata"},
      {"no page", std::vector<std::uint32_t>{}, 1, "Office_A", "no_pages_selected",
       "Nessuna pagina valida selezionata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto printed = print_pdf(input_, c.pages, c.copies, c.printer);
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error().code(), c.code);
    EXPECT_EQ(printed.error().message(), c.message);
  }
  EXPECT_EQ(server_->last_job_id(), 0);
  EXPECT_TRUE(fs::is_empty(tmp_.path()));

  auto unknown = print_pdf(input_, std::vector<std::uint32_t>{0}, 1, "No_Such_Queue");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message().rfind("Stampa fallita (CUPS code: ", 0), 0u)
      << unknown.error().message();
  EXPECT_TRUE(fs::is_empty(tmp_.path()));

  auto broken = print_pdf(docs_.write("broken.pdf", "not a pdf"), std::vector<std::uint32_t>{0}, 1,
                          "Office_A");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message().rfind("Caricamento fallito: ", 0), 0u);
}

TEST_F(PrintTest, TheDialogsChoiceIsClampedToTheRealPageCount) {
  std::uint32_t offered = 0;
  auto choose = [&](std::optional<PrintChoice> answer) {
    return [&offered, answer](std::uint32_t page_count) -> Result<std::optional<PrintChoice>> {
      offered = page_count;
      return answer;
    };
  };
  // The front end's count is wrong: the dialog still gets the document's own.
  auto cancelled = print_with_dialog(input_, 70000, choose(std::nullopt));
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);
  EXPECT_EQ(offered, 5u);
  EXPECT_EQ(server_->last_job_id(), 0);

  auto printed = print_with_dialog(
      input_, 5, choose(PrintChoice{"Office_A", 2, std::vector<std::uint32_t>{3, 4, 5, 6}}));
  ASSERT_TRUE(printed) << printed.error().message();
  EXPECT_TRUE(*printed);
  const int job = server_->last_job_id();
  EXPECT_EQ(server_->job_integer(job, "copies"), 2);
  EXPECT_EQ(page_texts(server_->job_document(job), docs_),
            (std::vector<std::string>{"Page 4", "Page 5"}));
  EXPECT_TRUE(fs::is_empty(tmp_.path()));

  auto beyond = print_with_dialog(
      input_, 5, choose(PrintChoice{"Office_A", 1, std::vector<std::uint32_t>{7, 8}}));
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().code(), "no_pages_selected");

  auto to_file = print_with_dialog(input_, 5, choose(PrintChoice{"", 1, std::nullopt}));
  ASSERT_FALSE(to_file);
  EXPECT_EQ(to_file.error().message(), "Invalid printer name: empty");
  EXPECT_EQ(server_->last_job_id(), job);
}

TEST(PrintHelpers, DialogRangesAndDeviceUris) {
  EXPECT_EQ(dialog_page_indices(2, 4), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_TRUE(dialog_page_indices(4, 2).empty());
  EXPECT_TRUE(dialog_page_indices(0, 2).empty());

  struct Case {
    const char* uri;
    const char* stripped;
  };
  const Case cases[] = {
      {"smb://user:pass@server/queue", "smb://server/queue"},
      {"ipp://alice@host:631/printers/x", "ipp://host:631/printers/x"},
      {"ipp://host/printers/a@b", "ipp://host/printers/a@b"},
      {"usb://HP/LaserJet?serial=1", "usb://HP/LaserJet?serial=1"},
      {"file:///dev/null", "file:///dev/null"},
      {"parallel:/dev/lp0", "parallel:/dev/lp0"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_uri_userinfo(c.uri), c.stripped) << c.uri;

  // Names: 220 UTF-16 units pass, 221 do not (a character outside the BMP counts twice); a
  // leading space stays.
  EXPECT_TRUE(validate_printer_name(std::string(220, 'a')));
  EXPECT_TRUE(validate_printer_name(std::string(218, 'a') + "\xF0\x9F\x96\xA8"));
  EXPECT_FALSE(validate_printer_name(std::string(219, 'a') + "\xF0\x9F\x96\xA8"));
  EXPECT_EQ(validate_printer_name(" Office Laser").value(), " Office Laser");
  EXPECT_FALSE(validate_printer_name("50%"));
  EXPECT_FALSE(
      validate_printer_name("a\xC2\x85"
                            "b"));  // U+0085
  EXPECT_TRUE(validate_printer_name("Stampante \xC3\xA8"));
}

TEST(OpenInSystem, LinksGoAsTheyAreAndPathsMustExistAndPassTheCheck) {
  ScratchDir dir;
  const std::string file = dir.write("a.pdf", "%PDF-1.4");
  std::vector<std::string> opened;
  auto record = [&](const std::string& target) -> Result<void> {
    opened.push_back(target);
    return {};
  };
  ASSERT_TRUE(open_in_system("https://example.org/a?b=c", record));
  ASSERT_TRUE(open_in_system("http://example.org/", record));
  ASSERT_TRUE(open_in_system(file, record));
  ASSERT_TRUE(open_in_system(dir.str(), record));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a?b=c", "http://example.org/",
                                              file, dir.str()}));

  for (const std::string bad :
       {std::string("HTTPS://example.org/"), dir / "missing.pdf", std::string("mailto:a@b.c"),
        std::string("/dev/null"), std::string("")}) {
    SCOPED_TRACE(bad);
    auto refused = open_in_system(bad, record);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Invalid path or URL scheme");
  }
  // An existing file in a protected zone is refused by the read check.
  auto zone = open_in_system("/etc/passwd", record);
  ASSERT_FALSE(zone);
  EXPECT_NE(zone.error().message(), "Invalid path or URL scheme");
  EXPECT_EQ(opened.size(), 4u);

  auto failing = open_in_system(
      file, [](const std::string&) -> Result<void> { return fail(AppError::io("no handler")); });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().kind(), "pdf");
  EXPECT_EQ(failing.error().message(), "Apertura sistema fallita: no handler");
}

}  // namespace
}  // namespace quiva
