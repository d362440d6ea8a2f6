// The properties panel beside the viewer: edits the selected annotation (colours, stroke, fill,
// text style, redaction label, position and size) through the annotation store, shows the
// transform and effect settings that the save does not keep, and carries the viewport lock.
// Colour, thickness and text-style edits also become the defaults of new annotations.
import { Bold, Italic, Lock, LockOpen, MousePointerClick, Strikethrough, Underline } from "lucide-react";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";
import { useAnnotationStore } from "../annotations/annotationStore";
import {
  FONT_FAMILIES,
  TYPE_LABEL_KEYS,
  UNSUPPORTED_HINT_KEY,
  normaliseFontSize,
  resolveEffects,
  type Annotation,
  type AnnotationType,
  type FontFamily,
} from "../annotations/model";
import { ColorPicker, Hint, Row, Section, Slider, Stepper, Switch, Toggle, useInteraction } from "./controls";
import { reboxPatch } from "./geometry";

export const PANEL_WIDTH = { initial: 400, min: 400, max: 600 };

export const clampPanelWidth = (width: number) =>
  Math.min(PANEL_WIDTH.max, Math.max(PANEL_WIDTH.min, Math.round(width)));

const SHAPES: ReadonlySet<AnnotationType> = new Set<AnnotationType>([
  "rectangle",
  "ellipse",
  "triangle",
  "diamond",
  "polygon",
  "arrow",
  "line",
]);
const FILLED: ReadonlySet<AnnotationType> = new Set<AnnotationType>([
  "rectangle",
  "ellipse",
  "triangle",
  "diamond",
  "polygon",
]);
const MARKUP: ReadonlySet<AnnotationType> = new Set<AnnotationType>(["highlight", "underline", "strikethrough"]);

const percent = (fraction: number | undefined) => (fraction ?? 1) * 100;
const oneDecimal = (v: number) => (Math.round(v * 10) / 10).toFixed(1);

/** The fill colour shown: the fill's own colour when it starts with one, else the stroke's. */
export function shownFill(a: Annotation): string {
  return a.fill && /^#[0-9a-f]{6}/i.test(a.fill) ? a.fill.slice(0, 7) : a.color;
}

function edit(id: string, patch: Partial<Annotation>) {
  useAnnotationStore.getState().updateAnnotation(id, patch);
}

/** Colour and thickness rows that also set the tool defaults. */
function useEditors(a: Annotation) {
  return {
    color(color: string) {
      edit(a.id, { color });
      useAnnotationStore.getState().setActiveColor(color);
    },
    strokeWidth(strokeWidth: number) {
      edit(a.id, { strokeWidth });
      useAnnotationStore.getState().setActiveStrokeWidth(strokeWidth);
    },
  };
}

function ColorRow({ a, value, onChange }: { a: Annotation; value?: string; onChange?: (c: string) => void }) {
  const { t } = useTranslation();
  const editors = useEditors(a);
  const caption = t("properties_panel.field_color");
  return (
    <Row caption={caption}>
      <ColorPicker label={caption} value={value ?? a.color} onChange={onChange ?? editors.color} />
    </Row>
  );
}

function OpacityRow({ value, onChange }: { value: number | undefined; onChange: (fraction: number) => void }) {
  const { t } = useTranslation();
  const caption = t("properties_panel.field_opacity");
  return (
    <Row caption={caption}>
      <Slider label={caption} value={percent(value)} min={0} max={100} unit="%" onChange={(v) => onChange(v / 100)} />
    </Row>
  );
}

function WidthRow({ a }: { a: Annotation }) {
  const { t } = useTranslation();
  const editors = useEditors(a);
  const caption = t("properties_panel.field_width");
  return (
    <Row caption={caption}>
      <Slider label={caption} value={a.strokeWidth ?? 1} min={1} max={10} unit="px" onChange={editors.strokeWidth} />
    </Row>
  );
}

function BorderSection({ a }: { a: Annotation }) {
  const { t } = useTranslation();
  return (
    <Section caption={t("properties_panel.section_border")}>
      <ColorRow a={a} />
      <WidthRow a={a} />
      <OpacityRow value={a.strokeOpacity} onChange={(strokeOpacity) => edit(a.id, { strokeOpacity })} />
    </Section>
  );
}

function FillSection({ a }: { a: Annotation }) {
  const { t } = useTranslation();
  const on = a.fill !== undefined && a.fill !== "none";
  return (
    <Section caption={t("properties_panel.section_fill")}>
      <Row caption={t("properties_panel.field_active")}>
        <Switch
          label={t("properties_panel.toggle_fill")}
          checked={on}
          onChange={(next) =>
            edit(a.id, next ? { fill: a.color, fillOpacity: 0.25 } : { fill: "none", fillOpacity: undefined })
          }
        />
      </Row>
      {on && (
        <>
          <ColorRow a={a} value={shownFill(a)} onChange={(fill) => edit(a.id, { fill })} />
          <OpacityRow value={a.fillOpacity} onChange={(fillOpacity) => edit(a.id, { fillOpacity })} />
        </>
      )}
    </Section>
  );
}

function StrokeSection({ a }: { a: Annotation }) {
  const { t } = useTranslation();
  return (
    <Section caption={t("properties_panel.section_stroke")}>
      <ColorRow a={a} />
      <WidthRow a={a} />
      <OpacityRow value={a.opacity} onChange={(opacity) => edit(a.id, { opacity })} />
    </Section>
  );
}

function TextSection({ a }: { a: Annotation }) {
  const { t } = useTranslation();
  const size = useAnnotationStore((s) => s.activeTextFontSize);
  const family = useAnnotationStore((s) => s.activeTextFontFamily);
  const bold = useAnnotationStore((s) => s.activeTextBold);
  const italic = useAnnotationStore((s) => s.activeTextItalic);
  const store = () => useAnnotationStore.getState();
  const hint = t(UNSUPPORTED_HINT_KEY);
  return (
    <Section caption={t("properties_panel.section_text")}>
      <ColorRow a={a} />
      <Row caption={t("properties_panel.field_font")}>
        <select
          aria-label={t("properties_panel.field_font")}
          value={family}
          onChange={(e) => {
            const fontFamily = e.target.value as FontFamily;
            edit(a.id, { fontFamily });
            store().setActiveTextFontFamily(fontFamily);
          }}
          className="h-7 min-w-0 flex-1 rounded-md border border-input bg-background px-2 text-[12px] outline-none focus:border-ring"
        >
          {FONT_FAMILIES.map((f) => (
            <option key={f} value={f}>
              {f}
            </option>
          ))}
        </select>
      </Row>
      <Row caption={t("properties_panel.field_size")}>
        <Stepper
          label={t("properties_panel.field_size")}
          value={size}
          step={0.5}
          min={4}
          max={96}
          unit=" pt"
          onChange={(v) => {
            const fontSize = normaliseFontSize(v);
            edit(a.id, { fontSize });
            store().setActiveTextFontSize(fontSize);
          }}
        />
      </Row>
      <Row caption={t("properties_panel.field_style")}>
        <Toggle
          label={t("properties_panel.style_bold")}
          pressed={bold}
          onChange={(next) => {
            edit(a.id, { bold: next });
            store().setActiveTextBold(next);
          }}
        >
          <Bold size={13} aria-hidden="true" />
        </Toggle>
        <Toggle
          label={t("properties_panel.style_italic")}
          pressed={italic}
          onChange={(next) => {
            edit(a.id, { italic: next });
            store().setActiveTextItalic(next);
          }}
        >
          <Italic size={13} aria-hidden="true" />
        </Toggle>
        <Toggle label={t("properties_panel.style_underline")} pressed={false} disabled>
          <Underline size={13} aria-hidden="true" />
        </Toggle>
        <Toggle label={t("properties_panel.style_strikethrough")} pressed={false} disabled>
          <Strikethrough size={13} aria-hidden="true" />
        </Toggle>
      </Row>
      <Hint text={hint} />
      <OpacityRow value={a.opacity} onChange={(opacity) => edit(a.id, { opacity })} />
    </Section>
  );
}

function StyleSection({ a, opacity }: { a: Annotation; opacity: boolean }) {
  const { t } = useTranslation();
  return (
    <Section caption={t("properties_panel.section_style")}>
      <ColorRow a={a} />
      {opacity && <OpacityRow value={a.opacity} onChange={(value) => edit(a.id, { opacity: value })} />}
    </Section>
  );
}

function RedactSection({ a }: { a: Annotation }) {
  const { t } = useTranslation();
  const interaction = useInteraction();
  return (
    <Section caption={t("properties_panel.section_redact")}>
      <ColorRow a={a} />
      <Row caption={t("properties_panel.field_label")}>
        <input
          type="text"
          aria-label={t("properties_panel.field_label")}
          placeholder={t("properties_panel.field_label_placeholder")}
          value={a.label ?? ""}
          onFocus={interaction.begin}
          onBlur={interaction.end}
          onChange={(e) => edit(a.id, { label: e.target.value === "" ? undefined : e.target.value })}
          className="selectable h-7 min-w-0 flex-1 rounded-md border border-input bg-background px-2 text-[12px] outline-none focus:border-ring"
        />
      </Row>
      <Hint text={t("properties_panel.flatten_redact_label_hint")} />
      {a.preview && (
        <div data-redaction-proposed className="flex items-center gap-2 text-[11px] text-muted-foreground">
          <span className="flex-1">{t("ai.redaction_proposed")}</span>
          <button
            type="button"
            onClick={() => edit(a.id, { preview: false })}
            className="h-7 shrink-0 rounded-md border border-input px-2 text-[12px] text-foreground hover:bg-accent"
          >
            {t("ai.redaction_confirm")}
          </button>
        </div>
      )}
    </Section>
  );
}

function TransformSection({ a }: { a: Annotation }) {
  const { t } = useTranslation();
  const caption = t("properties_panel.field_rotation");
  return (
    <Section caption={t("properties_panel.section_transform")}>
      <Row caption={caption}>
        <Slider
          label={caption}
          value={Math.round(a.rotation ?? 0)}
          min={0}
          max={360}
          unit="°"
          onChange={() => {}}
          disabled
        />
      </Row>
      <Hint text={t(UNSUPPORTED_HINT_KEY)} />
    </Section>
  );
}

/** The box in percent of the page; a locked annotation is not moved or resized from here either. */
function PositionSection({ a }: { a: Annotation }) {
  const { t } = useTranslation();
  const field = (key: "x" | "y" | "width" | "height", caption: string, min?: number) => (
    <Row caption={caption}>
      <Stepper
        label={caption}
        value={a[key] * 100}
        step={0.5}
        min={min}
        unit=" %"
        format={oneDecimal}
        disabled={a.locked === true}
        onChange={(v) => {
          const box = { x: a.x, y: a.y, width: a.width, height: a.height, [key]: v / 100 };
          edit(a.id, reboxPatch(a, box));
        }}
      />
    </Row>
  );
  return (
    <Section caption={t("properties_panel.section_position")}>
      <div className="grid grid-cols-2 gap-x-3 gap-y-2">
        {field("x", t("properties_panel.field_x"))}
        {field("y", t("properties_panel.field_y"))}
        {field("width", t("properties_panel.field_width_pos"), 0.1)}
        {field("height", t("properties_panel.field_height"), 0.1)}
      </div>
    </Section>
  );
}

function EffectsSection({ a }: { a: Annotation }) {
  const { t } = useTranslation();
  const fx = resolveEffects(a.effects);
  const none = () => {};
  const stepper = (caption: string, value: number, min: number, max: number, unit = " px") => (
    <Row caption={caption} dimmed>
      <Stepper label={caption} value={value} step={1} min={min} max={max} unit={unit} onChange={none} disabled />
    </Row>
  );
  const slider = (caption: string, value: number, min: number, max: number, unit: string) => (
    <Row caption={caption} dimmed>
      <Slider label={caption} value={value} min={min} max={max} unit={unit} onChange={none} disabled />
    </Row>
  );
  const color = (value: string) => (
    <Row caption={t("properties_panel.field_color")} dimmed>
      <ColorPicker label={t("properties_panel.field_color")} value={value} onChange={none} disabled />
    </Row>
  );
  const effect = (label: string, on: boolean, rows: () => React.ReactNode) => (
    <div className="space-y-2">
      <div className="flex items-center justify-between gap-2">
        <span className="text-[12px]">{label}</span>
        <Switch label={label} checked={on} disabled />
      </div>
      {on && <div className="space-y-2 pl-2">{rows()}</div>}
    </div>
  );
  return (
    <Section caption={t("properties_panel.section_effects")}>
      <Hint text={t(UNSUPPORTED_HINT_KEY)} />
      {effect(t("properties_panel.fx_drop_shadow"), fx.dropShadow.enabled, () => (
        <>
          {stepper(t("properties_panel.fx_offset_x"), fx.dropShadow.offsetX, -20, 20)}
          {stepper(t("properties_panel.fx_offset_y"), fx.dropShadow.offsetY, -20, 20)}
          {slider(t("properties_panel.fx_blur_amount"), fx.dropShadow.blur, 0, 20, "px")}
          {color(fx.dropShadow.color)}
        </>
      ))}
      {effect(t("properties_panel.fx_outer_glow"), fx.outerGlow.enabled, () => (
        <>
          {slider(t("properties_panel.fx_blur_amount"), fx.outerGlow.blur, 1, 30, "px")}
          {slider(t("properties_panel.field_opacity"), fx.outerGlow.opacity * 100, 0, 100, "%")}
          {color(fx.outerGlow.color)}
        </>
      ))}
      {effect(t("properties_panel.fx_bevel"), fx.bevel.enabled, () => (
        <>
          {stepper(t("properties_panel.fx_height"), fx.bevel.height, 1, 10)}
          {slider(t("properties_panel.fx_angle"), fx.bevel.angle, 0, 360, "°")}
        </>
      ))}
      {effect(t("properties_panel.fx_blur"), fx.blur.enabled, () =>
        stepper(t("properties_panel.fx_radius"), fx.blur.radius, 0, 20),
      )}
      {effect(t("properties_panel.fx_extrude"), fx.extrude3d.enabled, () => (
        <>
          {stepper(t("properties_panel.fx_depth"), fx.extrude3d.depth, 1, 20)}
          {slider(t("properties_panel.fx_angle"), fx.extrude3d.angle, 0, 360, "°")}
          {color(fx.extrude3d.color)}
        </>
      ))}
    </Section>
  );
}

function KindSections({ a }: { a: Annotation }) {
  if (SHAPES.has(a.type))
    return (
      <>
        <BorderSection a={a} />
        {FILLED.has(a.type) && <FillSection a={a} />}
      </>
    );
  if (a.type === "freehand") return <StrokeSection a={a} />;
  if (a.type === "text") return <TextSection a={a} />;
  if (MARKUP.has(a.type) || a.type === "signature") return <StyleSection a={a} opacity />;
  if (a.type === "sticky-note") return <StyleSection a={a} opacity={false} />;
  if (a.type === "redact") return <RedactSection a={a} />;
  return null;
}

function EmptyState() {
  const { t } = useTranslation();
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-2 px-6 text-center">
      <MousePointerClick size={28} className="text-muted-foreground" aria-hidden="true" />
      <p className="text-[13px] font-medium">{t("properties_panel.empty_title")}</p>
      <p className="text-[11px] text-muted-foreground">{t("properties_panel.empty_hint")}</p>
      <span className="mt-2 inline-flex items-center gap-1.5 rounded-full border border-border px-2.5 py-1 text-[11px] text-muted-foreground">
        <Lock size={11} aria-hidden="true" />
        {t("properties_panel.viewport_locked")}
      </span>
    </div>
  );
}

export function PropertiesPanel() {
  const { t } = useTranslation();
  const selected = useAnnotationStore((s) => (s.selectedId ? (s.annotations[s.selectedId] ?? null) : null));
  const locked = useAppStore((s) => s.viewportLocked);
  const [width, setWidth] = useState(PANEL_WIDTH.initial);
  const drag = useRef<{ x: number; width: number } | null>(null);
  const shown = selected !== null || locked;
  const title = selected
    ? TYPE_LABEL_KEYS[selected.type]
      ? t(TYPE_LABEL_KEYS[selected.type])
      : selected.type
    : t("properties_panel.no_selection");

  return (
    <aside
      aria-label={t("properties_panel.title")}
      aria-hidden={!shown}
      inert={!shown}
      data-testid="properties-panel"
      data-shown={shown}
      className="relative flex shrink-0 flex-col overflow-hidden border-border bg-card transition-[width,opacity] duration-200 data-[shown=true]:border-l"
      style={{ width: shown ? width : 0, opacity: shown ? 1 : 0, order: 5 }}
    >
      <div
        role="separator"
        aria-orientation="vertical"
        aria-valuemin={PANEL_WIDTH.min}
        aria-valuemax={PANEL_WIDTH.max}
        aria-valuenow={width}
        className="absolute inset-y-0 left-0 z-10 w-1 cursor-col-resize hover:bg-primary/40"
        onPointerDown={(e) => {
          e.preventDefault();
          e.currentTarget.setPointerCapture?.(e.pointerId);
          drag.current = { x: e.clientX, width };
        }}
        onPointerMove={(e) => {
          const start = drag.current;
          if (start) setWidth(clampPanelWidth(start.width - (e.clientX - start.x)));
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      />
      <div
        className="flex h-8 shrink-0 items-center gap-2 border-b border-border pr-1.5 pl-3"
        style={{ minWidth: width }}
      >
        <h2 className="min-w-0 flex-1 truncate text-[12px] font-semibold">{title}</h2>
        <button
          type="button"
          aria-label={t(locked ? "properties_panel.unlock_viewport" : "properties_panel.lock_viewport")}
          title={t(locked ? "properties_panel.unlock_viewport" : "properties_panel.lock_viewport")}
          aria-pressed={locked}
          onClick={() => useAppStore.getState().toggleViewportLocked()}
          className="flex size-6 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground aria-pressed:bg-primary/15 aria-pressed:text-primary-emphasis"
        >
          {locked ? <Lock size={13} aria-hidden="true" /> : <LockOpen size={13} aria-hidden="true" />}
        </button>
      </div>
      <div className="flex min-h-0 flex-1 flex-col overflow-y-auto" style={{ minWidth: width }}>
        {selected ? (
          <div key={selected.id}>
            <KindSections a={selected} />
            <TransformSection a={selected} />
            <PositionSection a={selected} />
            <EffectsSection a={selected} />
          </div>
        ) : (
          shown && <EmptyState />
        )}
      </div>
    </aside>
  );
}
