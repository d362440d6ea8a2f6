import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { App } from "./App";
import { exposeStoresToAutomation } from "./automation";
import { preloadLazyParts } from "./components/lazyPart";
import { beginStartupDocument } from "./features/layout/desktopListeners";
import { startupFirstPageSettled } from "./features/viewer/firstPage";
import { afterFirstScreen } from "./state/firstScreen";
import { guardBrowserKeys } from "./features/layout/keyboard";
import { isDesktopShell } from "./bridge/bridge";
import { useAppStore } from "./state/appStore";
import { i18n } from "./i18n";
import { watchFirstFrame } from "./theme/appearance";
import { releaseStartupPreview } from "./features/viewer/startupPreview";

// The start-up document opens, and its first page renders, while the window is first drawn.
beginStartupDocument(useAppStore);
watchFirstFrame();
document.documentElement.lang = i18n.resolvedLanguage ?? "en";
// Inside the desktop shell the web view must not reload, navigate or open its developer tools.
if (isDesktopShell()) guardBrowserKeys();
exposeStoresToAutomation();
// The parts the first screen does not show load once it is up; the start-up preview (drawn by
// the boot) then goes.
afterFirstScreen(() => void preloadLazyParts());
afterFirstScreen(releaseStartupPreview);

// The first render waits, a little at most, for the start-up document's first image: the window
// is then drawn once with the page in it. Drawn before, it held up the image's reply, and the
// image came only after its decoding and a second drawing.
const FIRST_RENDER_WAIT_MS = 250;
const root = createRoot(document.getElementById("root")!);
void Promise.race([
  startupFirstPageSettled(),
  new Promise((resolve) => setTimeout(resolve, FIRST_RENDER_WAIT_MS)),
]).then(() =>
  root.render(
    <StrictMode>
      <I18nextProvider i18n={i18n}>
        <App />
      </I18nextProvider>
    </StrictMode>,
  ),
);
