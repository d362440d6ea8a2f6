import * as Menubar from "@radix-ui/react-menubar";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";
import { buildMenus } from "./menus";

/** The in-app menu bar below the title bar. */
export function MenuBar() {
  const { t } = useTranslation();
  const hasDocument = useAppStore((s) => s.currentFile !== null);
  const menus = useMemo(() => buildMenus(useAppStore), []);
  return (
    <Menubar.Root className="flex h-8 shrink-0 items-center gap-0.5 border-b border-border bg-background px-1.5 text-[13px]">
      {menus.map((menu) => (
        <Menubar.Menu key={menu.id} value={menu.id}>
          <Menubar.Trigger className="h-6 rounded-md px-2.5 text-foreground/90 outline-none hover:bg-secondary data-[state=open]:bg-secondary data-[highlighted]:bg-secondary">
            {t(menu.label)}
          </Menubar.Trigger>
          <Menubar.Portal>
            <Menubar.Content
              align="start"
              sideOffset={4}
              className="quiva-dropdown z-50 min-w-[14rem] rounded-lg border border-border bg-popover p-1 text-[13px] text-popover-foreground shadow-xl"
            >
              {menu.entries.map((entry, i) =>
                entry.kind === "separator" ? (
                  <Menubar.Separator key={`sep-${i}`} className="mx-1 my-1 h-px bg-border" />
                ) : (
                  <Menubar.Item
                    key={entry.id}
                    disabled={entry.needsDocument && !hasDocument}
                    onSelect={entry.run}
                    className="flex h-7 cursor-default items-center justify-between gap-6 rounded-md px-2 outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-40 data-[highlighted]:bg-secondary"
                  >
                    <span>{t(entry.label)}</span>
                    {entry.shortcut && <span className="text-[11px] text-muted-foreground">{entry.shortcut}</span>}
                  </Menubar.Item>
                ),
              )}
            </Menubar.Content>
          </Menubar.Portal>
        </Menubar.Menu>
      ))}
    </Menubar.Root>
  );
}
