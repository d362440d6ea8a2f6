// The properties panel's rows and controls: a captioned row, the colour picker (swatches and a
// custom colour), a slider whose drag is one store interaction, a stepper with clamped steps,
// a pressed-state toggle and a disabled switch.
import { Minus, Plus } from "lucide-react";
import { useEffect, useId, useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useAnnotationStore } from "../annotations/annotationStore";

export const SWATCHES = [
  "#FFEB3B",
  "#FF9800",
  "#F44336",
  "#E91E63",
  "#9C27B0",
  "#3F51B5",
  "#2196F3",
  "#4CAF50",
  "#000000",
  "#FFFFFF",
] as const;

export function Section({ caption, children }: { caption: string; children: ReactNode }) {
  const id = useId();
  return (
    <section aria-labelledby={id} className="space-y-2 border-b border-border px-3 py-3 last:border-b-0">
      <h3 id={id} className="text-[10px] font-semibold tracking-wider text-muted-foreground uppercase">
        {caption}
      </h3>
      {children}
    </section>
  );
}

export function Row({ caption, children, dimmed }: { caption: string; children: ReactNode; dimmed?: boolean }) {
  return (
    <div className={`flex min-h-7 items-center gap-2 ${dimmed ? "pointer-events-none opacity-50" : ""}`}>
      <span className="w-[52px] shrink-0 truncate text-[11px] text-muted-foreground" title={caption}>
        {caption}
      </span>
      <div className="flex min-w-0 flex-1 items-center gap-2">{children}</div>
    </div>
  );
}

export function Hint({ text }: { text: string }) {
  return <p className="text-[11px] leading-snug text-muted-foreground">{text}</p>;
}

/**
 * Opens one store interaction at a time and closes it; closes a forgotten one when the control
 * goes away, so a gesture never leaves the history batching open.
 */
export function useInteraction() {
  const open = useRef(false);
  useEffect(
    () => () => {
      if (open.current) useAnnotationStore.getState().endInteraction();
      open.current = false;
    },
    [],
  );
  return {
    begin() {
      if (open.current) return;
      open.current = true;
      useAnnotationStore.getState().beginInteraction();
    },
    end() {
      if (!open.current) return;
      open.current = false;
      useAnnotationStore.getState().endInteraction();
    },
  };
}

const normalHex = (value: string) => value.toLowerCase();

export function ColorPicker({
  label,
  value,
  onChange,
  disabled,
}: {
  label: string;
  value: string;
  onChange: (color: string) => void;
  disabled?: boolean;
}) {
  const { t } = useTranslation();
  const interaction = useInteraction();
  const current = normalHex(value);
  return (
    <div className="flex min-w-0 flex-wrap items-center gap-1" role="group" aria-label={label}>
      <div className="flex flex-wrap gap-1" role="group" aria-label={t("properties_panel.swatches")}>
        {SWATCHES.map((swatch) => (
          <button
            key={swatch}
            type="button"
            disabled={disabled}
            aria-label={swatch}
            aria-pressed={current === normalHex(swatch)}
            onClick={() => current !== normalHex(swatch) && onChange(swatch)}
            className="size-5 rounded-full border border-border aria-pressed:ring-2 aria-pressed:ring-primary-emphasis aria-pressed:ring-offset-1 aria-pressed:ring-offset-popover"
            style={{ backgroundColor: swatch }}
          />
        ))}
      </div>
      <label
        className="relative ml-1 flex size-5 cursor-pointer items-center justify-center overflow-hidden rounded-full border border-dashed border-muted-foreground"
        title={t("properties_panel.custom")}
        style={{ backgroundColor: value }}
      >
        <input
          type="color"
          disabled={disabled}
          aria-label={t("properties_panel.custom")}
          value={/^#[0-9a-f]{6}$/i.test(value) ? current : "#000000"}
          onFocus={interaction.begin}
          onBlur={interaction.end}
          onChange={(e) => onChange(e.target.value)}
          className="absolute inset-0 size-full cursor-pointer opacity-0"
        />
      </label>
    </div>
  );
}

/** Integer steps between `min` and `max`; one press-drag-release (or focus to blur) is one undo step. */
export function Slider({
  label,
  value,
  min,
  max,
  unit,
  onChange,
  disabled,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  unit: string;
  onChange: (value: number) => void;
  disabled?: boolean;
}) {
  const interaction = useInteraction();
  const shown = Math.round(value);
  return (
    <>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={1}
        value={shown}
        disabled={disabled}
        onPointerDown={interaction.begin}
        onFocus={interaction.begin}
        onPointerUp={interaction.end}
        onBlur={interaction.end}
        onChange={(e) => onChange(Number(e.target.value))}
        className="h-1 min-w-0 flex-1 cursor-pointer accent-primary disabled:cursor-not-allowed disabled:opacity-50"
      />
      <output className="w-12 shrink-0 text-right text-[11px] text-muted-foreground tabular-nums">
        {shown}
        {unit}
      </output>
    </>
  );
}

/** The value between a decrease and an increase button; each press moves by `step`, clamped. */
export function Stepper({
  label,
  value,
  step,
  min = -Infinity,
  max = Infinity,
  unit,
  format = (v) => String(v),
  onChange,
  disabled,
}: {
  label: string;
  value: number;
  step: number;
  min?: number;
  max?: number;
  unit: string;
  format?: (value: number) => string;
  onChange: (value: number) => void;
  disabled?: boolean;
}) {
  const { t } = useTranslation();
  const clamp = (v: number) => Math.min(max, Math.max(min, v));
  const button =
    "flex size-6 items-center justify-center rounded-md border border-border hover:bg-secondary disabled:pointer-events-none disabled:opacity-40";
  return (
    <div className="flex items-center gap-1.5" role="group" aria-label={label}>
      <button
        type="button"
        aria-label={t("common.decrease")}
        disabled={disabled}
        className={button}
        onClick={() => onChange(clamp(value - step))}
      >
        <Minus size={12} aria-hidden="true" />
      </button>
      <output className="min-w-14 text-center text-[12px] tabular-nums">
        {format(value)}
        {unit}
      </output>
      <button
        type="button"
        aria-label={t("common.increase")}
        disabled={disabled}
        className={button}
        onClick={() => onChange(clamp(value + step))}
      >
        <Plus size={12} aria-hidden="true" />
      </button>
    </div>
  );
}

export function Toggle({
  label,
  pressed,
  onChange,
  disabled,
  children,
}: {
  label: string;
  pressed: boolean;
  onChange?: (pressed: boolean) => void;
  disabled?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={() => onChange?.(!pressed)}
      className="flex size-7 items-center justify-center rounded-md border border-border text-muted-foreground hover:bg-secondary hover:text-foreground disabled:pointer-events-none disabled:opacity-40 aria-pressed:border-primary aria-pressed:bg-primary/20 aria-pressed:text-primary-emphasis"
    >
      {children}
    </button>
  );
}

/** An on/off switch; `disabled` shows the state without letting it change. */
export function Switch({
  label,
  checked,
  onChange,
  disabled,
}: {
  label: string;
  checked: boolean;
  onChange?: (checked: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-label={label}
      aria-checked={checked}
      disabled={disabled}
      onClick={() => onChange?.(!checked)}
      className="relative h-4 w-7 shrink-0 rounded-full bg-input transition-colors aria-checked:bg-primary disabled:cursor-not-allowed disabled:opacity-50"
    >
      <span
        className={`absolute top-0.5 left-0.5 size-3 rounded-full bg-foreground transition-transform ${checked ? "translate-x-3" : ""}`}
      />
    </button>
  );
}
