import { ImagePlus, Stamp } from "lucide-react";
import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import { openDialog, readFile } from "../../../bridge/plugins";
import { ColorField } from "../../../components/tools/ColorField";
import { DialogActions } from "../../../components/tools/DialogActions";
import { SourceLine } from "../../../components/tools/fields";
import { ErrorNote, Spinner, SuccessNote } from "../../../components/tools/notes";
import { defaultOutputName } from "../../../components/tools/outputNames";
import { pickSavePath } from "../../../components/tools/pickers";
import { reloadWrittenTabs } from "../../../components/tools/reload";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { t as translate } from "../../../i18n";
import { fileName, useAppStore } from "../../../state/appStore";
import { describeError } from "../../../state/describeError";
import { useToolRun } from "../../../components/tools/useToolRun";
import {
  bytesToBase64,
  fractionToPercent,
  hasWatermark,
  IMAGE_ROTATION_RANGE,
  imageMime,
  initialWatermarkInputs,
  OPACITY_PERCENT_RANGE,
  percentToFraction,
  previewBarWidth,
  previewColor,
  previewFontSize,
  previewPlacement,
  SCALE_PERCENT_RANGE,
  SIZE_RANGE,
  TEXT_ROTATION_RANGE,
  WATERMARK_FONTS,
  WATERMARK_POSITIONS,
  watermarkArgs,
  watermarkFont,
  type WatermarkInputs,
  type WatermarkMode,
  type WatermarkPosition,
} from "./watermark";

const fieldLabel = "mb-1.5 block text-xs font-medium text-muted-foreground";
const control =
  "h-8 w-full rounded-md border border-input bg-background px-2.5 text-[13px] outline-none focus:border-ring";

function Slider({
  label,
  shown,
  value,
  min,
  max,
  onChange,
}: {
  label: string;
  shown: string;
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
}) {
  const id = useId();
  return (
    <div>
      <label htmlFor={id} className={fieldLabel}>
        {label}: <span className="text-foreground tabular-nums">{shown}</span>
      </label>
      <input
        id={id}
        type="range"
        min={min}
        max={max}
        step={1}
        value={value}
        onChange={(e) => onChange(Number(e.target.value))}
        className="w-full accent-primary"
      />
    </div>
  );
}

/** The two tabs, the highlight sliding to the active one. */
function ModeTabs({ mode, onChange }: { mode: WatermarkMode; onChange: (mode: WatermarkMode) => void }) {
  const { t } = useTranslation();
  const tabs: [WatermarkMode, string][] = [
    ["text", t("tools_dialog.watermark.tab_text")],
    ["image", t("tools_dialog.watermark.tab_image")],
  ];
  return (
    <div role="tablist" className="relative grid grid-cols-2 rounded-md bg-secondary p-0.5">
      <span
        aria-hidden="true"
        className="absolute top-0.5 bottom-0.5 left-0.5 w-[calc(50%-2px)] rounded bg-background shadow-sm transition-transform duration-200"
        style={{ transform: mode === "image" ? "translateX(100%)" : "none" }}
      />
      {tabs.map(([value, label]) => (
        <button
          key={value}
          type="button"
          role="tab"
          aria-selected={mode === value}
          onClick={() => onChange(value)}
          className="relative z-10 h-7 rounded text-xs font-medium text-muted-foreground aria-selected:text-foreground"
        >
          {label}
        </button>
      ))}
    </div>
  );
}

/** A box standing for a page, with the watermark where and how it will be stamped. */
function Preview({ inputs }: { inputs: WatermarkInputs }) {
  const { t } = useTranslation();
  const { translate: shift, ...place } = previewPlacement(inputs.position);
  const font = watermarkFont(inputs.font);
  // The stamp turns counter-clockwise for a positive angle, CSS clockwise.
  const turn = (degrees: number) => `translate(${shift}) rotate(${-degrees}deg)`;
  let mark = null;
  if (inputs.mode === "text" && inputs.text.trim() !== "") {
    mark = (
      <span
        data-watermark-preview="text"
        className="absolute whitespace-pre"
        style={{
          ...place,
          transform: turn(inputs.textRotation),
          color: previewColor(inputs.color, inputs.opacity),
          fontSize: `${previewFontSize(inputs.size)}px`,
          fontFamily: font.family,
          fontWeight: font.bold ? "bold" : "normal",
          fontStyle: font.italic ? "italic" : "normal",
          letterSpacing: "0.05em",
        }}
      >
        {inputs.text}
      </span>
    );
  } else if (inputs.mode === "image" && inputs.image) {
    mark = (
      <img
        data-watermark-preview="image"
        src={`data:${imageMime(inputs.imageName)};base64,${inputs.image}`}
        alt={t("tools_dialog.watermark.preview_alt")}
        className="absolute max-h-[5rem] max-w-[6rem] object-contain"
        style={{
          ...place,
          opacity: inputs.opacity,
          transform: `${turn(inputs.imageRotation)} scale(${inputs.imageScale})`,
        }}
      />
    );
  }
  return (
    <div>
      <span className={fieldLabel}>{t("tools_dialog.watermark.preview")}</span>
      <div
        role="img"
        aria-label={t("tools_dialog.watermark.preview_alt")}
        className="relative h-[9rem] overflow-hidden rounded-md border border-border bg-white px-4 py-3"
      >
        {Array.from({ length: 8 }, (_, k) => (
          <div key={k} className="mb-2 h-1.5 rounded-sm bg-neutral-200" style={{ width: `${previewBarWidth(k)}%` }} />
        ))}
        {mark}
      </div>
    </div>
  );
}

export function WatermarkDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  // The default text is translated once, when the dialog is created.
  const [inputs, setInputs] = useState(() => initialWatermarkInputs(translate("tools_dialog.watermark.default_text")));
  const run = useToolRun<true>();
  const { busy, error } = run;
  const success = run.result !== null;
  const textId = useId();
  const fontId = useId();
  const positionId = useId();
  const set = <K extends keyof WatermarkInputs>(key: K, value: WatermarkInputs[K]) =>
    setInputs((current) => ({ ...current, [key]: value }));

  const close = () => {
    if (busy) return;
    run.reset();
    onClose();
  };

  const pickImage = async () => {
    let picked: string | string[] | null;
    try {
      picked = await openDialog({
        title: t("tools_dialog.watermark.pick_image_title"),
        multiple: false,
        filters: [{ name: t("tools_dialog.watermark.image_filter"), extensions: ["png", "jpg", "jpeg"] }],
      });
    } catch (e) {
      run.fail(e);
      return;
    }
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (typeof path !== "string" || path === "") return;
    try {
      const image = bytesToBase64(await readFile(path));
      setInputs((current) => ({ ...current, image, imageName: fileName(path) }));
    } catch (e) {
      run.setError(t("tools_dialog.watermark.image_read_error", { error: describeError(e) }));
    }
  };

  const submit = async () => {
    const path = useAppStore.getState().currentFile;
    if (!path || !hasWatermark(inputs)) return;
    run.setError(null);
    let outputPath: string | null;
    try {
      outputPath = await pickSavePath(
        t("tools_dialog.watermark.save_title"),
        defaultOutputName("tools_dialog.watermark.save_default", path),
      );
    } catch (e) {
      run.fail(e);
      return;
    }
    if (!outputPath) return;
    const target = outputPath;
    const done = await run.start(async () => {
      await native.addWatermark(watermarkArgs(inputs, path, target));
      return true;
    });
    if (done) await reloadWrittenTabs([target]).catch(run.fail);
  };

  const text = inputs.mode === "text";
  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.watermark.title")}
      icon={<Stamp size={16} aria-hidden="true" />}
      width="max-w-[34rem]"
      footer={
        <DialogActions
          busy={busy}
          done={success}
          hideSubmit={success}
          submitLabel={t("tools_dialog.watermark.submit")}
          busyLabel={t("tools_dialog.watermark.applying_btn")}
          canSubmit={currentFile !== null && hasWatermark(inputs)}
          onSubmit={() => void submit()}
          onDismiss={close}
        />
      }
    >
      <SourceLine path={currentFile} />
      <ModeTabs mode={inputs.mode} onChange={(mode) => set("mode", mode)} />
      {text ? (
        <>
          <div>
            <label htmlFor={textId} className={fieldLabel}>
              {t("tools_dialog.watermark.text_label")}
            </label>
            <input
              id={textId}
              type="text"
              value={inputs.text}
              placeholder={t("tools_dialog.watermark.text_placeholder")}
              onChange={(e) => set("text", e.target.value)}
              className={`selectable ${control}`}
            />
          </div>
          <div>
            <label htmlFor={fontId} className={fieldLabel}>
              {t("tools_dialog.watermark.font")}
            </label>
            <select
              id={fontId}
              value={inputs.font}
              onChange={(e) => set("font", e.target.value)}
              className={control}
              style={{
                fontFamily: watermarkFont(inputs.font).family,
                fontWeight: watermarkFont(inputs.font).bold ? "bold" : "normal",
                fontStyle: watermarkFont(inputs.font).italic ? "italic" : "normal",
              }}
            >
              {WATERMARK_FONTS.map((font) => (
                <option
                  key={font.value}
                  value={font.value}
                  style={{
                    fontFamily: font.family,
                    fontWeight: font.bold ? "bold" : "normal",
                    fontStyle: font.italic ? "italic" : "normal",
                  }}
                >
                  {font.label}
                </option>
              ))}
            </select>
          </div>
          <div className="grid grid-cols-2 gap-4">
            <Slider
              label={t("tools_dialog.watermark.size")}
              shown={`${inputs.size}px`}
              value={inputs.size}
              {...SIZE_RANGE}
              onChange={(v) => set("size", v)}
            />
            <Slider
              label={t("tools_dialog.watermark.rotation")}
              shown={`${inputs.textRotation}°`}
              value={inputs.textRotation}
              {...TEXT_ROTATION_RANGE}
              onChange={(v) => set("textRotation", v)}
            />
          </div>
          <ColorField
            label={t("tools_dialog.watermark.color")}
            value={inputs.color}
            onChange={(c) => set("color", c)}
          />
        </>
      ) : (
        <>
          <div>
            <span className={fieldLabel}>{t("tools_dialog.watermark.image")}</span>
            <button
              type="button"
              onClick={() => void pickImage()}
              disabled={busy}
              className="flex h-16 w-full items-center justify-center gap-2 rounded-md border border-dashed border-border px-3 text-xs text-muted-foreground hover:bg-secondary disabled:opacity-50"
            >
              <ImagePlus size={16} className="shrink-0" aria-hidden="true" />
              <span className="truncate">{inputs.imageName ?? t("tools_dialog.watermark.pick_image")}</span>
            </button>
          </div>
          <div className="grid grid-cols-2 gap-4">
            <Slider
              label={t("tools_dialog.watermark.scale")}
              shown={`${fractionToPercent(inputs.imageScale)}%`}
              value={fractionToPercent(inputs.imageScale)}
              {...SCALE_PERCENT_RANGE}
              onChange={(v) => set("imageScale", percentToFraction(v))}
            />
            <Slider
              label={t("tools_dialog.watermark.rotation")}
              shown={`${inputs.imageRotation}°`}
              value={inputs.imageRotation}
              {...IMAGE_ROTATION_RANGE}
              onChange={(v) => set("imageRotation", v)}
            />
          </div>
        </>
      )}
      <div className="grid grid-cols-2 items-end gap-4">
        <Slider
          label={t("tools_dialog.watermark.opacity")}
          shown={`${fractionToPercent(inputs.opacity)}%`}
          value={fractionToPercent(inputs.opacity)}
          {...OPACITY_PERCENT_RANGE}
          onChange={(v) => set("opacity", percentToFraction(v))}
        />
        <div>
          <label htmlFor={positionId} className={fieldLabel}>
            {t("tools_dialog.watermark.position")}
          </label>
          <select
            id={positionId}
            value={inputs.position}
            onChange={(e) => set("position", e.target.value as WatermarkPosition)}
            className={control}
          >
            {WATERMARK_POSITIONS.map((p) => (
              <option key={p.value} value={p.value}>
                {t(p.label)}
              </option>
            ))}
          </select>
        </div>
      </div>
      <Preview inputs={inputs} />
      {busy && (
        <p role="status" aria-live="polite" className="flex items-center gap-2 text-xs text-muted-foreground">
          <Spinner />
          {t("tools_dialog.watermark.applying")}
        </p>
      )}
      <ErrorNote text={error} />
      {success && <SuccessNote text={t("tools_dialog.watermark.success")} />}
    </ToolDialog>
  );
}
