import "@testing-library/jest-dom/vitest";
import { afterEach } from "vitest";
import { setBridgeForTests } from "../bridge/bridge";
import { forgetPageSizes } from "../features/viewer/pageSize";
import { resetPageImagesForTests } from "../features/viewer/pageImages";

afterEach(() => {
  localStorage.clear();
  setBridgeForTests(null);
  forgetPageSizes();
  resetPageImagesForTests();
});
