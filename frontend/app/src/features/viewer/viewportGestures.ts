// Pointer gestures that move the viewport, shared by both views: Ctrl+wheel zoom around the
// pointer (coalesced per animation frame) and middle-button panning. Both are off while the
// viewport is locked.
import { useEffect, type RefObject } from "react";
import { useAppStore } from "../../state/appStore";
import { wheelZoom } from "../../state/zoom";

/** A wheel event older than this keeps the frame loop running for the events still coming. */
const WHEEL_BURST_MS = 48;

export interface WheelZoomDeps {
  container: HTMLElement;
  getZoom: () => number;
  setZoom: (zoom: number) => void;
  locked: () => boolean;
  frame?: (callback: () => void) => unknown;
  now?: () => number;
}

/** The wheel handler of Ctrl+wheel zoom; events without Ctrl (or ⌘) scroll as usual. */
export function createWheelZoom(deps: WheelZoomDeps): (e: WheelEvent) => void {
  const frame = deps.frame ?? ((cb: () => void) => requestAnimationFrame(cb));
  const now = deps.now ?? (() => performance.now());
  let accumulated = 0;
  let pointer: { x: number; y: number } | null = null;
  let lastEvent = 0;
  let pending = false;

  const step = () => {
    pending = false;
    const delta = accumulated;
    accumulated = 0;
    const zoom = deps.getZoom();
    const target = wheelZoom(zoom, delta);
    if (target !== null) {
      const el = deps.container;
      const rect = el.getBoundingClientRect();
      const ax = pointer ? pointer.x - rect.left : el.clientWidth / 2;
      const ay = pointer ? pointer.y - rect.top : el.clientHeight / 2;
      const ratio = target / zoom;
      const left = el.scrollLeft;
      const top = el.scrollTop;
      deps.setZoom(target);
      // The content has grown or shrunk by the next frame: keep the point under the pointer.
      frame(() => {
        el.scrollLeft = (left + ax) * ratio - ax;
        el.scrollTop = (top + ay) * ratio - ay;
      });
    }
    if (now() - lastEvent < WHEEL_BURST_MS && !pending) {
      pending = true;
      frame(step);
    }
  };

  return (e: WheelEvent) => {
    if (deps.locked() || !(e.ctrlKey || e.metaKey)) return;
    if (Math.abs(e.deltaY) < Math.abs(e.deltaX)) return;
    e.preventDefault();
    accumulated += e.deltaY;
    pointer = { x: e.clientX, y: e.clientY };
    lastEvent = now();
    if (!pending) {
      pending = true;
      frame(step);
    }
  };
}

/** Middle-button panning: the container scrolls opposite to the pointer while the button is held. */
export function createPanning(container: HTMLElement, locked: () => boolean): (e: MouseEvent) => void {
  return (e: MouseEvent) => {
    if (e.button !== 1 || locked()) return;
    e.preventDefault();
    const start = { x: e.clientX, y: e.clientY, left: container.scrollLeft, top: container.scrollTop };
    const cursor = container.style.cursor;
    container.style.cursor = "grabbing";
    const move = (m: MouseEvent) => {
      container.scrollLeft = start.left - (m.clientX - start.x);
      container.scrollTop = start.top - (m.clientY - start.y);
    };
    const end = () => {
      container.style.cursor = cursor;
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", end);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", end);
  };
}

export function useViewportGestures(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const locked = () => useAppStore.getState().viewportLocked;
    const onWheel = createWheelZoom({
      container: el,
      getZoom: () => useAppStore.getState().zoom,
      setZoom: (zoom) => useAppStore.getState().setZoom(zoom),
      locked,
    });
    const onMouseDown = createPanning(el, locked);
    el.addEventListener("wheel", onWheel, { passive: false });
    el.addEventListener("mousedown", onMouseDown);
    return () => {
      el.removeEventListener("wheel", onWheel);
      el.removeEventListener("mousedown", onMouseDown);
    };
  }, [ref]);
}
