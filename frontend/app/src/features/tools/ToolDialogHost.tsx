// Owns the tool dialogs: one open flag each, set by the "quiva-menu" window event (menu bar,
// toolbar dropdown, home screen); runs the rotate-all action and shows its failure banner; the
// redact command chooses the annotation tool of that name.
import { useEffect, useState } from "react";
import { useAppStore, type AppStoreHook } from "../../state/appStore";
import { TOOL_DIALOGS, TOOL_MENU_EVENT, type ToolDialogId } from "./catalogue";
import { CertificateSignDialog } from "./CertificateSignDialog";
import { CompressDialog } from "./CompressDialog";
import { DocumentPropertiesDialog } from "./DocumentPropertiesDialog";
import { ExportImagesDialog } from "./ExportImagesDialog";
import { ExtractPagesDialog } from "./ExtractPagesDialog";
import { MergeDialog } from "./MergeDialog";
import { PasswordDialog } from "./PasswordDialog";
import { rotateAllPages } from "./rotateAll";
import { SplitDialog } from "./SplitDialog";
import { useAnnotationStore } from "../annotations/annotationStore";
import { SignatureDialog } from "../signature/SignatureDialog";
import { WatermarkDialog } from "./WatermarkDialog";
import { VerifySignatureDialog } from "./VerifySignatureDialog";

export const ROTATE_BANNER_MS = 3500;

type OpenFlags = Record<ToolDialogId, boolean>;
const allClosed = () => Object.fromEntries(TOOL_DIALOGS.map((id) => [id, false])) as OpenFlags;
const isDialog = (id: string): id is ToolDialogId => (TOOL_DIALOGS as readonly string[]).includes(id);

export function ToolDialogHost({ store = useAppStore }: { store?: AppStoreHook }) {
  const [open, setOpen] = useState<OpenFlags>(allClosed);
  const [rotateError, setRotateError] = useState<string | null>(null);
  // The signature dialog is also open while an area dragged with the signature tool waits for it.
  const pendingSignatureArea = useAnnotationStore((s) => s.pendingSignatureArea);

  useEffect(() => {
    const onMenu = (event: Event) => {
      const id = (event as CustomEvent<unknown>).detail;
      if (typeof id !== "string") return;
      const s = store.getState();
      if (isDialog(id)) setOpen((flags) => ({ ...flags, [id]: true }));
      else if (id === "rotateAll") void rotateAllPages(store).then((text) => text && setRotateError(text));
      else if (id === "print") s.openPrintDialog("all");
      else if (id === "redact") useAnnotationStore.getState().setActiveTool("redact");
      else if (id === "settings") s.setCurrentView("settings");
      else if (id === "ai") {
        s.setCurrentView("editor");
        s.setAiDockOpen(true);
      }
    };
    window.addEventListener(TOOL_MENU_EVENT, onMenu);
    return () => window.removeEventListener(TOOL_MENU_EVENT, onMenu);
  }, [store]);

  useEffect(() => {
    if (!rotateError) return;
    const timer = window.setTimeout(() => setRotateError(null), ROTATE_BANNER_MS);
    return () => window.clearTimeout(timer);
  }, [rotateError]);

  const closer = (id: ToolDialogId) => () => setOpen((flags) => ({ ...flags, [id]: false }));
  return (
    <>
      <MergeDialog open={open.merge} onClose={closer("merge")} />
      <SplitDialog open={open.split} onClose={closer("split")} />
      <CompressDialog open={open.compress} onClose={closer("compress")} />
      <ExportImagesDialog open={open.export} onClose={closer("export")} />
      <DocumentPropertiesDialog open={open.properties} onClose={closer("properties")} />
      <PasswordDialog open={open.password} onClose={closer("password")} />
      <WatermarkDialog open={open.watermark} onClose={closer("watermark")} />
      {open.extract && <ExtractPagesDialog open onClose={closer("extract")} />}
      {(open.signature || pendingSignatureArea !== null) && (
        <SignatureDialog
          open
          targetArea={pendingSignatureArea}
          onClose={() => {
            closer("signature")();
            useAnnotationStore.getState().setPendingSignatureArea(null);
          }}
        />
      )}
      <CertificateSignDialog open={open.x509Sign} onClose={closer("x509Sign")} />
      {open.verifySignature && <VerifySignatureDialog open onClose={closer("verifySignature")} />}
      {rotateError && (
        <div
          role="alert"
          className="fixed top-12 right-4 z-50 max-w-[24rem] rounded-md border border-destructive/40 bg-popover px-3 py-2 text-xs break-words text-destructive shadow-xl"
        >
          {rotateError}
        </div>
      )}
    </>
  );
}
