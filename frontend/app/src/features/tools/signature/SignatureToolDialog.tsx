// The signature tool as the host opens it: from a menu (no target area), or while an area dragged
// with the signature tool waits for it. Closing clears both.
import { useAnnotationStore } from "../../annotations/annotationStore";
import type { DialogProps } from "../../actions/types";
import { SignatureDialog } from "./SignatureDialog";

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
