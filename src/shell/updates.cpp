#include "shell/updates.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "shell/config.h"
#include "system/update_files.h"

namespace quiva::shell {

updates::UpdaterConfig updater_config() {
  updates::UpdaterConfig config = updates::build_updater_config(std::string(kVersion));
#ifdef QUIVA_SHELL_TEST_SEAMS
  // Without a test endpoint the test build asks no server at all (the check fails, unshown at
  // start), so that no window test reaches past loopback.
  const char* endpoint = std::getenv("QUIVA_TEST_UPDATER_ENDPOINT");
  config.endpoint = endpoint != nullptr ? endpoint : "";
  config.policy.allow_plain_loopback = true;
  if (const char* key = std::getenv("QUIVA_TEST_UPDATER_PUBKEY")) config.public_key = key;
  if (const char* root = std::getenv("QUIVA_TEST_INSTALL_ROOT")) {
    config.install_root = root;
    config.package_managed = false;
  }
#endif
  return config;
}

void apply_staged_update_at_start(char** argv) {
  const updates::UpdaterConfig config = updater_config();
  if (config.package_managed || config.install_root.empty()) return;
  // Read before the files move: afterwards the link names a replaced file.
  std::error_code ec;
  const auto running = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A staging left from before a newer copy was installed by hand would go back in time.
  if (const auto staged = system::read_staged_update(config.install_root)) {
    const auto version = updates::parse_version(staged->version);
    const auto running_version = updates::parse_version(config.current_version);
    if (!version || !running_version ||
        updates::compare_versions(*version, *running_version) <= 0) {
      system::discard_staged_update(config.install_root);
      return;
    }
  }
  auto applied = system::apply_staged_update(config.install_root);
  if (!applied) {
    std::fprintf(stderr, "the staged update could not be applied: %s\n",
                 applied.error().message().c_str());
    return;
  }
  if (!*applied) return;
  const std::filesystem::path program = config.install_root / system::kProgramEntry;
  // The old program is still the one running: the new one takes its place, with the same
  // arguments. (A running program that is not the installed one, a test build, goes on.)
  if (!ec && running == program) {
    ::execv(program.c_str(), argv);
    std::perror("the updated program could not be started");
  }
}

}  // namespace quiva::shell
