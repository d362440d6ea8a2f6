// The signature tool as the host opens it: from a menu (no target area), or while an area dragged
// with the signature tool waits for it. Closing clears both. The dialog itself loads with its
// chunk when first shown; this watcher is mounted from the start.
import { lazyPart } from "../../../components/lazyPart";
import { useAnnotationStore } from "../../annotations/annotationStore";
import type { DialogProps } from "../../actions/types";

const SignatureDialog = lazyPart(() => import("./SignatureDialog").then((m) => m.SignatureDialog));

export function SignatureToolDialog({ open, onClose }: DialogProps) {
  const pendingSignatureArea = useAnnotationStore((s) => s.pendingSignatureArea);
  if (!open && pendingSignatureArea === null) return null;
  return (
    <SignatureDialog
      open
      targetArea={pendingSignatureArea}
      onClose={() => {
        onClose();
        useAnnotationStore.getState().setPendingSignatureArea(null);
      }}
    />
  );
}
