import "@testing-library/jest-dom/vitest";
import { afterEach } from "vitest";
import { setBridgeForTests } from "../bridge/bridge";
import { resetPageImagesForTests } from "../features/viewer/pageImages";

afterEach(() => {
  localStorage.clear();
  setBridgeForTests(null);
  resetPageImagesForTests();
});
