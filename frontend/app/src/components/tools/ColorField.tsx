// A colour input of the tool dialogs: a row of swatches and a custom "#rrggbb" field that takes
// its text on Enter or when left (stored lower-case) and otherwise returns to the current colour.
import { useState } from "react";
import { useTranslation } from "react-i18next";

export const SWATCHES = [
  "#888888",
  "#000000",
  "#ffffff",
  "#ef4444",
  "#f97316",
  "#eab308",
  "#22c55e",
  "#3b82f6",
  "#8b5cf6",
  "#ec4899",
] as const;

/** The text as a colour ("#" and six hexadecimal digits, lower-cased), or null. */
export function parseColor(text: string): string | null {
  const trimmed = text.trim();
  return /^#[0-9a-f]{6}$/i.test(trimmed) ? trimmed.toLowerCase() : null;
}

function CustomField({ value, onChange }: { value: string; onChange: (hex: string) => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(value);
  const commit = () => {
    const hex = parseColor(text);
    if (hex) {
      setText(hex);
      if (hex !== value) onChange(hex);
    } else setText(value);
  };
  return (
    <input
      type="text"
      value={text}
      aria-label={t("properties_panel.custom")}
      spellCheck={false}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => e.key === "Enter" && commit()}
      className="selectable h-7 w-24 rounded-md border border-input bg-background px-2 font-mono text-[12px] outline-none focus:border-ring"
    />
  );
}

export function ColorField({
  label,
  value,
  onChange,
}: {
  label: string;
  value: string;
  onChange: (hex: string) => void;
}) {
  const { t } = useTranslation();
  return (
    <fieldset>
      <legend className="mb-1.5 block text-xs font-medium text-muted-foreground">{label}</legend>
      <div className="flex flex-wrap items-center gap-1.5">
        <div role="group" aria-label={t("properties_panel.swatches")} className="flex flex-wrap gap-1.5">
          {SWATCHES.map((hex) => (
            <button
              key={hex}
              type="button"
              aria-label={hex}
              title={hex}
              aria-pressed={value === hex}
              onClick={() => onChange(hex)}
              style={{ background: hex }}
              className="size-5 rounded border border-border ring-offset-1 ring-offset-popover aria-pressed:ring-2 aria-pressed:ring-primary"
            />
          ))}
        </div>
        <span className="ml-1 size-5 shrink-0 rounded border border-border" style={{ background: value }} />
        <CustomField key={value} value={value} onChange={onChange} />
      </div>
    </fieldset>
  );
}
