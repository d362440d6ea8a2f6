import * as Menubar from "@radix-ui/react-menubar";
import { ChevronRight } from "lucide-react";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";
import { ACCOUNT_ACTION, ACCOUNT_SIGNED_IN_LABEL } from "../actions/registry";
import { buildMenus, type MenuEntry } from "./menus";

const listClass =
  "quiva-dropdown z-50 min-w-[14rem] rounded-lg border border-border bg-popover p-1 text-[13px] text-popover-foreground shadow-xl";
const entryClass =
  "flex h-7 cursor-default items-center justify-between gap-6 rounded-md px-2 outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-40 data-[highlighted]:bg-secondary data-[state=open]:bg-secondary";

/** A menu's entries; an entry with a submenu opens it to the side (pointer or ArrowRight). */
function Entries({ entries, hasDocument }: { entries: MenuEntry[]; hasDocument: boolean }) {
  const { t } = useTranslation();
  const signedIn = useAppStore((s) => s.user !== null);
  return entries.map((entry, i) => {
    if (entry.kind === "separator") return <Menubar.Separator key={`sep-${i}`} className="mx-1 my-1 h-px bg-border" />;
    const unavailable = entry.needsDocument && !hasDocument;
    if (entry.kind === "submenu") {
      return (
        <Menubar.Sub key={entry.id}>
          <Menubar.SubTrigger disabled={unavailable} className={entryClass}>
            <span>{t(entry.label)}</span>
            <ChevronRight size={13} aria-hidden="true" className="text-muted-foreground" />
          </Menubar.SubTrigger>
          <Menubar.Portal>
            <Menubar.SubContent sideOffset={6} alignOffset={-4} className={listClass}>
              <Entries entries={entry.entries} hasDocument={hasDocument} />
            </Menubar.SubContent>
          </Menubar.Portal>
        </Menubar.Sub>
      );
    }
    return (
      <Menubar.Item
        key={entry.id}
        disabled={unavailable || entry.alwaysDisabled === true}
        onSelect={entry.run}
        className={entryClass}
      >
        <span>{t(entry.id === ACCOUNT_ACTION && signedIn ? ACCOUNT_SIGNED_IN_LABEL : entry.label)}</span>
        {entry.shortcut && <span className="text-[11px] text-muted-foreground">{entry.shortcut}</span>}
      </Menubar.Item>
    );
  });
}

/** The in-app menu bar below the title bar. */
export function MenuBar() {
  const { t } = useTranslation();
  const hasDocument = useAppStore((s) => s.currentFile !== null);
  const menus = useMemo(() => buildMenus(), []);
  return (
    <Menubar.Root className="flex h-8 shrink-0 items-center gap-0.5 border-b border-border bg-background px-1.5 text-[13px]">
      {menus.map((menu) => (
        <Menubar.Menu key={menu.id} value={menu.id}>
          <Menubar.Trigger className="h-6 rounded-md px-2.5 text-foreground/90 outline-none hover:bg-secondary data-[state=open]:bg-secondary data-[highlighted]:bg-secondary">
            {t(menu.label)}
          </Menubar.Trigger>
          <Menubar.Portal>
            <Menubar.Content align="start" sideOffset={4} className={listClass}>
              <Entries entries={menu.entries} hasDocument={hasDocument} />
            </Menubar.Content>
          </Menubar.Portal>
        </Menubar.Menu>
      ))}
    </Menubar.Root>
  );
}
