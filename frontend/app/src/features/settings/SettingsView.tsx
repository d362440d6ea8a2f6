// The settings view: the user's preferences, each written to its local-storage key as it
// changes and applied at once where it can be, the application's identity and the reset.
import { ArrowLeft, ChevronDown, Moon, Sun } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { APP_CONFIG } from "../../appConfig";
import { useAppStore } from "../../state/appStore";
import {
  KEYS,
  readAccent,
  readAccentCustom,
  readAutoBackup,
  readAutoSave,
  readAutoSaveAnnotations,
  readAutoSaveInterval,
  readConfirmOverwrite,
  readDefaultZoomPercent,
  readFontSize,
  readIconSize,
  readLanguage,
  readPageAlignment,
  readRecentLimit,
  readReducedMotion,
  readRestoreSession,
  readShowGrid,
  readSnapGrid,
  resetPreferences,
  writePreference,
} from "../../state/preferences";
import {
  ACCENT_TRIPLETS,
  applyAccent,
  applyFontSize,
  applyIconScale,
  hexToHslTriplet,
  ICON_SCALES,
  REDUCED_MOTION_CLASS,
  SIZE_SCALES,
} from "../../theme/appearance";
import { useAnnotationStore } from "../annotations/annotationStore";
import { SignInPanel } from "../account/SignInPanel";
import { CustomColorPicker } from "./CustomColorPicker";

type Section = "account" | "aspetto" | "editor" | "salvataggio" | "generale";
const SECTIONS: { id: Section; label: string }[] = [
  { id: "account", label: "settings.account" },
  { id: "aspetto", label: "settings.appearance" },
  { id: "editor", label: "settings.editor" },
  { id: "salvataggio", label: "settings.saving" },
  { id: "generale", label: "settings.general" },
];

/** A preference in component state, written to its key on every change. */
function usePreference<T extends string | number | boolean>(key: string, read: () => T): [T, (v: T) => void] {
  const [value, setValue] = useState(read);
  return [
    value,
    (next: T) => {
      setValue(next);
      writePreference(key, next);
    },
  ];
}

function Row({
  title,
  desc,
  children,
  inline,
}: {
  title: string;
  desc?: string;
  children: ReactNode;
  inline?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <div className={`flex gap-3 border-b border-border py-4 last:border-b-0 ${inline ? "items-center" : "flex-col"}`}>
      <div className="min-w-0 flex-1">
        <p className="text-[13px] font-medium text-foreground">{t(title)}</p>
        {desc && <p className="text-[12px] text-muted-foreground">{t(desc)}</p>}
      </div>
      {children}
    </div>
  );
}

function Switch({ label, checked, onChange }: { label: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      onClick={() => onChange(!checked)}
      className="relative h-5 w-9 shrink-0 rounded-full bg-input aria-checked:bg-primary"
    >
      <span
        className={`absolute top-0.5 left-0 size-4 rounded-full bg-white shadow transition-transform ${checked ? "translate-x-4" : "translate-x-0.5"}`}
      />
    </button>
  );
}

function Options<T extends string>({
  options,
  value,
  onChange,
}: {
  options: { value: T; label: string }[];
  value: T;
  onChange: (v: T) => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="flex gap-2">
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          aria-pressed={o.value === value}
          onClick={() => onChange(o.value)}
          className="h-8 rounded-md border border-border px-3 text-[12px] text-muted-foreground hover:bg-secondary aria-pressed:border-primary aria-pressed:bg-primary/10 aria-pressed:text-primary-emphasis"
        >
          {t(o.label)}
        </button>
      ))}
    </div>
  );
}

function Dropdown<T extends string | number>({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: { value: T; label: string }[];
  value: T;
  onChange: (v: T) => void;
}) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);
  const current = options.find((o) => o.value === value) ?? options[0]!;
  return (
    <div ref={ref} className="relative w-48">
      <button
        type="button"
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex h-8 w-full items-center justify-between rounded-md border border-border bg-background px-3 text-[12px] text-foreground hover:bg-secondary"
      >
        {current.label}
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open && (
        <ul
          role="listbox"
          aria-label={label}
          className="quiva-dropdown absolute top-9 left-0 z-20 w-full rounded-md border border-border bg-popover p-1 shadow-xl"
          data-state="open"
        >
          {options.map((o) => (
            <li
              key={o.value}
              role="option"
              aria-selected={o.value === value}
              onClick={() => {
                onChange(o.value);
                setOpen(false);
              }}
              className="flex h-7 cursor-default items-center rounded px-2 text-[12px] hover:bg-secondary aria-selected:text-primary-emphasis"
            >
              {o.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

const SIZE_OPTIONS = APP_CONFIG.fontSizes.map((s) => ({ value: s.value, label: s.label }));

function AccountSection() {
  return (
    <Row title="settings.account" desc="settings.account_desc">
      <SignInPanel hintKey="auth.signed_out_hint" />
    </Row>
  );
}

function AppearanceSection() {
  const { t } = useTranslation();
  const theme = useAppStore((s) => s.theme);
  const toggleTheme = useAppStore((s) => s.toggleTheme);
  const [accent, setAccent] = usePreference<string>(KEYS.accent, readAccent);
  const [custom, setCustom] = usePreference<string>(KEYS.accentCustom, readAccentCustom);
  const [fontSize, setFontSize] = usePreference(KEYS.fontSize, readFontSize);
  const [iconSize, setIconSize] = usePreference(KEYS.iconSize, readIconSize);
  const chooseAccent = (name: string) => {
    if (!ACCENT_TRIPLETS[name]) return;
    applyAccent(ACCENT_TRIPLETS[name]);
    setAccent(name);
  };
  const chooseCustom = (hex: string) => {
    applyAccent(hexToHslTriplet(hex));
    setCustom(hex);
    setAccent("custom");
  };
  return (
    <>
      <Row title="settings.theme" desc="settings.theme_desc">
        <div className="grid grid-cols-2 gap-3">
          {(
            [
              ["dark", <Moon key="m" size={16} aria-hidden="true" />, "settings.dark", "settings.dark_desc"],
              ["light", <Sun key="s" size={16} aria-hidden="true" />, "settings.light", "settings.light_desc"],
            ] as const
          ).map(([id, icon, label, desc]) => (
            <button
              key={id}
              type="button"
              aria-pressed={theme === id}
              onClick={() => theme !== id && toggleTheme()}
              className="flex items-start gap-3 rounded-lg border border-border p-3 text-left hover:bg-secondary aria-pressed:border-primary aria-pressed:bg-primary/10"
            >
              <span className="text-primary-emphasis">{icon}</span>
              <span className="flex flex-col">
                <span className="text-[13px] font-medium">{t(label)}</span>
                <span className="text-[11px] text-muted-foreground">{t(desc)}</span>
              </span>
            </button>
          ))}
        </div>
      </Row>
      <Row title="settings.accent_color" desc="settings.accent_color_desc">
        <div className="flex flex-wrap items-center gap-2">
          {APP_CONFIG.accentColors.map((c) => (
            <button
              key={c.value}
              type="button"
              aria-label={t(c.label)}
              title={t(c.label)}
              aria-pressed={accent === c.value}
              onClick={() => chooseAccent(c.value)}
              style={{ background: `hsl(${c.hsl})` }}
              className="size-6 rounded-full ring-offset-2 ring-offset-background aria-pressed:ring-2 aria-pressed:ring-foreground"
            />
          ))}
          <CustomColorPicker
            label={t("settings.custom")}
            value={custom}
            active={accent === "custom"}
            onChange={chooseCustom}
          />
        </div>
      </Row>
      <Row title="settings.ui_size" desc="settings.ui_size_desc">
        <Options
          options={SIZE_OPTIONS}
          value={fontSize}
          onChange={(v) => {
            applyFontSize(SIZE_SCALES[v]);
            setFontSize(v);
          }}
        />
      </Row>
      <Row title="settings.icon_size" desc="settings.icon_size_desc">
        <Options
          options={SIZE_OPTIONS}
          value={iconSize}
          onChange={(v) => {
            applyIconScale(ICON_SCALES[v]);
            setIconSize(v);
          }}
        />
      </Row>
    </>
  );
}

function EditorSection() {
  const { t } = useTranslation();
  const viewMode = useAppStore((s) => s.viewMode);
  const setViewMode = useAppStore((s) => s.setViewMode);
  const sidebarPosition = useAppStore((s) => s.sidebarPosition);
  const setSidebarPosition = useAppStore((s) => s.setSidebarPosition);
  const [zoom, setZoom] = usePreference<number>(KEYS.defaultZoom, readDefaultZoomPercent);
  const [grid, setGrid] = usePreference<boolean>(KEYS.showGrid, readShowGrid);
  const [alignment, setAlignment] = usePreference<string>(KEYS.pageAlignment, readPageAlignment);
  const [snap, setSnap] = usePreference<boolean>(KEYS.snapGrid, readSnapGrid);
  return (
    <>
      <Row title="settings.default_view" desc="settings.default_view_desc">
        <Options
          options={[
            { value: "single", label: "settings.single_page" },
            { value: "scroll", label: "settings.continuous_scroll" },
          ]}
          value={viewMode}
          onChange={setViewMode}
        />
      </Row>
      <Row title="settings.sidebar_position" desc="settings.sidebar_position_desc">
        <Options
          options={[
            { value: "left", label: "settings.left" },
            { value: "right", label: "settings.right" },
          ]}
          value={sidebarPosition}
          onChange={setSidebarPosition}
        />
      </Row>
      <Row title="settings.default_zoom" desc="settings.default_zoom_desc">
        <div className="flex items-center gap-3">
          <input
            type="range"
            min={25}
            max={300}
            step={25}
            value={zoom}
            aria-label={t("settings.default_zoom")}
            onChange={(e) => setZoom(Number(e.target.value))}
            className="flex-1"
          />
          <span className="w-12 text-right text-[12px] tabular-nums">{zoom}%</span>
        </div>
      </Row>
      <Row title="settings.grid" desc="settings.grid_desc" inline>
        <Switch label={t("settings.grid")} checked={grid} onChange={setGrid} />
      </Row>
      <Row title="settings.pdf_page_alignment" desc="settings.pdf_page_alignment_desc">
        <Options
          options={[
            { value: "left", label: "settings.left" },
            { value: "center", label: "settings.center" },
          ]}
          value={alignment}
          onChange={setAlignment}
        />
      </Row>
      <Row title="settings.snap" desc="settings.snap_desc" inline>
        <Switch label={t("settings.snap")} checked={snap} onChange={setSnap} />
      </Row>
    </>
  );
}

function SavingSection() {
  const { t } = useTranslation();
  const [autoSave, setAutoSave] = usePreference<boolean>(KEYS.autoSave, readAutoSave);
  const [interval, setIntervalMinutes] = usePreference<number>(KEYS.autoSaveInterval, readAutoSaveInterval);
  const [annotations, setAnnotations] = usePreference<boolean>(KEYS.autoSaveAnnotations, readAutoSaveAnnotations);
  const [backup, setBackup] = usePreference<boolean>(KEYS.autoBackup, readAutoBackup);
  const [confirm, setConfirm] = usePreference<boolean>(KEYS.confirmOverwrite, readConfirmOverwrite);
  return (
    <>
      <Row title="settings.auto_save" desc="settings.auto_save_desc" inline>
        <Switch label={t("settings.auto_save")} checked={autoSave} onChange={setAutoSave} />
      </Row>
      {autoSave && (
        <Row title="settings.interval">
          <Dropdown
            label={t("settings.interval")}
            options={APP_CONFIG.autoSaveIntervals.map((n) => ({ value: n, label: `${n} ${t("settings.minutes")}` }))}
            value={interval}
            onChange={setIntervalMinutes}
          />
        </Row>
      )}
      <Row title="settings.auto_save_annotations" desc="settings.auto_save_annotations_desc" inline>
        <Switch label={t("settings.auto_save_annotations")} checked={annotations} onChange={setAnnotations} />
      </Row>
      <Row title="settings.auto_backup" desc="settings.auto_backup_desc" inline>
        <Switch label={t("settings.auto_backup")} checked={backup} onChange={setBackup} />
      </Row>
      <Row title="settings.confirm_overwrite" desc="settings.confirm_overwrite_desc" inline>
        <Switch label={t("settings.confirm_overwrite")} checked={confirm} onChange={setConfirm} />
      </Row>
    </>
  );
}

function GeneralSection() {
  const { t } = useTranslation();
  const [limit, setLimit] = usePreference<number>(KEYS.recentLimit, readRecentLimit);
  const [language, setLanguage] = usePreference<string>(KEYS.language, readLanguage);
  const [restore, setRestore] = usePreference<boolean>(KEYS.restoreSession, readRestoreSession);
  const [motion, setMotion] = usePreference<boolean>(KEYS.reducedMotion, readReducedMotion);
  const [confirming, setConfirming] = useState(false);
  const about: [string, string][] = [
    ["settings.app_name", APP_CONFIG.name],
    ["settings.developer", APP_CONFIG.developer],
    ["settings.version", `${APP_CONFIG.version} (${APP_CONFIG.versionLabel})`],
    ["settings.build", APP_CONFIG.buildDate],
    ["settings.platform", navigator.platform],
    ["settings.website", APP_CONFIG.website],
  ];
  return (
    <>
      <Row title="settings.recent_files" desc="settings.recent_files_desc">
        <div className="flex items-center gap-2 text-[12px]">
          <span>{t("settings.max")}</span>
          <Dropdown
            label={t("settings.recent_files")}
            options={APP_CONFIG.recentFilesLimits.map((n) => ({ value: n, label: `${n} ${t("settings.files")}` }))}
            value={limit}
            onChange={setLimit}
          />
        </div>
      </Row>
      <Row title="settings.language" desc="settings.language_desc">
        <Dropdown
          label={t("settings.language")}
          options={APP_CONFIG.languages.map((l) => ({ value: l.value as string, label: l.name }))}
          value={language}
          onChange={setLanguage}
        />
      </Row>
      <Row title="settings.restore_session" desc="settings.restore_session_desc" inline>
        <Switch label={t("settings.restore_session")} checked={restore} onChange={setRestore} />
      </Row>
      <Row title="settings.reduced_motion" desc="settings.reduced_motion_desc" inline>
        <Switch
          label={t("settings.reduced_motion")}
          checked={motion}
          onChange={(on) => {
            document.documentElement.classList.toggle(REDUCED_MOTION_CLASS, on);
            setMotion(on);
          }}
        />
      </Row>
      <Row title="settings.annotation_prefs" desc="settings.annotation_prefs_desc">
        <button
          type="button"
          onClick={() => useAnnotationStore.getState().resetToolPreferences()}
          className="h-8 self-start rounded-md border border-border px-3 text-[12px] hover:bg-secondary"
        >
          {t("settings.reset_annotation_prefs")}
        </button>
      </Row>
      <Row title="settings.about" desc="settings.about_desc">
        <dl
          className="grid grid-cols-[auto_1fr] gap-x-6 gap-y-1.5 rounded-lg border border-border p-3 text-[12px]"
          data-about
        >
          {about.map(([label, value]) => (
            <div key={label} className="contents">
              <dt className="text-muted-foreground">{t(label)}</dt>
              <dd className="selectable text-foreground">{value}</dd>
            </div>
          ))}
        </dl>
      </Row>
      <Row title="settings.reset" desc="settings.reset_desc">
        <button
          type="button"
          onClick={() => setConfirming(!confirming)}
          className="h-8 self-start rounded-md bg-destructive px-3 text-[12px] font-medium text-destructive-foreground hover:bg-destructive/90"
        >
          {t("settings.reset_button")}
        </button>
        {confirming && (
          <div
            className="flex flex-col gap-3 rounded-lg border border-destructive/40 bg-destructive/10 p-3"
            role="group"
          >
            <p className="text-[12px]">{t("settings.reset_confirm")}</p>
            <div className="flex gap-2">
              <button
                type="button"
                onClick={() => resetPreferences()}
                className="h-8 rounded-md bg-destructive px-3 text-[12px] font-medium text-destructive-foreground"
              >
                {t("settings.reset_button")}
              </button>
              <button
                type="button"
                onClick={() => setConfirming(false)}
                className="h-8 rounded-md border border-border px-3 text-[12px] hover:bg-secondary"
              >
                {t("common.cancel")}
              </button>
            </div>
          </div>
        )}
      </Row>
    </>
  );
}

export function SettingsView() {
  const { t } = useTranslation();
  const setCurrentView = useAppStore((s) => s.setCurrentView);
  const [section, setSection] = useState<Section>("aspetto");
  return (
    <div className="animate-quiva-fade-in flex min-h-0 flex-1 flex-col" data-settings-view>
      <header className="flex h-12 shrink-0 items-center gap-3 border-b border-border px-4">
        <button
          type="button"
          onClick={() => setCurrentView("editor")}
          className="flex h-8 items-center gap-2 rounded-md px-2 text-[13px] text-muted-foreground hover:bg-secondary hover:text-foreground"
        >
          <ArrowLeft size={15} aria-hidden="true" />
          {t("settings.back")}
        </button>
        <span className="h-5 w-px bg-border" />
        <h1 className="text-[14px] font-semibold text-foreground">{t("settings.title")}</h1>
      </header>
      <div className="flex min-h-0 flex-1">
        <nav className="w-48 shrink-0 border-r border-border py-3">
          {SECTIONS.map((s) => (
            <button
              key={s.id}
              type="button"
              aria-current={section === s.id ? "page" : undefined}
              onClick={() => setSection(s.id)}
              className="relative flex h-9 w-full items-center px-4 text-left text-[13px] text-muted-foreground hover:text-foreground aria-[current=page]:text-primary-emphasis aria-[current=page]:after:absolute aria-[current=page]:after:inset-y-1.5 aria-[current=page]:after:right-0 aria-[current=page]:after:w-0.5 aria-[current=page]:after:bg-primary"
            >
              {t(s.label)}
            </button>
          ))}
        </nav>
        <div className="min-w-0 flex-1 overflow-y-auto px-8 py-4">
          <div key={section} className="animate-quiva-slide-up max-w-[32rem]">
            {section === "account" && <AccountSection />}
            {section === "aspetto" && <AppearanceSection />}
            {section === "editor" && <EditorSection />}
            {section === "salvataggio" && <SavingSection />}
            {section === "generale" && <GeneralSection />}
          </div>
        </div>
      </div>
    </div>
  );
}
