import { X } from "lucide-react";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { IconButton } from "../../components/IconButton";
import { useAppStore } from "../../state/appStore";

/**
 * One entry per open document; file names are drawn as text. Short of room, the tabs share the
 * strip evenly (a tab never wider than its name needs), down to a least width; beyond that the
 * strip scrolls sideways.
 */
export function TabStrip() {
  const { t } = useTranslation();
  const tabs = useAppStore((s) => s.openTabs);
  const active = useAppStore((s) => s.activeTabIndex);
  const setActiveTab = useAppStore((s) => s.setActiveTab);
  const closeTab = useAppStore((s) => s.closeTab);
  const strip = useRef<HTMLDivElement>(null);
  // The current tab is always in sight, also when the strip scrolls sideways.
  useEffect(() => {
    strip.current?.children[active]?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [active, tabs.length]);
  if (tabs.length === 0) return null;
  return (
    <div
      ref={strip}
      className="flex h-8 shrink-0 items-stretch overflow-x-auto border-b border-border bg-card"
      role="tablist"
    >
      {tabs.map((tab, index) => {
        const current = index === active;
        return (
          <div
            key={tab.path}
            role="tab"
            tabIndex={0}
            aria-selected={current}
            aria-label={tab.name}
            title={tab.path}
            onClick={() => setActiveTab(index)}
            onKeyDown={(e) => {
              if (e.target !== e.currentTarget) return;
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                setActiveTab(index);
              }
            }}
            className={`group relative flex max-w-max min-w-28 flex-1 cursor-default items-center gap-2 border-r border-border pl-3 pr-1.5 text-xs ${
              current
                ? "bg-background text-foreground"
                : "text-muted-foreground hover:bg-secondary hover:text-foreground"
            }`}
          >
            {current && <span className="absolute inset-x-0 top-0 h-0.5 bg-primary" aria-hidden="true" />}
            <span className="rounded-sm bg-primary/15 px-1 py-px text-[10px] font-semibold text-primary-emphasis">
              PDF
            </span>
            <span className="max-w-[200px] truncate">{tab.name}</span>
            <IconButton
              look="tabClose"
              label={t("app.tab_close")}
              tooltip={false}
              title={t("app.tab_close")}
              onClick={(e) => {
                e.stopPropagation();
                closeTab(index);
              }}
            >
              <X size={12} aria-hidden="true" />
            </IconButton>
          </div>
        );
      })}
    </div>
  );
}
