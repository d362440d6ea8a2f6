import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { beginLiveTurn, clearLiveTurn, updateLiveTurn } from "./liveTurn";
import { LiveTurnView } from "./LiveTurnView";

const KEY = "quiva_ai_dock:guest:/d.pdf:c1";
const labels = { copy: "Copia", copied: "Copiato" };
const onNavigate = () => undefined;

beforeEach(() => {
  vi.useFakeTimers({
    toFake: [
      "requestAnimationFrame",
      "cancelAnimationFrame",
      "setTimeout",
      "clearTimeout",
      "setInterval",
      "clearInterval",
      "Date",
      "performance",
    ],
  });
});
afterEach(() => {
  act(() => clearLiveTurn(KEY));
  vi.useRealTimers();
});

/** Runs `n` animation frames of 16 ms. */
const frames = (n: number) => act(() => vi.advanceTimersByTime(16 * n));

describe("the live turn's view", () => {
  it("reveals streamed text frame by frame and reports each growth once it is in the page", () => {
    const grown: string[] = [];
    const { container } = render(
      <LiveTurnView
        liveKey={KEY}
        locale="it"
        labels={labels}
        onNavigate={onNavigate}
        onGrow={() => {
          grown.push(container.querySelector(".ai-streaming")?.innerHTML ?? "");
        }}
      />,
    );
    act(() => beginLiveTurn(KEY, () => undefined));
    expect(container.querySelector(".ai-live")).not.toBeNull();
    expect(container.querySelector(".ai-streaming")).toBeNull();

    const answer = "Primo paragrafo con **grassetto**.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nFine.";
    act(() => updateLiveTurn(KEY, { type: "delta", text: answer }));
    // A frame brings the text to the view, the next ones reveal its first characters.
    frames(1);
    frames(3);
    const first = container.querySelector(".ai-streaming")!.textContent!;
    expect(first.length).toBeGreaterThan(0);
    expect(first.length).toBeLessThan(answer.length);
    expect(container.querySelector(".ai-streaming")).toHaveAttribute("aria-busy", "true");

    frames(200);
    const streaming = container.querySelector(".ai-streaming")!;
    expect(streaming.querySelector("strong")?.textContent).toBe("grassetto");
    expect(streaming.querySelector(".ai-table-frame table")).not.toBeNull();
    expect(streaming.textContent).toContain("Fine.");
    // The growths were reported after they were drawn, and only growths: no more once all is shown.
    expect(grown.length).toBeGreaterThan(2);
    expect(grown.at(-1)).toBe(streaming.innerHTML);
    const reported = grown.length;
    frames(10);
    expect(grown).toHaveLength(reported);
  });

  it("shows nothing for another turn's key, and goes away when its turn is cleared", () => {
    const { container } = render(<LiveTurnView liveKey={KEY} locale="it" labels={labels} onNavigate={onNavigate} />);
    act(() => beginLiveTurn(`${KEY}x`, () => undefined));
    expect(container).toBeEmptyDOMElement();
    act(() => clearLiveTurn(`${KEY}x`));
    act(() => beginLiveTurn(KEY, () => undefined));
    expect(container.querySelector(".ai-live")).not.toBeNull();
    act(() => clearLiveTurn(KEY));
    expect(container).toBeEmptyDOMElement();
  });
});
