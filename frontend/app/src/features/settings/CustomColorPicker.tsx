// The custom accent colour: a swatch and a text field that takes "#" and six hexadecimal digits
// (stored lower-case) and otherwise returns to the current colour. The swatch opens a panel with
// a saturation-value square, a hue bar, a preview, a hexadecimal field, the eyedropper where the
// web view has one, and preset colours. Dragging reports at most one colour per animation frame.
import { Pipette } from "lucide-react";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { useTranslation } from "react-i18next";
import { clamp, clampHsv, hexToHsv, hsvToHex, sanitizeHexDigits, wrapHue, type Hsv } from "./colorMath";

export const PRESET_COLORS = [
  "#000000",
  "#ffffff",
  "#ef4444",
  "#f97316",
  "#f59e0b",
  "#eab308",
  "#84cc16",
  "#22c55e",
  "#10b981",
  "#14b8a6",
  "#06b6d4",
  "#0ea5e9",
  "#3b82f6",
  "#6366f1",
  "#8b5cf6",
  "#a855f7",
  "#d946ef",
  "#ec4899",
] as const;

const VALID = /^#[0-9a-fA-F]{6}$/;

/** The text as a stored colour, or null when it is not "#" and six hexadecimal digits. */
export function parseHexColor(text: string): string | null {
  const trimmed = text.trim();
  return VALID.test(trimmed) ? trimmed.toLowerCase() : null;
}

interface EyeDropperResult {
  sRGBHex: string;
}
type EyeDropperConstructor = new () => { open: () => Promise<EyeDropperResult> };

/** The web view's eyedropper, when it has one (WebKitGTK does not). */
function eyeDropper(): EyeDropperConstructor | null {
  const ctor = (window as unknown as { EyeDropper?: EyeDropperConstructor }).EyeDropper;
  return typeof ctor === "function" ? ctor : null;
}

/** Keeps the latest value and hands it on once per animation frame; `flush` hands it on now. */
function useFrameThrottle(deliver: (hex: string) => void) {
  const pending = useRef<string | null>(null);
  const frame = useRef<number | null>(null);
  const deliverRef = useRef(deliver);
  useLayoutEffect(() => {
    deliverRef.current = deliver;
  });
  const flush = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
    const hex = pending.current;
    pending.current = null;
    if (hex !== null) deliverRef.current(hex);
  }, []);
  const push = useCallback(
    (hex: string) => {
      pending.current = hex;
      if (frame.current === null) frame.current = requestAnimationFrame(flush);
    },
    [flush],
  );
  useEffect(() => () => flush(), [flush]);
  return { push, flush };
}

/** Arrow-key step: 1 % (10 % with Shift); Page keys 10 %. */
function keyStep(e: KeyboardEvent): number {
  return e.shiftKey || e.key === "PageUp" || e.key === "PageDown" ? 0.1 : 0.01;
}

/** Free typing; leaving the field or Enter takes a valid colour, or returns to the current one. */
function HexField({ label, value, onChange }: { label: string; value: string; onChange: (hex: string) => void }) {
  const [text, setText] = useState(value);
  const commit = () => {
    const hex = parseHexColor(text);
    if (hex && hex !== value) onChange(hex);
    else setText(value);
  };
  return (
    <input
      type="text"
      value={text}
      aria-label={label}
      placeholder="#3b82f6"
      spellCheck={false}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => e.key === "Enter" && commit()}
      className="selectable h-7 w-24 rounded-md border border-border bg-background px-2 font-mono text-[12px] text-foreground"
    />
  );
}

/** The panel's field without "#": six digits apply at once; fewer return to the colour on leaving. */
function DigitsField({ label, value, onChange }: { label: string; value: string; onChange: (hex: string) => void }) {
  const current = value.slice(1).toUpperCase();
  const [text, setText] = useState(current);
  // A new colour from elsewhere replaces whatever is being typed.
  const [shownFor, setShownFor] = useState(current);
  if (shownFor !== current) {
    setShownFor(current);
    setText(current);
  }
  return (
    <label className="flex h-7 flex-1 items-center rounded-md border border-border bg-background px-2 font-mono text-[12px]">
      <span className="text-muted-foreground">#</span>
      <input
        type="text"
        value={text}
        aria-label={label}
        spellCheck={false}
        maxLength={6}
        onChange={(e) => {
          const digits = sanitizeHexDigits(e.target.value);
          setText(digits);
          if (digits.length === 6) onChange(`#${digits.toLowerCase()}`);
        }}
        onBlur={() => setText(current)}
        onKeyDown={(e) => e.key === "Enter" && setText(current)}
        className="selectable w-full min-w-0 bg-transparent pl-0.5 text-foreground outline-none"
      />
    </label>
  );
}

/** Pointer position inside the element as fractions clamped to [0, 1]; null for an unmeasured box. */
function fractionAt(el: HTMLElement, e: ReactPointerEvent): { x: number; y: number } | null {
  const box = el.getBoundingClientRect();
  if (box.width <= 0 || box.height <= 0) return null;
  return { x: clamp((e.clientX - box.left) / box.width, 0, 1), y: clamp((e.clientY - box.top) / box.height, 0, 1) };
}

function ColorPanel({ value, onChange }: { value: string; onChange: (hex: string) => void }) {
  const { t } = useTranslation();
  // The panel keeps its own hue, so a grey or black colour does not lose the hue being edited.
  const [hsv, setHsv] = useState<Hsv>(() => hexToHsv(value) ?? { h: 0, s: 0, v: 0 });
  // The colour last reported by a drag or a key: its echo through `value` must not move the
  // point back while the drag has already gone further.
  const reported = useRef<string | null>(null);
  useEffect(() => {
    if (value.toLowerCase() === reported.current) return;
    reported.current = null;
    setHsv((current) => {
      if (hsvToHex(current) === value.toLowerCase()) return current;
      const next = hexToHsv(value);
      if (!next) return current;
      return next.s === 0 || next.v === 0 ? { ...next, h: current.h } : next;
    });
  }, [value]);
  const { push, flush } = useFrameThrottle((hex) => {
    reported.current = hex;
    onChange(hex);
  });
  const dragging = useRef<"square" | "hue" | null>(null);
  const square = useRef<HTMLDivElement>(null);
  const hueBar = useRef<HTMLDivElement>(null);

  const set = (next: Hsv, now: boolean) => {
    const c = clampHsv(next);
    setHsv(c);
    const hex = hsvToHex(c);
    if (now) {
      push(hex);
      flush();
    } else push(hex);
  };

  const fromPointer = (target: "square" | "hue", e: ReactPointerEvent) => {
    const el = target === "square" ? square.current : hueBar.current;
    const at = el && fractionAt(el, e);
    if (!at) return;
    if (target === "square") set({ ...hsv, s: at.x, v: 1 - at.y }, false);
    else set({ ...hsv, h: Math.min(at.x * 360, 359.999) }, false);
  };
  // One set of handlers for both parts; the element says which part it is.
  const partOf = (el: HTMLElement): "square" | "hue" => (el === hueBar.current ? "hue" : "square");
  const pointerHandlers = {
    onPointerDown: (e: ReactPointerEvent<HTMLDivElement>) => {
      if (e.button !== 0) return;
      e.preventDefault();
      e.currentTarget.focus();
      e.currentTarget.setPointerCapture?.(e.pointerId);
      dragging.current = partOf(e.currentTarget);
      fromPointer(dragging.current, e);
    },
    onPointerMove: (e: ReactPointerEvent<HTMLDivElement>) => {
      const target = partOf(e.currentTarget);
      if (dragging.current === target) fromPointer(target, e);
    },
    onPointerUp: (e: ReactPointerEvent<HTMLDivElement>) => {
      if (dragging.current !== partOf(e.currentTarget)) return;
      dragging.current = null;
      e.currentTarget.releasePointerCapture?.(e.pointerId);
      flush();
    },
    onLostPointerCapture: (e: ReactPointerEvent<HTMLDivElement>) => {
      if (dragging.current === partOf(e.currentTarget)) dragging.current = null;
      flush();
    },
  };

  const onSquareKey = (e: KeyboardEvent) => {
    const step = keyStep(e);
    const moves: Record<string, Partial<Hsv>> = {
      ArrowLeft: { s: hsv.s - step },
      ArrowRight: { s: hsv.s + step },
      ArrowUp: { v: hsv.v + step },
      ArrowDown: { v: hsv.v - step },
      PageUp: { v: hsv.v + step },
      PageDown: { v: hsv.v - step },
      Home: { s: 0 },
      End: { s: 1 },
    };
    const move = moves[e.key];
    if (!move) return;
    e.preventDefault();
    set({ ...hsv, ...move }, true);
  };
  const onHueKey = (e: KeyboardEvent) => {
    const step = e.shiftKey || e.key === "PageUp" || e.key === "PageDown" ? 10 : 1;
    const moves: Record<string, number> = {
      ArrowLeft: hsv.h - step,
      ArrowDown: hsv.h - step,
      PageDown: hsv.h - step,
      ArrowRight: hsv.h + step,
      ArrowUp: hsv.h + step,
      PageUp: hsv.h + step,
    };
    let h: number | undefined = moves[e.key];
    if (e.key === "Home") h = 0;
    if (e.key === "End") h = 359;
    if (h === undefined) return;
    e.preventDefault();
    // The bar ends at red on both sides; stepping past an end stops there.
    set({ ...hsv, h: clamp(h, 0, 359) }, true);
  };

  const hex = hsvToHex(hsv);
  const pureHue = hsvToHex({ h: hsv.h, s: 1, v: 1 });
  const Dropper = eyeDropper();
  const percent = (x: number) => Math.round(x * 100);
  return (
    <div className="flex flex-col gap-3">
      <div
        ref={square}
        role="slider"
        tabIndex={0}
        aria-label={t("settings.color_square")}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent(hsv.s)}
        aria-valuetext={t("settings.color_square_value", { s: percent(hsv.s), v: percent(hsv.v) })}
        data-color-square
        onKeyDown={onSquareKey}
        {...pointerHandlers}
        style={{
          backgroundColor: pureHue,
          backgroundImage: "linear-gradient(to top, #000, transparent), linear-gradient(to right, #fff, transparent)",
        }}
        className="relative h-36 w-full cursor-crosshair touch-none rounded-md"
      >
        <span
          aria-hidden="true"
          className="pointer-events-none absolute size-3.5 -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-white shadow-[0_0_0_1px_rgba(0,0,0,0.5)]"
          style={{ left: `${hsv.s * 100}%`, top: `${(1 - hsv.v) * 100}%`, background: hex }}
        />
      </div>
      <div
        ref={hueBar}
        role="slider"
        tabIndex={0}
        aria-label={t("settings.color_hue")}
        aria-valuemin={0}
        aria-valuemax={359}
        aria-valuenow={Math.round(wrapHue(hsv.h))}
        data-hue-bar
        onKeyDown={onHueKey}
        {...pointerHandlers}
        style={{
          background: "linear-gradient(to right, #f00, #ff0 17%, #0f0 33%, #0ff 50%, #00f 67%, #f0f 83%, #f00)",
        }}
        className="relative h-3 w-full cursor-pointer touch-none rounded-full"
      >
        <span
          aria-hidden="true"
          className="pointer-events-none absolute top-1/2 size-3.5 -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-white shadow-[0_0_0_1px_rgba(0,0,0,0.5)]"
          style={{ left: `${(hsv.h / 360) * 100}%`, background: pureHue }}
        />
      </div>
      <div className="flex items-center gap-2">
        <span
          aria-hidden="true"
          data-color-preview
          className="size-7 shrink-0 rounded-md border border-border"
          style={{ background: hex }}
        />
        <DigitsField label={t("settings.color_hex")} value={hex} onChange={onChange} />
        {Dropper && (
          <button
            type="button"
            title={t("settings.eyedropper")}
            aria-label={t("settings.eyedropper")}
            onClick={() =>
              void new Dropper().open().then(
                (result) => {
                  const picked = parseHexColor(result.sRGBHex);
                  if (picked) onChange(picked);
                },
                () => {},
              )
            }
            className="flex size-7 shrink-0 items-center justify-center rounded-md border border-border text-muted-foreground hover:bg-secondary hover:text-foreground"
          >
            <Pipette size={14} aria-hidden="true" />
          </button>
        )}
      </div>
      <div className="grid grid-cols-9 gap-1.5">
        {PRESET_COLORS.map((preset) => (
          <button
            key={preset}
            type="button"
            aria-label={preset}
            title={preset}
            onClick={() => onChange(preset)}
            style={{ background: preset }}
            className="size-5 rounded border border-border"
          />
        ))}
      </div>
    </div>
  );
}

export function CustomColorPicker({
  label,
  value,
  active,
  onChange,
}: {
  label: string;
  value: string;
  active: boolean;
  onChange: (hex: string) => void;
}) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const shown = VALID.test(value) ? value.toLowerCase() : "#000000";
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: globalThis.KeyboardEvent) => e.key === "Escape" && setOpen(false);
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);
  return (
    <div ref={ref} className="relative flex items-center gap-2">
      <button
        type="button"
        aria-label={label}
        title={label}
        aria-pressed={active}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        style={{ background: shown }}
        className="size-6 rounded-full border border-border ring-offset-2 ring-offset-background aria-pressed:ring-2 aria-pressed:ring-foreground"
      />
      <HexField key={value} label={label} value={value} onChange={onChange} />
      {open && (
        <div
          role="dialog"
          aria-label={label}
          className="quiva-dropdown absolute top-8 left-0 z-20 w-[260px] rounded-lg border border-border bg-popover p-3 shadow-xl"
          data-state="open"
        >
          <ColorPanel value={shown} onChange={onChange} />
        </div>
      )}
    </div>
  );
}
