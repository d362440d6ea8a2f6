import "@testing-library/jest-dom/vitest";
import { afterEach, beforeAll, beforeEach } from "vitest";
import { setBridgeForTests } from "../bridge/bridge";
import { preloadLazyParts } from "../components/lazyPart";
import { resetFirstScreenForTests } from "../state/firstScreen";
import { forgetFirstPagesForTests } from "../features/viewer/firstPage";
import { forgetPageSizes } from "../features/viewer/pageSize";
import { resetPageImagesForTests } from "../features/viewer/pageImages";
import { resetStartupPreviewForTests } from "../features/viewer/startupPreview";
import { forgetStartupFileForTests } from "../bridge/startupFile";

// The chunks of the parts a test file reaches are loaded before its tests, as the window loads
// them once its first screen is up: a test's time limits are not spent on importing modules.
beforeAll(() => preloadLazyParts(), 120_000);

// A test's window starts with its first screen up, as the window is soon after start-up.
beforeEach(() => resetFirstScreenForTests(true));

afterEach(() => {
  localStorage.clear();
  setBridgeForTests(null);
  forgetPageSizes();
  forgetFirstPagesForTests();
  resetPageImagesForTests();
  resetStartupPreviewForTests();
  forgetStartupFileForTests();
});
