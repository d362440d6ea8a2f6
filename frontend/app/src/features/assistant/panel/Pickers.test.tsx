import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { ModelPicker } from "./Pickers";
import type { Effort, ModelInfo } from "./service";
import { panelText } from "./texts";

const text = (key: string, values?: Record<string, string | number>) => panelText("en", key, values);

const AUTO: ModelInfo = { id: "orvel/auto", name: "Automatic" };
const SPECIAL: ModelInfo = { id: "orvel/unfiltered", name: "Open" };
const FAST: ModelInfo = { id: "orvel/fast", name: "Fast", version: "2" };
const DEEP: ModelInfo = { id: "orvel/deep", name: "Deep" };

/** The picker with its choices kept as the panel keeps them; the pop-up opened. */
function showPicker(models: ModelInfo[], start: { model?: string; effort?: Effort } = {}) {
  const onModel = vi.fn();
  const onEffort = vi.fn();
  function Host() {
    const [model, setModel] = useState<string | null>(start.model ?? null);
    const [effort, setEffort] = useState<Effort>(start.effort ?? "high");
    return (
      <ModelPicker
        models={models}
        model={model}
        effort={effort}
        onModel={(id) => {
          onModel(id);
          setModel(id);
        }}
        onEffort={(e) => {
          onEffort(e);
          setEffort(e);
        }}
        text={text}
      />
    );
  }
  const view = render(<Host />);
  fireEvent.click(screen.getByRole("button", { expanded: false }));
  return { ...view, onModel, onEffort };
}

const switchNamed = (name: RegExp) => screen.getByRole("switch", { name });
const selected = () => screen.getByRole("slider").getAttribute("aria-valuetext");

describe("the effort scale", () => {
  /** The scale is 400 px wide from x = 100: each of four levels takes 100 px. */
  function placeScale() {
    const scale = screen.getByRole("slider");
    scale.getBoundingClientRect = () =>
      ({ left: 100, width: 400, top: 0, height: 20, right: 500, bottom: 20 }) as DOMRect;
    return scale;
  }

  it("follows a drag to the nearest level once the pointer has moved 3 px, and ignores the click that ends it", () => {
    const { onEffort } = showPicker([], { effort: "low" });
    const scale = placeScale();
    fireEvent.pointerDown(scale, { clientX: 150, button: 0, pointerId: 1 });
    fireEvent.pointerMove(scale, { clientX: 152, pointerId: 1 });
    expect(onEffort).not.toHaveBeenCalled();
    fireEvent.pointerMove(scale, { clientX: 260, pointerId: 1 });
    expect(selected()).toBe("Medium");
    fireEvent.pointerMove(scale, { clientX: 999, pointerId: 1 });
    expect(selected()).toBe("Max");
    fireEvent.pointerMove(scale, { clientX: 330, pointerId: 1 });
    expect(selected()).toBe("High");
    fireEvent.pointerUp(scale, { clientX: 330, pointerId: 1 });
    // The click after the drag lands on whatever level lies under the pointer's start.
    fireEvent.click(screen.getByRole("button", { name: "Low" }));
    expect(selected()).toBe("High");
    // A later plain click picks its level; moving without a press does nothing.
    fireEvent.click(screen.getByRole("button", { name: "Low" }));
    expect(selected()).toBe("Low");
    fireEvent.pointerMove(scale, { clientX: 450, pointerId: 1 });
    expect(selected()).toBe("Low");
  });

  it("drags over the levels the model offers only", () => {
    showPicker([{ id: "orvel/fast", name: "Fast", efforts: ["low", "medium"] }], { effort: "low" });
    const scale = placeScale();
    fireEvent.pointerDown(scale, { clientX: 120, button: 0, pointerId: 1 });
    fireEvent.pointerMove(scale, { clientX: 320, pointerId: 1 });
    expect(selected()).toBe("Medium");
    expect(screen.getAllByRole("button", { name: /^(Low|Medium|High|Max)$/ })).toHaveLength(2);
  });

  it.each([
    ["ArrowRight", "high", "Max"],
    ["ArrowUp", "medium", "High"],
    ["ArrowLeft", "high", "Medium"],
    ["ArrowDown", "low", "Low"],
    ["Home", "max", "Low"],
    ["End", "low", "Max"],
  ] as const)("moves with %s", (key, effort, shown) => {
    showPicker([], { effort });
    fireEvent.keyDown(screen.getByRole("slider"), { key });
    expect(selected()).toBe(shown);
  });
});

describe("the automatic and special registers", () => {
  it("turns automatic on and off, back to the model chosen before", () => {
    const { onModel } = showPicker([AUTO, SPECIAL, FAST, DEEP], { model: "orvel/deep" });
    expect(screen.queryByRole("switch", { name: /Fewer filters/ })).toBeNull();
    const options = screen.getAllByRole("option").map((o) => o.textContent);
    expect(options).toEqual(["Fast 2", "Deep"]);

    fireEvent.click(switchNamed(/Chooses the right model/));
    expect(onModel).toHaveBeenLastCalledWith("orvel/auto");
    expect(switchNamed(/Chooses the right model/)).toBeChecked();
    expect(screen.queryAllByRole("option")).toHaveLength(0);

    // The special register is a second switch while automatic is on, and keeps automatic on.
    fireEvent.click(switchNamed(/Fewer filters/));
    expect(onModel).toHaveBeenLastCalledWith("orvel/unfiltered");
    expect(switchNamed(/Chooses the right model/)).toBeChecked();
    expect(screen.getByRole("button", { expanded: true })).toHaveTextContent("Open");
    fireEvent.click(switchNamed(/Fewer filters/));
    expect(onModel).toHaveBeenLastCalledWith("orvel/auto");

    fireEvent.click(switchNamed(/Chooses the right model/));
    expect(onModel).toHaveBeenLastCalledWith("orvel/deep");
    expect(screen.queryByRole("switch", { name: /Fewer filters/ })).toBeNull();
  });

  it("turned off with nothing remembered, takes the first model that is neither register", () => {
    const { onModel } = showPicker([AUTO, SPECIAL, FAST, DEEP], { model: "orvel/unfiltered" });
    expect(switchNamed(/Chooses the right model/)).toBeChecked();
    expect(switchNamed(/Fewer filters/)).toBeChecked();
    fireEvent.click(switchNamed(/Chooses the right model/));
    expect(onModel).toHaveBeenLastCalledWith("orvel/fast");
  });

  it("without an automatic register shows no switch and lists every model", () => {
    showPicker([SPECIAL, FAST]);
    expect(screen.queryAllByRole("switch")).toHaveLength(0);
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["Open", "Fast 2"]);
  });

  it("closes on choosing a model from the list", () => {
    const { onModel } = showPicker([AUTO, FAST, DEEP], { model: "orvel/fast" });
    fireEvent.click(screen.getByRole("option", { name: "Deep" }));
    expect(onModel).toHaveBeenLastCalledWith("orvel/deep");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
