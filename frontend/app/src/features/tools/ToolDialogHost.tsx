// Owns the dialogs of the action registry: one open flag each, set by the "quiva-menu" window
// event (menus, toolbar dropdown, home screen, text-edit mode) or by `runAction`; runs the
// actions the event names that open no dialog, and shows the banner of a failure they report.
// A dialog that keeps its inputs while closed is made at its first opening, not before.
import { useEffect, useState } from "react";
import { lazyPart } from "../../components/lazyPart";
import { ACTIONS, actionForCommand, onActionFailure, onOpenDialog, performAction } from "../actions/registry";
import { TOOL_MENU_EVENT } from "../actions/events";
import type { ActionEntry } from "../actions/types";
import { useAppStore } from "../../state/appStore";

const PrintDialog = lazyPart(() => import("./print/PrintDialog").then((m) => m.PrintDialog));

export const ROTATE_BANNER_MS = 3500;

const DIALOG_ENTRIES: ActionEntry[] = [...ACTIONS.values()].filter((entry) => entry.dialog !== undefined);

export function ToolDialogHost() {
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set());
  // Every dialog opened so far: those that keep their inputs stay mounted from then on.
  const [made, setMade] = useState<ReadonlySet<string>>(() => new Set());
  const [failure, setFailure] = useState<string | null>(null);
  const printOpen = useAppStore((s) => s.printDialogOpen);
  const printMode = useAppStore((s) => s.printDialogMode);
  const closePrintDialog = useAppStore((s) => s.closePrintDialog);

  useEffect(() => {
    const show = (id: string) => {
      setOpen((ids) => new Set(ids).add(id));
      setMade((ids) => (ids.has(id) ? ids : new Set(ids).add(id)));
    };
    const onMenu = (event: Event) => {
      const command = (event as CustomEvent<unknown>).detail;
      if (typeof command !== "string") return;
      const entry = actionForCommand(command);
      if (entry) performAction(entry);
    };
    window.addEventListener(TOOL_MENU_EVENT, onMenu);
    const disposers = [onOpenDialog(show), onActionFailure(setFailure)];
    return () => {
      window.removeEventListener(TOOL_MENU_EVENT, onMenu);
      for (const dispose of disposers) dispose();
    };
  }, []);

  useEffect(() => {
    if (!failure) return;
    const timer = window.setTimeout(() => setFailure(null), ROTATE_BANNER_MS);
    return () => window.clearTimeout(timer);
  }, [failure]);

  const close = (id: string) => () =>
    setOpen((ids) => {
      const next = new Set(ids);
      next.delete(id);
      return next;
    });
  return (
    <>
      {DIALOG_ENTRIES.map(({ id, dialog }) => {
        const { component: Dialog, keepMounted, fromStart } = dialog!;
        const isOpen = open.has(id);
        if (!isOpen && !fromStart && !(keepMounted && made.has(id))) return null;
        return <Dialog key={id} open={isOpen} onClose={close(id)} />;
      })}
      {printOpen && <PrintDialog open onClose={closePrintDialog} defaultPageMode={printMode} />}
      {failure && (
        <div
          role="alert"
          className="fixed top-12 right-4 z-50 max-w-[24rem] rounded-md border border-destructive/40 bg-popover px-3 py-2 text-xs break-words text-destructive shadow-xl"
        >
          {failure}
        </div>
      )}
    </>
  );
}
