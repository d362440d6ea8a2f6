// The main area while no document is open: recent and starred files, the PDFs of the user's
// Desktop, Documents and Downloads folders, a drop zone, the recommended actions, and the places
// of the cloud features to come.
import {
  Clock,
  FileSignature,
  FileText,
  FolderOpen,
  HardDrive,
  LayoutGrid,
  List,
  Share2,
  Star,
  Upload,
  Users,
} from "lucide-react";
import { useEffect, useState, type CSSProperties, type DragEvent, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { SignInButton } from "../account/SignInButton";
import { useAppStore, type RecentFile } from "../../state/appStore";
import { KEYS, readShowGrid } from "../../state/preferences";
import { useStoredPreference } from "../../state/useStoredPreference";
import { framesRunning } from "../../theme/appearance";
import { getAction, isAvailable, runAction } from "../actions/registry";
import { QUICK_FOLDERS, useFolderListing, type QuickFolder } from "./folderListing";
import { useRecentLimit } from "./recentLimit";
import { relativeTime } from "./relativeTime";

type Section = "recent" | "starred" | "computer" | "shared-by-you" | "shared-by-others" | "agreements";
type Layout = "list" | "grid";

/** The recommended actions of the registry, in their order. */
const HOME_CARDS = ["home_comment", "home_sign", "home_fill_sign", "home_edit", "home_export", "home_create"];

const FOLDER_LABEL: Record<QuickFolder, string> = {
  Desktop: "welcome.desktop",
  Documents: "welcome.documents",
  Downloads: "welcome.downloads",
};

/** The time the relative times are counted from, moved on every minute. */
function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 60_000);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

const rise = (delay: number): CSSProperties => ({ animationDelay: `${delay}s` });

/**
 * The entry motion's class, decided when the component mounts: content that appears before the
 * web view draws frames shows at once, since its animation would hold it invisible until then.
 */
function useRiseIn(): string {
  const [rises] = useState(framesRunning);
  return rises ? "quiva-rise-in" : "";
}

/** The recent list's layout, kept while the page lives (the screen is rebuilt after the settings). */
let recentLayout: Layout = "list";
function useRecentLayout(): [Layout, (layout: Layout) => void] {
  const [layout, setLayout] = useState<Layout>(recentLayout);
  return [
    layout,
    (next) => {
      recentLayout = next;
      setLayout(next);
    },
  ];
}

function NavButton({
  active,
  icon,
  label,
  badge,
  onClick,
}: {
  active: boolean;
  icon: ReactNode;
  label: string;
  badge?: number;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      aria-current={active ? "page" : undefined}
      onClick={onClick}
      className="flex h-8 w-full items-center gap-2.5 rounded-md px-2.5 text-left text-[13px] text-muted-foreground hover:bg-secondary hover:text-foreground aria-[current=page]:bg-secondary aria-[current=page]:text-foreground"
    >
      {icon}
      <span className="flex-1 truncate">{label}</span>
      {badge !== undefined && badge > 0 && (
        <span className="rounded-full bg-primary/15 px-1.5 text-[10px] font-medium text-primary-emphasis">{badge}</span>
      )}
    </button>
  );
}

function GroupTitle({ children }: { children: ReactNode }) {
  return (
    <p className="mt-5 mb-1 px-2.5 text-[10px] font-semibold tracking-wider text-muted-foreground/80 uppercase">
      {children}
    </p>
  );
}

function PdfBadge() {
  return (
    <span className="flex h-6 w-8 shrink-0 items-center justify-center rounded bg-destructive/15 text-[10px] font-bold text-destructive">
      PDF
    </span>
  );
}

function openOnKey(e: KeyboardEvent, open: () => void) {
  if (e.target !== e.currentTarget) return;
  if (e.key === "Enter" || e.key === " ") {
    e.preventDefault();
    open();
  }
}

function FileRow({
  name,
  path,
  index,
  onOpen,
  starred,
  onToggleStar,
  time,
}: {
  name: string;
  path: string;
  index: number;
  onOpen: () => void;
  starred?: boolean;
  onToggleStar?: () => void;
  time?: string;
}) {
  const riseIn = useRiseIn();
  const { t } = useTranslation();
  return (
    <div
      role="button"
      tabIndex={0}
      onClick={onOpen}
      onKeyDown={(e) => openOnKey(e, onOpen)}
      style={rise(0.1 + 0.03 * index)}
      className={`${riseIn} group flex h-12 cursor-default items-center gap-3 rounded-md px-3 hover:bg-secondary`}
    >
      <PdfBadge />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-[13px] text-foreground">{name}</span>
        <span className="truncate text-[11px] text-muted-foreground">{path}</span>
      </span>
      {onToggleStar && (
        <button
          type="button"
          aria-label={t("welcome.toggle_favorite")}
          title={t("welcome.toggle_favorite")}
          aria-pressed={starred}
          onClick={(e) => {
            e.stopPropagation();
            onToggleStar();
          }}
          onKeyDown={(e) => e.stopPropagation()}
          className={`flex size-7 items-center justify-center rounded-md hover:bg-background ${
            starred
              ? "text-amber-400"
              : "text-muted-foreground opacity-0 group-focus-within:opacity-100 group-hover:opacity-100 focus-visible:opacity-100"
          }`}
        >
          <Star size={14} aria-hidden="true" fill={starred ? "currentColor" : "none"} />
        </button>
      )}
      {time !== undefined && (
        <span className="w-20 shrink-0 text-right text-[11px] text-muted-foreground tabular-nums">{time}</span>
      )}
    </div>
  );
}

function Empty({ icon, title, hint }: { icon: ReactNode; title: string; hint?: string }) {
  const riseIn = useRiseIn();
  return (
    <div className={`${riseIn} flex flex-col items-center gap-2 py-12 text-center text-muted-foreground`} data-empty>
      {icon}
      <p className="text-[13px]">{title}</p>
      {hint && <p className="text-[11px]">{hint}</p>}
    </div>
  );
}

function RecentList({ files, favorites }: { files: RecentFile[]; favorites: string[] }) {
  const { t, i18n } = useTranslation();
  const openFileFromPath = useAppStore((s) => s.openFileFromPath);
  const toggleFavorite = useAppStore((s) => s.toggleFavorite);
  const now = useNow();
  return (
    <div>
      <div className="flex h-7 items-center gap-3 border-b border-border px-3 text-[10px] font-semibold tracking-wider text-muted-foreground uppercase">
        <span className="w-8" />
        <span className="flex-1">{t("welcome.col_name")}</span>
        <span className="w-20 text-right">{t("welcome.col_opened")}</span>
      </div>
      {files.map((file, i) => (
        <FileRow
          key={file.path}
          index={i}
          name={file.name}
          path={file.path}
          onOpen={() => void openFileFromPath(file.path)}
          starred={favorites.includes(file.path)}
          onToggleStar={() => toggleFavorite(file.path)}
          time={relativeTime(file.openedAt, now, t, i18n.language)}
        />
      ))}
    </div>
  );
}

function RecentGrid({ files }: { files: RecentFile[] }) {
  const riseIn = useRiseIn();
  const { t, i18n } = useTranslation();
  const openFileFromPath = useAppStore((s) => s.openFileFromPath);
  const now = useNow();
  return (
    <div className="grid grid-cols-4 gap-3">
      {files.map((file, i) => (
        <button
          key={file.path}
          type="button"
          title={file.path}
          onClick={() => void openFileFromPath(file.path)}
          style={rise(0.1 + 0.03 * i)}
          className={`${riseIn} flex flex-col items-start gap-3 rounded-lg border border-border bg-card p-3 text-left hover:border-primary/50`}
        >
          <PdfBadge />
          <span className="w-full truncate text-[13px] text-foreground">{file.name}</span>
          <span className="text-[11px] text-muted-foreground">
            {relativeTime(file.openedAt, now, t, i18n.language)}
          </span>
        </button>
      ))}
    </div>
  );
}

function RecommendedBand() {
  const riseIn = useRiseIn();
  const { t } = useTranslation();
  const loading = useAppStore((s) => s.loading);
  const openFile = useAppStore((s) => s.openFile);
  // Only the actions whose feature exists, each with its icon here.
  const cards = HOME_CARDS.map((id) => getAction(id)!).filter(isAvailable);
  return (
    <div className="flex gap-6">
      <section className="min-w-0 flex-1">
        {cards.length > 0 && (
          <h2 className="mb-3 text-[13px] font-semibold text-foreground">{t("welcome.recommended_tools")}</h2>
        )}
        <div className="grid grid-cols-2 gap-3 xl:grid-cols-3" data-recommended>
          {cards.map((card, i) => (
            <button
              key={card.id}
              type="button"
              onClick={() => runAction(card.id)}
              style={rise(0.2 + 0.04 * i)}
              className={`${riseIn} quiva-lift flex items-start gap-3 rounded-lg border border-border bg-card p-3 text-left`}
            >
              <span className="flex size-9 shrink-0 items-center justify-center rounded-md bg-primary/15 text-primary-emphasis">
                {card.icon && <card.icon size={18} aria-hidden="true" />}
              </span>
              <span className="flex min-w-0 flex-col">
                <span className="text-[13px] font-medium text-foreground">{t(card.label)}</span>
                <span className="line-clamp-2 text-[11px] text-muted-foreground">{t(card.card!.description)}</span>
              </span>
            </button>
          ))}
        </div>
      </section>
      <section className="flex w-72 shrink-0 flex-col items-start justify-center gap-3 rounded-lg border border-border bg-card p-5">
        <span className="flex size-10 items-center justify-center rounded-lg bg-primary/15 text-primary-emphasis">
          <FileText size={20} aria-hidden="true" />
        </span>
        <h2 className="text-[14px] font-medium text-foreground">{t("welcome.work_with_pdf")}</h2>
        <button
          type="button"
          disabled={loading}
          onClick={() => void openFile()}
          className="flex h-8 items-center gap-2 rounded-md bg-primary px-4 text-[13px] font-medium text-primary-foreground hover:bg-primary/90 disabled:opacity-50"
        >
          <FolderOpen size={15} aria-hidden="true" />
          {loading ? t("welcome.opening") : t("welcome.open_file")}
        </button>
      </section>
    </div>
  );
}

function Toggle({
  label,
  pressed,
  onClick,
  children,
}: {
  label: string;
  pressed: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      onClick={onClick}
      className="flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground aria-pressed:bg-secondary aria-pressed:text-foreground"
    >
      {children}
    </button>
  );
}

function RecentSection({ files }: { files: RecentFile[] }) {
  const riseIn = useRiseIn();
  const { t } = useTranslation();
  const favorites = useAppStore((s) => s.favoriteFiles);
  const clearRecentFiles = useAppStore((s) => s.clearRecentFiles);
  const [layout, setLayout] = useRecentLayout();
  return (
    <section className={`${riseIn} flex flex-col gap-3`}>
      <div className="flex items-center justify-between">
        <h2 className="text-[15px] font-semibold text-foreground">{t("welcome.recent")}</h2>
        <div className="flex gap-1">
          <Toggle label={t("welcome.view_list")} pressed={layout === "list"} onClick={() => setLayout("list")}>
            <List size={14} aria-hidden="true" />
          </Toggle>
          <Toggle label={t("welcome.view_grid")} pressed={layout === "grid"} onClick={() => setLayout("grid")}>
            <LayoutGrid size={14} aria-hidden="true" />
          </Toggle>
        </div>
      </div>
      {files.length === 0 ? (
        <Empty icon={<Clock size={28} aria-hidden="true" />} title={t("welcome.no_recent")} />
      ) : (
        <>
          {layout === "list" ? <RecentList files={files} favorites={favorites} /> : <RecentGrid files={files} />}
          <button
            type="button"
            onClick={clearRecentFiles}
            className="self-start text-[12px] text-muted-foreground underline-offset-2 hover:text-foreground hover:underline"
          >
            {t("welcome.clear_recent")}
          </button>
        </>
      )}
    </section>
  );
}

function StarredSection({ files }: { files: RecentFile[] }) {
  const riseIn = useRiseIn();
  const { t } = useTranslation();
  const favorites = useAppStore((s) => s.favoriteFiles);
  const starred = files.filter((f) => favorites.includes(f.path));
  return (
    <section className={`${riseIn} flex flex-col gap-3`}>
      <h2 className="text-[15px] font-semibold text-foreground">{t("welcome.starred")}</h2>
      {starred.length === 0 ? (
        <Empty
          icon={<Star size={28} aria-hidden="true" />}
          title={t("welcome.no_starred")}
          hint={t("welcome.no_starred_hint")}
        />
      ) : (
        <RecentList files={starred} favorites={favorites} />
      )}
    </section>
  );
}

function ComputerSection() {
  const riseIn = useRiseIn();
  const { t } = useTranslation();
  const openFile = useAppStore((s) => s.openFile);
  const openFileFromPath = useAppStore((s) => s.openFileFromPath);
  const { folder, entries, loading, list } = useFolderListing();
  const [dragOver, setDragOver] = useState(false);
  useEffect(() => list("Downloads"), [list]);

  const onDrop = (e: DragEvent) => {
    setDragOver(false);
    const first = e.dataTransfer.files[0] as (File & { path?: unknown }) | undefined;
    if (!first || !first.name.endsWith(".pdf") || typeof first.path !== "string" || first.path === "") return;
    e.preventDefault();
    e.stopPropagation();
    void openFileFromPath(first.path);
  };
  const dir = t(FOLDER_LABEL[folder]);
  return (
    <section className={`${riseIn} flex flex-col gap-5`}>
      <div
        data-drag-over={dragOver || undefined}
        onDragOver={(e) => {
          e.preventDefault();
          setDragOver(true);
        }}
        onDragLeave={() => setDragOver(false)}
        onDrop={onDrop}
        className="flex flex-col items-center gap-2 rounded-xl border-2 border-dashed border-border px-6 py-8 text-center transition-transform duration-150 data-[drag-over]:scale-[1.01] data-[drag-over]:border-primary data-[drag-over]:bg-primary/10"
      >
        <Upload size={24} aria-hidden="true" className="text-muted-foreground" />
        <p className="text-[13px] text-foreground">{t("welcome.drag_pdf")}</p>
        <p className="text-[12px] text-muted-foreground">
          {t("welcome.or")}{" "}
          <button type="button" onClick={() => void openFile()} className="text-primary-emphasis hover:underline">
            {t("welcome.browse")}
          </button>
        </p>
      </div>
      <div className="flex flex-col gap-2">
        <h2 className="text-[13px] font-semibold text-foreground">{t("welcome.quick_access")}</h2>
        <div className="flex gap-2">
          {QUICK_FOLDERS.map((name) => (
            <button
              key={name}
              type="button"
              aria-pressed={folder === name}
              onClick={() => list(name)}
              className="flex h-8 items-center gap-2 rounded-md border border-border px-3 text-[13px] text-muted-foreground hover:bg-secondary hover:text-foreground aria-pressed:border-primary aria-pressed:bg-primary/10 aria-pressed:text-foreground"
            >
              <FolderOpen size={14} aria-hidden="true" />
              {t(FOLDER_LABEL[name])}
            </button>
          ))}
        </div>
      </div>
      <div className="flex flex-col gap-1" aria-busy={loading}>
        <div className="flex items-center gap-2">
          <h2 className="text-[13px] font-semibold text-foreground">{t("welcome.pdf_in", { dir })}</h2>
          {!loading && entries.length > 0 && (
            <span className="text-[11px] text-muted-foreground">
              {t("welcome.file_count", { count: entries.length })}
            </span>
          )}
        </div>
        {loading ? (
          <div className="flex justify-center py-8">
            <span className="spinner" role="status" aria-label={t("common.loading")} />
          </div>
        ) : entries.length === 0 ? (
          <Empty icon={<HardDrive size={28} aria-hidden="true" />} title={t("welcome.no_pdf_in", { dir })} />
        ) : (
          <div data-pdf-listing>
            {entries.map((entry, i) => (
              <FileRow
                key={entry.path}
                index={i}
                name={entry.name}
                path={entry.path}
                onOpen={() => void openFileFromPath(entry.path)}
              />
            ))}
          </div>
        )}
      </div>
    </section>
  );
}

function Placeholder({ icon, title, desc }: { icon: ReactNode; title: string; desc: string }) {
  const riseIn = useRiseIn();
  const { t } = useTranslation();
  return (
    <section className={`${riseIn} flex flex-col items-center gap-3 py-16 text-center`}>
      <span className="flex size-12 items-center justify-center rounded-xl bg-secondary text-muted-foreground">
        {icon}
      </span>
      <h2 className="text-[15px] font-semibold text-foreground">{t(title)}</h2>
      <p className="max-w-sm text-[12px] text-muted-foreground">{t(desc)}</p>
      <span className="rounded-full border border-border px-2.5 py-0.5 text-[11px] text-muted-foreground">
        {t("welcome.coming_soon")}
      </span>
    </section>
  );
}

export function HomeScreen() {
  const { t } = useTranslation();
  const recentFiles = useAppStore((s) => s.recentFiles);
  const favoriteCount = useAppStore((s) => s.favoriteFiles.length);
  const limit = useRecentLimit();
  const showGrid = useStoredPreference(KEYS.showGrid, readShowGrid);
  const [section, setSection] = useState<Section>("recent");
  const limited = recentFiles.slice(0, limit);
  const nav = (id: Section, icon: ReactNode, label: string, badge?: number) => (
    <NavButton active={section === id} icon={icon} label={t(label)} badge={badge} onClick={() => setSection(id)} />
  );
  const icon = { size: 15, "aria-hidden": true } as const;
  return (
    <div className="flex h-full min-w-0 flex-1" data-home-screen>
      <nav
        className="flex w-52 shrink-0 flex-col border-r border-border bg-sidebar p-2"
        aria-label={t("welcome.page_title")}
      >
        {nav("recent", <Clock {...icon} />, "welcome.recent")}
        {nav("starred", <Star {...icon} />, "welcome.starred", favoriteCount)}
        <GroupTitle>{t("welcome.file")}</GroupTitle>
        {nav("computer", <HardDrive {...icon} />, "welcome.my_computer")}
        <GroupTitle>{t("welcome.shared")}</GroupTitle>
        {nav("shared-by-you", <Share2 {...icon} />, "welcome.shared_by_you")}
        {nav("shared-by-others", <Users {...icon} />, "welcome.shared_by_others")}
        <GroupTitle>{t("welcome.sign")}</GroupTitle>
        {nav("agreements", <FileSignature {...icon} />, "welcome.all_agreements")}
      </nav>
      <div className={`relative min-w-0 flex-1 overflow-y-auto ${showGrid ? "home-grid" : ""}`}>
        <div className="relative mx-auto flex max-w-5xl flex-col gap-8 px-8 py-6">
          <h1 className="sr-only">{t("welcome.page_title")}</h1>
          <div className="-mb-6 flex justify-end" data-home-header>
            <SignInButton />
          </div>
          {section === "recent" && <RecommendedBand />}
          {section === "recent" && <RecentSection files={limited} />}
          {section === "starred" && <StarredSection files={limited} />}
          {section === "computer" && <ComputerSection />}
          {section === "shared-by-you" && (
            <Placeholder icon={<Share2 size={22} />} title="welcome.shared_by_you" desc="welcome.shared_by_you_desc" />
          )}
          {section === "shared-by-others" && (
            <Placeholder
              icon={<Users size={22} />}
              title="welcome.shared_by_others"
              desc="welcome.shared_by_others_desc"
            />
          )}
          {section === "agreements" && (
            <Placeholder
              icon={<FileSignature size={22} />}
              title="welcome.agreements_title"
              desc="welcome.agreements_desc"
            />
          )}
        </div>
      </div>
    </div>
  );
}
