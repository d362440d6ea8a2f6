import "@testing-library/jest-dom/vitest";
import { afterEach } from "vitest";
import { setBridgeForTests } from "../bridge/bridge";

afterEach(() => {
  localStorage.clear();
  setBridgeForTests(null);
});
