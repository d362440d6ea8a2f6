// The composer's choices: the mode list, and the model and effort pop-up.
import { Check, ChevronDown, Info } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { hasTranslation } from "../../../i18n";
import { MODES, type Effort, type Mode, type ModelInfo } from "./service";
import { lastSegment, resolveRequest, SPECIAL_REGISTER } from "./settings";

type Text = (key: string, values?: Record<string, string | number>) => string;

/** Up, Down, Home and End move the focus through the options of a list. */
function moveInList(e: KeyboardEvent<HTMLElement>, selector: string): void {
  const items = [...e.currentTarget.querySelectorAll<HTMLElement>(selector)];
  const at = items.indexOf(document.activeElement as HTMLElement);
  let next = -1;
  if (e.key === "ArrowDown") next = Math.min(items.length - 1, at + 1);
  else if (e.key === "ArrowUp") next = Math.max(0, at - 1);
  else if (e.key === "Home") next = 0;
  else if (e.key === "End") next = items.length - 1;
  if (next < 0) return;
  e.preventDefault();
  items[next]?.focus();
}

function usePopup() {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (e: PointerEvent) => {
      if (e.target instanceof Node && !ref.current?.contains(e.target)) setOpen(false);
    };
    document.addEventListener("pointerdown", outside, true);
    return () => document.removeEventListener("pointerdown", outside, true);
  }, [open]);
  return { open, setOpen, ref };
}

export function ModePicker({ mode, onChange, text }: { mode: Mode; onChange: (m: Mode) => void; text: Text }) {
  const { open, setOpen, ref } = usePopup();
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (open) list.current?.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
  }, [open]);
  const close = () => {
    setOpen(false);
    button.current?.focus();
  };
  return (
    <div ref={ref} className="relative">
      <button
        ref={button}
        type="button"
        className="flex h-7 items-center gap-1 rounded px-1.5 text-[12px] hover:bg-secondary"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={`${text("mode_label")}: ${text(`mode_${mode}`)}`}
        title={text("mode_hint")}
        onClick={() => setOpen(!open)}
      >
        {text(`mode_${mode}`)}
        <ChevronDown size={12} aria-hidden="true" />
      </button>
      {open && (
        <div
          ref={list}
          role="listbox"
          aria-label={text("mode_label")}
          className="absolute bottom-8 left-0 z-20 w-64 rounded-md border border-border bg-popover p-1 shadow-lg"
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.preventDefault();
              e.stopPropagation();
              close();
              return;
            }
            moveInList(e, '[role="option"]');
          }}
        >
          {MODES.map((m) => (
            <button
              key={m}
              type="button"
              role="option"
              aria-selected={m === mode}
              aria-checked={m === mode}
              className="flex w-full flex-col items-start rounded px-2 py-1 text-left hover:bg-secondary focus:bg-secondary"
              onClick={() => {
                onChange(m);
                close();
              }}
            >
              <span className="text-[12px] font-medium">{text(`mode_${m}`)}</span>
              <span className="text-[11px] text-muted-foreground">{text(`mode_${m}_desc`)}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

const AUTO = "auto";
/** Pointer movement after which a press on the effort scale becomes a drag. */
const DRAG_START_PX = 3;

/**
 * The effort scale's pointer handling: a press that moves 3 px or more drags the selection to
 * the level nearest the pointer; a press that does not move leaves the click to the level.
 */
function useScaleDrag(levels: readonly Effort[], onEffort: (e: Effort) => void) {
  const drag = useRef<{ x: number; moved: boolean } | null>(null);
  const dragged = useRef(false);
  const levelAt = (scale: HTMLElement, x: number): Effort => {
    const box = scale.getBoundingClientRect();
    const at = box.width > 0 ? Math.floor(((x - box.left) / box.width) * levels.length) : 0;
    return levels[Math.max(0, Math.min(levels.length - 1, at))]!;
  };
  return {
    onPointerDown(e: ReactPointerEvent<HTMLDivElement>) {
      if (e.button !== 0) return;
      drag.current = { x: e.clientX, moved: false };
      dragged.current = false;
    },
    onPointerMove(e: ReactPointerEvent<HTMLDivElement>) {
      const now = drag.current;
      if (!now) return;
      if (!now.moved) {
        if (Math.abs(e.clientX - now.x) < DRAG_START_PX) return;
        now.moved = true;
        dragged.current = true;
        e.currentTarget.setPointerCapture?.(e.pointerId);
      }
      onEffort(levelAt(e.currentTarget, e.clientX));
    },
    onPointerUp() {
      drag.current = null;
    },
    onPointerCancel() {
      drag.current = null;
      dragged.current = false;
    },
    /** True once for the click that ends a drag, which must not pick a level of its own. */
    takeDragged(): boolean {
      const was = dragged.current;
      dragged.current = false;
      return was;
    },
  };
}

export function ModelPicker({
  models,
  model,
  effort,
  onModel,
  onEffort,
  text,
}: {
  models: readonly ModelInfo[];
  model: string | null;
  effort: Effort;
  onModel: (id: string) => void;
  onEffort: (e: Effort) => void;
  text: Text;
}) {
  const { open, setOpen, ref } = usePopup();
  const remembered = useRef<string | null>(null);
  const resolved = resolveRequest(model, effort, models);
  const scaleDrag = useScaleDrag(resolved.offered, onEffort);
  const auto = models.find((m) => lastSegment(m.id) === AUTO) ?? null;
  const special = auto ? (models.find((m) => lastSegment(m.id) === SPECIAL_REGISTER) ?? null) : null;
  const specialOn = special !== null && resolved.model?.id === special.id;
  const autoOn = auto !== null && (resolved.model?.id === auto.id || specialOn);
  // With the automatic register offered, the special one is reached through its own switch.
  const listed = models.filter((m) => m !== auto && m !== special);
  const buttonLabel = resolved.model ? resolved.model.name : text(`orvel_effort_${resolved.effort}`);

  const onScaleKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const at = resolved.offered.indexOf(resolved.effort);
    let next = -1;
    if (e.key === "ArrowLeft" || e.key === "ArrowDown") next = Math.max(0, at - 1);
    else if (e.key === "ArrowRight" || e.key === "ArrowUp") next = Math.min(resolved.offered.length - 1, at + 1);
    else if (e.key === "Home") next = 0;
    else if (e.key === "End") next = resolved.offered.length - 1;
    if (next < 0) return;
    e.preventDefault();
    onEffort(resolved.offered[next]!);
  };

  return (
    <div ref={ref} className="relative">
      <button
        type="button"
        className="flex h-7 items-center gap-1 rounded px-1.5 text-[12px] hover:bg-secondary"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {buttonLabel}
        <ChevronDown size={12} aria-hidden="true" />
      </button>
      {open && (
        <div
          role="dialog"
          aria-label={`${text("model_label")} / ${text("effort_label")}`}
          className="absolute bottom-8 right-0 z-20 w-72 rounded-md border border-border bg-popover p-2 shadow-lg"
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.preventDefault();
              setOpen(false);
            }
          }}
        >
          <p className="text-[12px] font-medium" title={text("effort_help")}>
            {text("effort_label")}
          </p>
          <div
            role="slider"
            tabIndex={0}
            aria-label={text("effort_label")}
            aria-valuemin={0}
            aria-valuemax={resolved.offered.length - 1}
            aria-valuenow={resolved.offered.indexOf(resolved.effort)}
            aria-valuetext={text(`orvel_effort_${resolved.effort}`)}
            className="ai-effort-scale mt-1 flex touch-none gap-1 rounded outline-none focus-visible:ring-2"
            onKeyDown={onScaleKey}
            onPointerDown={scaleDrag.onPointerDown}
            onPointerMove={scaleDrag.onPointerMove}
            onPointerUp={scaleDrag.onPointerUp}
            onPointerCancel={scaleDrag.onPointerCancel}
          >
            {resolved.offered.map((level) => (
              <button
                key={level}
                type="button"
                tabIndex={-1}
                aria-pressed={level === resolved.effort}
                className={`flex-1 rounded px-1 py-0.5 text-[11px] ${level === resolved.effort ? "bg-primary text-primary-foreground" : "bg-secondary"}`}
                onClick={() => {
                  if (!scaleDrag.takeDragged()) onEffort(level);
                }}
              >
                {text(`orvel_effort_${level}`)}
              </button>
            ))}
          </div>
          <div className="mt-0.5 flex justify-between text-[10px] text-muted-foreground">
            <span>{text("effort_faster")}</span>
            <span>{text("effort_smarter")}</span>
          </div>
          {auto && (
            <label className="mt-2 flex items-center justify-between gap-2 text-[12px]">
              <span>
                {text("register_auto")}
                <span className="block text-[11px] text-muted-foreground">{text("register_auto_hint")}</span>
              </span>
              <input
                type="checkbox"
                role="switch"
                checked={autoOn}
                onChange={(e) => {
                  if (e.target.checked) {
                    remembered.current = resolved.model?.id ?? null;
                    onModel(auto.id);
                  } else {
                    const back = listed.find((m) => m.id === remembered.current) ?? listed[0];
                    if (back) onModel(back.id);
                  }
                }}
              />
            </label>
          )}
          {autoOn && special && (
            <label className="mt-2 flex items-center justify-between gap-2 text-[12px]">
              <span>
                {special.name}
                <span className="block text-[11px] text-muted-foreground">{text("register_special_hint")}</span>
              </span>
              <input
                type="checkbox"
                role="switch"
                checked={specialOn}
                onChange={(e) => onModel(e.target.checked ? special.id : auto!.id)}
              />
            </label>
          )}
          {!autoOn && listed.length > 0 && (
            <div
              role="listbox"
              aria-label={text("model_label")}
              className="mt-2"
              onKeyDown={(e) => moveInList(e, '[role="option"]')}
            >
              {listed.map((m) => {
                const hintKey = `model_reason_${lastSegment(m.id)}`;
                const hint = hasTranslation(hintKey) ? text(hintKey) : null;
                return (
                  <div key={m.id} className="flex items-center">
                    <button
                      type="button"
                      role="option"
                      aria-selected={m.id === resolved.model?.id}
                      className="flex flex-1 items-center gap-1 rounded px-2 py-1 text-left text-[12px] hover:bg-secondary focus:bg-secondary"
                      onClick={() => {
                        onModel(m.id);
                        setOpen(false);
                      }}
                    >
                      <span className="w-3">
                        {m.id === resolved.model?.id && <Check size={12} aria-hidden="true" />}
                      </span>
                      {m.name}
                      {m.version ? ` ${m.version}` : ""}
                    </button>
                    {hint && (
                      <button type="button" aria-label={text("model_info", { model: m.name })} title={hint}>
                        <Info size={12} aria-hidden="true" />
                      </button>
                    )}
                  </div>
                );
              })}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
