import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { App } from "./App";
import { i18n } from "./i18n";
import { useAppStore } from "./state/appStore";
import "./styles.css";

// The theme class is set before the first render, from the restored store.
const theme = useAppStore.getState().theme;
document.documentElement.classList.remove(theme === "dark" ? "light" : "dark");
document.documentElement.classList.add(theme);
document.documentElement.lang = i18n.resolvedLanguage ?? "en";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nextProvider i18n={i18n}>
      <App />
    </I18nextProvider>
  </StrictMode>,
);
