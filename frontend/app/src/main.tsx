import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { App } from "./App";
import { exposeStoresToAutomation } from "./automation";
import { guardBrowserKeys } from "./features/layout/keyboard";
import { isDesktopShell } from "./bridge/bridge";
import { i18n } from "./i18n";
import { applyStartupAppearance, watchFirstFrame } from "./theme/appearance";
import { installPageShadowImage } from "./theme/pageShadow";
import "./styles.css";

// Before the first drawing: the theme class of the stored app state and reduced motion.
applyStartupAppearance();
watchFirstFrame();
document.documentElement.lang = i18n.resolvedLanguage ?? "en";
// Inside the desktop shell the web view must not reload, navigate or open its developer tools.
if (isDesktopShell()) guardBrowserKeys();
installPageShadowImage();
exposeStoresToAutomation();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nextProvider i18n={i18n}>
      <App />
    </I18nextProvider>
  </StrictMode>,
);
