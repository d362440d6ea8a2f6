import * as Dialog from "@radix-ui/react-dialog";
import { Fragment } from "react";
import { useTranslation } from "react-i18next";
import { ACTIONS, isAvailable } from "../actions/registry";
import { SHORTCUT_GROUP_IDS, type ShortcutGroupId } from "../actions/types";

interface Item {
  keys: string[];
  alt?: string[];
  label: string;
}

const GROUP_TITLES: Record<ShortcutGroupId, string> = {
  navigation: "shortcuts.group_navigation",
  zoom: "shortcuts.group_zoom",
  file: "shortcuts.group_file",
  edit: "shortcuts.group_edit",
  help: "shortcuts.group_help",
};

/** The dialog's groups: every available action with a shortcut row, in the registry's order. */
export function shortcutGroups(): { title: string; items: Item[] }[] {
  return SHORTCUT_GROUP_IDS.map((group) => {
    const items: Item[] = [];
    for (const entry of ACTIONS.values()) {
      if (entry.help?.group !== group || !isAvailable(entry)) continue;
      items.push({ keys: entry.help.keys, alt: entry.help.alt, label: entry.help.label ?? entry.label });
    }
    return { title: GROUP_TITLES[group], items };
  });
}

export const SHORTCUT_GROUPS = shortcutGroups();

function Keys({ keys }: { keys: string[] }) {
  return (
    <>
      {keys.map((key) => (
        <kbd
          key={key}
          className="min-w-6 rounded border border-border bg-secondary px-1.5 py-0.5 text-center font-mono text-[11px] text-secondary-foreground"
        >
          {key}
        </kbd>
      ))}
    </>
  );
}

export function ShortcutsDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="quiva-overlay fixed inset-0 z-50" />
        <Dialog.Content
          data-quiva-shortcuts=""
          className="quiva-dialog fixed top-1/2 left-1/2 z-50 w-[calc(100vw-2rem)] max-w-[42rem] -translate-x-1/2 -translate-y-1/2 rounded-lg border border-border bg-popover p-6 text-popover-foreground shadow-2xl"
        >
          <Dialog.Title className="text-base font-semibold">{t("shortcuts.title")}</Dialog.Title>
          <Dialog.Description className="mt-1 text-xs text-muted-foreground">
            {t("shortcuts.description")}
          </Dialog.Description>
          <div className="mt-5 grid grid-cols-1 gap-x-8 gap-y-5 sm:grid-cols-2">
            {SHORTCUT_GROUPS.map((group) => (
              <section key={group.title}>
                <h3 className="mb-2 text-[11px] font-semibold tracking-wider text-muted-foreground uppercase">
                  {t(group.title)}
                </h3>
                <ul className="space-y-1.5">
                  {group.items.map((item) => (
                    <li key={item.label} className="flex items-center justify-between gap-3 text-xs">
                      <span>{t(item.label)}</span>
                      <span className="flex items-center gap-1">
                        <Keys keys={item.keys} />
                        {item.alt?.map((alt) => (
                          <Fragment key={alt}>
                            <span className="px-0.5 text-[11px] text-muted-foreground">{t("shortcuts.or")}</span>
                            <Keys keys={[alt]} />
                          </Fragment>
                        ))}
                      </span>
                    </li>
                  ))}
                </ul>
              </section>
            ))}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
