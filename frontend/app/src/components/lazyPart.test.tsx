import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState, type ComponentType } from "react";
import { describe, expect, it } from "vitest";
import { lazyPart } from "./lazyPart";

function Counter({ label }: { label: string }) {
  const [count, setCount] = useState(0);
  return (
    <button type="button" onClick={() => setCount((n) => n + 1)}>
      {label} {count}
    </button>
  );
}

/** A part whose chunk arrives when the test says so. */
function heldPart() {
  let arrive!: (component: ComponentType<{ label: string }>) => void;
  let fail!: (error: unknown) => void;
  const Part = lazyPart(
    () =>
      new Promise<ComponentType<{ label: string }>>((resolve, reject) => {
        arrive = resolve;
        fail = reject;
      }),
    <span>loading</span>,
  );
  return { Part, arrive: (c: ComponentType<{ label: string }>) => arrive(c), fail: (e: unknown) => fail(e) };
}

describe("lazy parts", () => {
  it("hold their place until the chunk arrives, then keep their state as the page changes around them", async () => {
    const { Part, arrive } = heldPart();
    const { rerender } = render(<Part label="a" />);
    expect(screen.getByText("loading")).toBeInTheDocument();
    await act(async () => arrive(Counter));
    await userEvent.click(screen.getByRole("button", { name: "a 0" }));
    rerender(<Part label="b" />);
    // The same instance: the count survives the change from the lazy wrapper to the component.
    expect(screen.getByRole("button", { name: "b 1" })).toBeInTheDocument();
    expect(screen.queryByText("loading")).toBeNull();
  });

  it("once loaded (drawn or preloaded), a new instance draws at once, without the place holder", async () => {
    const { Part, arrive } = heldPart();
    const preloaded = Part.preload();
    arrive(Counter);
    await preloaded;
    render(<Part label="first" />);
    expect(screen.getByRole("button", { name: "first 0" })).toBeInTheDocument();
    expect(screen.queryByText("loading")).toBeNull();
  });

  it("a chunk that cannot load fails its preload quietly and the drawing of the part", async () => {
    const { Part, fail } = heldPart();
    const preloaded = Part.preload();
    fail(new Error("no chunk"));
    await expect(preloaded).resolves.toBeUndefined();
    const quiet = console.error;
    console.error = () => {};
    try {
      await expect(
        act(async () => {
          render(<Part label="x" />);
        }),
      ).rejects.toThrow("no chunk");
    } finally {
      console.error = quiet;
    }
  });
});
