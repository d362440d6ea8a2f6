import { StrictMode, startTransition } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { App } from "./App";
import { exposeStoresToAutomation } from "./automation";
import { preloadLazyParts } from "./components/lazyPart";
import { beginStartupDocument } from "./features/layout/desktopListeners";
import { afterFirstScreen } from "./state/firstScreen";
import { guardBrowserKeys } from "./features/layout/keyboard";
import { isDesktopShell } from "./bridge/bridge";
import { useAppStore } from "./state/appStore";
import { i18n } from "./i18n";
import { applyStartupAppearance, watchFirstFrame } from "./theme/appearance";
import "./styles.css";

// The start-up document opens, and its first page renders, while the window is first drawn.
beginStartupDocument(useAppStore);
// Before the first drawing: the theme class of the stored app state and reduced motion.
applyStartupAppearance();
watchFirstFrame();
document.documentElement.lang = i18n.resolvedLanguage ?? "en";
// Inside the desktop shell the web view must not reload, navigate or open its developer tools.
if (isDesktopShell()) guardBrowserKeys();
exposeStoresToAutomation();
// The parts the first screen does not show load once it is up.
afterFirstScreen(() => void preloadLazyParts());

// The first render yields to the page every few milliseconds (a transition), so that the start-up
// document's answers are taken as they come: the first page's image then decodes while the
// window's elements are made, instead of after them.
const root = createRoot(document.getElementById("root")!);
startTransition(() =>
  root.render(
    <StrictMode>
      <I18nextProvider i18n={i18n}>
        <App />
      </I18nextProvider>
    </StrictMode>,
  ),
);
