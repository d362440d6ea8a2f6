import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { InputModeTracker } from "./InputModeTracker";

const mode = () => document.documentElement.dataset.inputMode;

describe("InputModeTracker", () => {
  it("starts in pointer mode and follows the last kind of input", () => {
    render(<InputModeTracker />);
    const field = document.createElement("input");
    document.body.append(field);
    expect(mode()).toBe("pointer");
    const steps: [string, () => void, string][] = [
      ["Tab", () => fireEvent.keyDown(window, { key: "Tab" }), "keyboard"],
      ["pointer press", () => fireEvent.pointerDown(window), "pointer"],
      ["Ctrl+Tab", () => fireEvent.keyDown(window, { key: "Tab", ctrlKey: true }), "pointer"],
      ["ArrowDown in a text field", () => fireEvent.keyDown(field, { key: "ArrowDown" }), "pointer"],
      ["PageDown on the page", () => fireEvent.keyDown(document.body, { key: "PageDown" }), "keyboard"],
      ["pointer press", () => fireEvent.pointerDown(document.body), "pointer"],
      ["a letter", () => fireEvent.keyDown(window, { key: "a" }), "pointer"],
    ];
    for (const [name, act, want] of steps) {
      act();
      expect(mode(), name).toBe(want);
    }
    field.remove();
  });
});
