// The shell's side of updates: the updater's settings (the build's, or in the test build the
// loopback ones the tests give), and a staged update applied at start.
#pragma once

#include "services/updater.h"

namespace quiva::shell {

// The build's updater settings for the running program. The test build takes the endpoint,
// key and install folder from QUIVA_TEST_UPDATER_ENDPOINT, QUIVA_TEST_UPDATER_PUBKEY and
// QUIVA_TEST_INSTALL_ROOT when they are set, and may reach plain http on loopback; without
// QUIVA_TEST_UPDATER_ENDPOINT it has no endpoint and never asks a server.
updates::UpdaterConfig updater_config();

// At start, before anything else: replaces the program files with a staged update, if one is
// waiting, and starts the new program in place of this one when the program itself was
// replaced. A failure is logged and the old files stay in use.
void apply_staged_update_at_start(char** argv);

}  // namespace quiva::shell
