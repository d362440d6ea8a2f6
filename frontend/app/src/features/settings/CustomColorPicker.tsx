// The custom accent colour: a swatch that opens the preset colours, and a text field that takes
// "#" and six hexadecimal digits (stored lower-case) and otherwise returns to the current colour.
import { useEffect, useRef, useState } from "react";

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

/** Typing is free; leaving the field or Enter takes a valid colour, or returns to the current one. */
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
  const shown = VALID.test(value) ? value : "#000000";
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && setOpen(false);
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
          className="quiva-dropdown absolute top-8 left-0 z-20 w-[260px] rounded-lg border border-border bg-popover p-3 shadow-xl"
          data-state="open"
        >
          <div className="mb-3 h-8 rounded-md border border-border" style={{ background: shown }} />
          <div className="grid grid-cols-9 gap-1.5">
            {PRESET_COLORS.map((hex) => (
              <button
                key={hex}
                type="button"
                aria-label={hex}
                title={hex}
                onClick={() => onChange(hex)}
                style={{ background: hex }}
                className="size-5 rounded border border-border"
              />
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
