import { describe, expect, it } from "vitest";
import { createPanning, createWheelZoom } from "./viewportGestures";

/** A container at (100, 50) of 800 × 600 with the given scroll position. */
function container(left = 0, top = 0) {
  const el = document.createElement("div");
  Object.defineProperty(el, "clientWidth", { value: 800 });
  Object.defineProperty(el, "clientHeight", { value: 600 });
  el.getBoundingClientRect = () => ({ left: 100, top: 50, width: 800, height: 600 }) as DOMRect;
  el.scrollLeft = left;
  el.scrollTop = top;
  return el;
}

/** A wheel zoom driven by hand: frames run when the test says, time stands where it is set. */
function wheelRig({ zoom = 1, locked = false } = {}) {
  const el = container(200, 1000);
  const frames: (() => void)[] = [];
  const state = { zoom, time: 0, zooms: [] as number[] };
  const onWheel = createWheelZoom({
    container: el,
    getZoom: () => state.zoom,
    setZoom: (z) => {
      state.zoom = z;
      state.zooms.push(z);
    },
    locked: () => locked,
    frame: (cb) => frames.push(cb),
    now: () => state.time,
  });
  const wheel = (init: WheelEventInit) => {
    const e = new WheelEvent("wheel", { cancelable: true, clientX: 500, clientY: 350, ...init });
    onWheel(e);
    return e;
  };
  const runFrame = () => frames.shift()?.();
  return { el, frames, state, wheel, runFrame };
}

describe("Ctrl+wheel zoom", () => {
  it("coalesces the wheel events of one frame into one zoom change", () => {
    const rig = wheelRig();
    for (let i = 0; i < 3; i++) rig.wheel({ ctrlKey: true, deltaY: -50 });
    expect(rig.frames).toHaveLength(1);
    rig.state.time = 100;
    rig.runFrame();
    expect(rig.state.zooms).toEqual([Math.round(Math.exp(0.0018 * 150) * 1000) / 1000]);
  });

  it.each([
    { name: "from a typed 400 %, zooming in", zoom: 4, deltaY: -100, expected: 3 },
    { name: "from a typed 400 %, zooming out a little", zoom: 4, deltaY: 10, expected: 3 },
    { name: "far out", zoom: 1, deltaY: 5000, expected: 0.25 },
    { name: "far in", zoom: 1, deltaY: -5000, expected: 3 },
  ])("clamps to the steps' limits: $name", ({ zoom, deltaY, expected }) => {
    const rig = wheelRig({ zoom });
    rig.wheel({ ctrlKey: true, deltaY });
    rig.state.time = 100;
    rig.runFrame();
    expect(rig.state.zooms).toEqual([expected]);
  });

  it.each([
    { name: "without Ctrl", init: { deltaY: -100 }, locked: false },
    { name: "with a mostly horizontal delta", init: { ctrlKey: true, deltaY: -10, deltaX: 40 }, locked: false },
    { name: "while the viewport is locked", init: { ctrlKey: true, deltaY: -100 }, locked: true },
  ])("leaves the wheel alone $name", ({ init, locked }) => {
    const rig = wheelRig({ locked });
    const e = rig.wheel(init);
    expect(e.defaultPrevented).toBe(false);
    expect(rig.frames).toHaveLength(0);
  });

  it("takes ⌘ as Ctrl and cancels the page's own zoom", () => {
    const rig = wheelRig();
    expect(rig.wheel({ metaKey: true, deltaY: -100 }).defaultPrevented).toBe(true);
  });

  it("keeps the point under the pointer in place, one frame after the zoom", () => {
    const rig = wheelRig();
    rig.wheel({ ctrlKey: true, deltaY: -100 });
    rig.state.time = 100;
    rig.runFrame();
    const r = rig.state.zooms[0]! / 1;
    // The scroll waits for the content to be laid out at the new zoom.
    expect([rig.el.scrollLeft, rig.el.scrollTop]).toEqual([200, 1000]);
    rig.runFrame();
    const ax = 500 - 100;
    const ay = 350 - 50;
    expect(rig.el.scrollLeft).toBeCloseTo((200 + ax) * r - ax, 0);
    expect(rig.el.scrollTop).toBeCloseTo((1000 + ay) * r - ay, 0);
  });

  it("keeps running frames while wheel events are still arriving", () => {
    const rig = wheelRig();
    rig.wheel({ ctrlKey: true, deltaY: -40 });
    rig.state.time = 20;
    rig.runFrame(); // zoom + its scroll correction + the next frame, the last event being 20 ms old
    expect(rig.frames).toHaveLength(2);
    rig.wheel({ ctrlKey: true, deltaY: -40 });
    expect(rig.frames).toHaveLength(2);
    rig.state.time = 200;
    rig.runFrame();
    rig.runFrame();
    expect(rig.state.zooms).toHaveLength(2);
    expect(rig.frames).toHaveLength(1); // only the last scroll correction
  });
});

describe("middle-button panning", () => {
  const press = (el: HTMLElement, onDown: (e: MouseEvent) => void, button: number) => {
    const e = new MouseEvent("mousedown", { button, clientX: 300, clientY: 300, cancelable: true });
    el.addEventListener("mousedown", onDown);
    el.dispatchEvent(e);
    el.removeEventListener("mousedown", onDown);
    return e;
  };

  it("scrolls opposite to the pointer while held, with the grabbing cursor", () => {
    const el = container(100, 400);
    const onDown = createPanning(el, () => false);
    expect(press(el, onDown, 1).defaultPrevented).toBe(true);
    expect(el.style.cursor).toBe("grabbing");
    window.dispatchEvent(new MouseEvent("mousemove", { clientX: 260, clientY: 200 }));
    expect([el.scrollLeft, el.scrollTop]).toEqual([140, 500]);
    window.dispatchEvent(new MouseEvent("mouseup"));
    expect(el.style.cursor).toBe("");
    window.dispatchEvent(new MouseEvent("mousemove", { clientX: 0, clientY: 0 }));
    expect([el.scrollLeft, el.scrollTop]).toEqual([140, 500]);
  });

  it.each([
    { name: "the left button", button: 0, locked: false },
    { name: "a locked viewport", button: 1, locked: true },
  ])("does nothing for $name", ({ button, locked }) => {
    const el = container(100, 400);
    const e = press(
      el,
      createPanning(el, () => locked),
      button,
    );
    expect(e.defaultPrevented).toBe(false);
    window.dispatchEvent(new MouseEvent("mousemove", { clientX: 0, clientY: 0 }));
    expect([el.scrollLeft, el.scrollTop]).toEqual([100, 400]);
    expect(el.style.cursor).toBe("");
  });
});
