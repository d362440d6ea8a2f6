// The document toolbar's "Strumenti PDF" button and its dropdown of the tools. Choosing an entry
// runs the same action as the Tools menu; a press outside the list that is not on the button, or
// Escape, closes it.
import { ChevronDown, Wrench } from "lucide-react";
import { Fragment, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { getAction, isAvailable, runAction } from "../actions/registry";
import type { ActionEntry } from "../actions/types";
import { DROPDOWN_GROUPS } from "./catalogue";

/** The dropdown's groups of built tools; a group left empty is dropped. */
export function dropdownGroups(): ActionEntry[][] {
  return DROPDOWN_GROUPS.map((group) =>
    group.map(getAction).filter((entry): entry is ActionEntry => entry !== undefined && isAvailable(entry)),
  ).filter((group) => group.length > 0);
}

export function ToolsDropdown() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (e: PointerEvent) => {
      const target = e.target as Node | null;
      if (target && (list.current?.contains(target) || button.current?.contains(target))) return;
      setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      setOpen(false);
      button.current?.focus();
    };
    document.addEventListener("pointerdown", onPointerDown);
    document.addEventListener("keydown", onKey);
    list.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    return () => {
      document.removeEventListener("pointerdown", onPointerDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const moveFocus = (e: React.KeyboardEvent) => {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    e.stopPropagation();
    const items = [...(list.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = e.key === "ArrowDown" ? (at + 1) % items.length : (at - 1 + items.length) % items.length;
    items[next]?.focus();
  };

  return (
    <div className="relative">
      <button
        ref={button}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex h-7 items-center gap-1.5 rounded-md px-2 text-xs text-muted-foreground hover:bg-secondary hover:text-foreground aria-expanded:bg-secondary aria-expanded:text-foreground"
      >
        <Wrench size={14} aria-hidden="true" />
        {t("toolbar.tools_pdf")}
        <ChevronDown size={12} aria-hidden="true" />
      </button>
      {open && (
        <div
          ref={list}
          role="menu"
          aria-label={t("toolbar.tools_pdf")}
          onKeyDown={moveFocus}
          className="quiva-dropdown absolute top-full left-0 z-50 mt-1 min-w-[13rem] rounded-lg border border-border bg-popover p-1 text-[13px] text-popover-foreground shadow-xl"
          data-state="open"
        >
          {dropdownGroups().map((group, i) => (
            <Fragment key={group.map((entry) => entry.id).join()}>
              {i > 0 && <div role="separator" className="mx-1 my-1 h-px bg-border" />}
              {group.map(({ id, icon: Icon, label, dropdownLabel }) => {
                return (
                  <button
                    key={id}
                    type="button"
                    role="menuitem"
                    onClick={() => {
                      setOpen(false);
                      runAction(id);
                    }}
                    className="flex h-7 w-full cursor-default items-center gap-2 rounded-md px-2 text-left outline-none select-none hover:bg-secondary focus:bg-secondary"
                  >
                    {Icon && <Icon size={14} className="text-muted-foreground" aria-hidden="true" />}
                    {t(dropdownLabel ?? label)}
                  </button>
                );
              })}
            </Fragment>
          ))}
        </div>
      )}
    </div>
  );
}
