// The inputs the tool dialogs share: the output folder, a page-range text, a password with its
// visibility toggle, a number stepper, the source line and a set of radio choices.
import { Eye, EyeOff, FileText, FolderOpen, Minus, Plus } from "lucide-react";
import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { fileName } from "../../state/appStore";
import { pickFolder } from "./pickers";
import { secondaryButton } from "./DialogActions";

const label = "mb-1.5 block text-xs font-medium text-muted-foreground";
const input =
  "selectable h-8 w-full rounded-md border border-input bg-background px-2.5 text-[13px] outline-none focus:border-ring";

/** "File: name" for the dialogs that work on the open document. */
export function SourceLine({ path }: { path: string | null }) {
  const { t } = useTranslation();
  if (!path) return null;
  return (
    <p className="flex min-w-0 items-center gap-2 text-xs text-muted-foreground">
      <FileText size={14} className="shrink-0" aria-hidden="true" />
      <span className="truncate" title={path}>
        {t("tools_dialog.common.file")}: <span className="text-foreground">{fileName(path)}</span>
      </span>
    </p>
  );
}

/** The output folder: a read-only box with the chosen path (or the placeholder) and "Sfoglia". */
export function OutputFolderField({
  value,
  onChange,
  placeholder,
  disabled,
}: {
  value: string | null;
  onChange: (folder: string) => void;
  placeholder: string;
  disabled?: boolean;
}) {
  const { t } = useTranslation();
  const id = useId();
  return (
    <div>
      <label htmlFor={id} className={label}>
        {t("tools_dialog.common.output_dir")}
      </label>
      <div className="flex gap-2">
        <input
          id={id}
          readOnly
          value={value ?? ""}
          placeholder={placeholder}
          title={value ?? undefined}
          className={`${input} min-w-0 flex-1 text-ellipsis`}
        />
        <button
          type="button"
          disabled={disabled}
          className={secondaryButton}
          onClick={() =>
            void pickFolder().then(
              (folder) => folder && onChange(folder),
              () => {},
            )
          }
        >
          <FolderOpen size={14} aria-hidden="true" />
          {t("tools_dialog.common.browse")}
        </button>
      </div>
    </div>
  );
}

export function TextField({
  label: text,
  value,
  onChange,
  placeholder,
  hint,
  ariaLabel,
}: {
  label?: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  hint?: string;
  ariaLabel?: string;
}) {
  const id = useId();
  return (
    <div>
      {text && (
        <label htmlFor={id} className={label}>
          {text}
        </label>
      )}
      <input
        id={id}
        type="text"
        aria-label={ariaLabel}
        value={value}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value)}
        className={input}
      />
      {hint && <p className="mt-1 text-[11px] text-muted-foreground">{hint}</p>}
    </div>
  );
}

/** A hidden single-line input with a show/hide toggle at its right end. */
export function PasswordField({
  label: text,
  value,
  onChange,
  placeholder,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
}) {
  const { t } = useTranslation();
  const id = useId();
  const [shown, setShown] = useState(false);
  return (
    <div>
      <label htmlFor={id} className={label}>
        {text}
      </label>
      <div className="relative">
        <input
          id={id}
          type={shown ? "text" : "password"}
          autoComplete="off"
          value={value}
          placeholder={placeholder}
          onChange={(e) => onChange(e.target.value)}
          className={`${input} pr-9`}
        />
        <button
          type="button"
          aria-label={t(shown ? "tools_dialog.common.hide_password" : "tools_dialog.common.show_password")}
          onClick={() => setShown((s) => !s)}
          className="absolute top-0.5 right-0.5 flex size-7 items-center justify-center rounded text-muted-foreground hover:text-foreground"
        >
          {shown ? <EyeOff size={14} aria-hidden="true" /> : <Eye size={14} aria-hidden="true" />}
        </button>
      </div>
    </div>
  );
}

/** An integer of at least `min`, changed by one with the two buttons. */
export function NumberStepper({
  label: text,
  value,
  onChange,
  min = 1,
}: {
  label: string;
  value: number;
  onChange: (value: number) => void;
  min?: number;
}) {
  const { t } = useTranslation();
  const stepButton =
    "flex size-8 items-center justify-center rounded-md border border-border hover:bg-secondary disabled:opacity-40";
  return (
    <div>
      <span className={label}>{text}</span>
      <div className="flex items-center gap-2" role="group" aria-label={text}>
        <button
          type="button"
          aria-label={t("common.decrease")}
          className={stepButton}
          onClick={() => onChange(Math.max(min, value - 1))}
        >
          <Minus size={14} aria-hidden="true" />
        </button>
        <output className="min-w-8 text-center text-sm tabular-nums">{value}</output>
        <button
          type="button"
          aria-label={t("common.increase")}
          className={stepButton}
          onClick={() => onChange(value + 1)}
        >
          <Plus size={14} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}

export function RadioChoices<T extends string>({
  legend,
  name,
  value,
  options,
  onChange,
}: {
  legend: string;
  name: string;
  value: T;
  options: { value: T; label: string }[];
  onChange: (value: T) => void;
}) {
  return (
    <fieldset>
      <legend className={label}>{legend}</legend>
      <div className="space-y-1.5">
        {options.map((option) => (
          <label key={option.value} className="flex cursor-pointer items-center gap-2">
            <input
              type="radio"
              name={name}
              value={option.value}
              checked={value === option.value}
              onChange={() => onChange(option.value)}
              className="accent-primary"
            />
            <span>{option.label}</span>
          </label>
        ))}
      </div>
    </fieldset>
  );
}
