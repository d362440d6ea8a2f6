// A private session bus with gnome-keyring's Secret Service on it, started for one test program
// and stopped at its end. Its keyring lives in a scratch folder (HOME and XDG_DATA_HOME point
// there for the daemon), unlocked with a test password so that nothing prompts.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <string>

#include "support/test_files.h"

namespace quiva::testing_support {

class PrivateKeyring {
 public:
  // The one keyring of this test program, started at the first call (GDBus keeps the first
  // session bus it connects to, so a process gets one); nullptr when the tools are missing.
  static PrivateKeyring* shared() {
    static PrivateKeyring* keyring = [] {
      if (!available()) return static_cast<PrivateKeyring*>(nullptr);
      static PrivateKeyring instance;
      instance.start();
      return &instance;
    }();
    return keyring;
  }

  static bool available() {
    return run_program("sh", {"-c", "command -v dbus-daemon && command -v gnome-keyring-daemon"})
        .ok();
  }

  // Starts the bus and the daemon; DBUS_SESSION_BUS_ADDRESS is set for this process (before any
  // libsecret call: GDBus keeps its first session bus).
  void start() {
    const std::map<std::string, std::string> env = {
        {"HOME", dir_.str()}, {"XDG_DATA_HOME", dir_ / "data"}, {"XDG_RUNTIME_DIR", dir_.str()}};
    auto bus = run_program(
        "sh",
        {"-c",
         "dbus-daemon --session --fork --print-address=3 --print-pid=4 3>bus-address 4>bus-pid "
         ">/dev/null 2>&1"},
        {.env = env, .cwd = dir_.str()});
    if (!bus.ok()) throw std::runtime_error("dbus-daemon did not start");
    std::string address = read_file(dir_ / "bus-address");
    while (!address.empty() && (address.back() == '\n' || address.back() == ' '))
      address.pop_back();
    pid_ = std::stoi(read_file(dir_ / "bus-pid"));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    auto env_with_bus = env;
    env_with_bus["DBUS_SESSION_BUS_ADDRESS"] = address;
    auto keyring =
        run_program("sh",
                    {"-c",
                     "printf keyring-test | gnome-keyring-daemon --unlock --components=secrets "
                     ">/dev/null 2>&1"},
                    {.env = env_with_bus, .cwd = dir_.str()});
    if (!keyring.ok()) throw std::runtime_error("gnome-keyring-daemon did not start");
    env_ = env_with_bus;
  }

  // secret-tool with the daemon's environment.
  RunResult secret_tool(const std::vector<std::string>& args) const {
    return run_program("secret-tool", args, {.env = env_, .stderr_to = Stderr::kMerged});
  }

  // Stores `secret` as another program would, under the service and user name.
  bool store_raw(const std::string& kind, const std::string& secret) const {
    return run_program("sh",
                       {"-c", "printf %s " + quote(secret) +
                                  " | secret-tool store --label=other service quiva-desktop-auth "
                                  "username " +
                                  quote(kind)},
                       {.env = env_})
        .ok();
  }

  ~PrivateKeyring() {
    // gnome-keyring leaves when its bus goes.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }

 private:
  ScratchDir dir_;
  int pid_ = 0;
  std::map<std::string, std::string> env_;
};

}  // namespace quiva::testing_support
