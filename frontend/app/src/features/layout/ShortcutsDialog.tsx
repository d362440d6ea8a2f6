import * as Dialog from "@radix-ui/react-dialog";
import { Fragment } from "react";
import { useTranslation } from "react-i18next";

interface Item {
  keys: string[];
  alt?: string[];
  label: string;
}

/** Only the shortcuts the application has today. */
export const SHORTCUT_GROUPS: { title: string; items: Item[] }[] = [
  {
    title: "shortcuts.group_navigation",
    items: [
      { keys: ["←"], alt: ["↑", "PageUp"], label: "toolbar.prev_page" },
      { keys: ["→"], alt: ["↓", "PageDown"], label: "toolbar.next_page" },
      { keys: ["Home"], label: "shortcuts.first_page" },
      { keys: ["End"], label: "shortcuts.last_page" },
      { keys: ["Ctrl", "F"], label: "common.search" },
    ],
  },
  {
    title: "shortcuts.group_zoom",
    items: [
      { keys: ["Ctrl", "+"], label: "toolbar.zoom_in" },
      { keys: ["Ctrl", "-"], label: "toolbar.zoom_out" },
      // The key resets to 100 %; fitting the page is the toolbar's and the View menu's.
      { keys: ["Ctrl", "0"], label: "shortcuts.actual_size" },
      { keys: ["F11"], label: "toolbar.fullscreen" },
    ],
  },
  {
    title: "shortcuts.group_file",
    items: [
      { keys: ["Ctrl", "O"], label: "menu.open" },
      { keys: ["Ctrl", "S"], label: "menu.save" },
      { keys: ["Ctrl", "Shift", "S"], label: "menu.save_as" },
      { keys: ["Ctrl", ","], label: "menu.settings" },
    ],
  },
  {
    title: "shortcuts.group_edit",
    items: [
      { keys: ["Ctrl", "Z"], label: "menu.undo" },
      { keys: ["Ctrl", "Y"], label: "menu.redo" },
      { keys: ["Ctrl", "C"], label: "menu.copy" },
      { keys: ["Ctrl", "X"], label: "menu.cut" },
      { keys: ["Ctrl", "V"], label: "menu.paste" },
      { keys: ["Canc"], label: "menu.delete" },
    ],
  },
  {
    title: "shortcuts.group_help",
    items: [
      { keys: ["Ctrl", "/"], alt: ["F1"], label: "shortcuts.title" },
      { keys: ["Esc"], label: "shortcuts.close_overlays" },
    ],
  },
];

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
