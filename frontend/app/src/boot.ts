// The page's entry: the style sheet and the theme at once, then the start-up document's first
// page as soon as the shell has it (features/viewer/startupPreview.ts), then the application
// itself (main.tsx), whose script is most of the page's start: loaded once the preview is on the
// screen, it does not hold the preview's drawing up.
import "./styles.css";
import { showStartupPreview } from "./features/viewer/startupPreview";
import { applyStartupAppearance } from "./theme/appearance";

// Before the first drawing: the theme class of the stored app state and reduced motion.
applyStartupAppearance();
void showStartupPreview()
  .then(() => import("./main"))
  .catch((error: unknown) => console.error("The application could not be loaded:", error));
