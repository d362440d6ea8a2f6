// The "quiva-app" scheme: serves the embedded assets to the web view, with the content type,
// nosniff and, for pages, the completed content security policy.
#pragma once

#include "shell/shell_state.h"

namespace quiva::shell {

// Registers the scheme on `s->context` (secure and CORS-enabled), answered from
// `s->config.assets`.
void register_asset_scheme(Shell* s);

}  // namespace quiva::shell
