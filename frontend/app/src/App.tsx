import { useEffect } from "react";
import { startDesktopListeners } from "./app/desktopListeners";
import { BrowserPreviewBanner } from "./components/BrowserPreviewBanner";
import { useAppStore } from "./state/appStore";
import { SinglePageView } from "./viewer/SinglePageView";
import { StatusBar } from "./viewer/StatusBar";

export function App() {
  useEffect(() => startDesktopListeners(useAppStore), []);
  const currentFile = useAppStore((s) => s.currentFile);
  return (
    <div className="app-root">
      <BrowserPreviewBanner />
      <main className="app-main">{currentFile && <SinglePageView key={currentFile} path={currentFile} />}</main>
      <StatusBar />
    </div>
  );
}
