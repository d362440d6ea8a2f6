import { Check, Lock, X } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import { DialogActions } from "../../../components/tools/DialogActions";
import { PasswordField, SourceLine } from "../../../components/tools/fields";
import { ErrorNote, SuccessNote } from "../../../components/tools/notes";
import { defaultOutputName } from "../../../components/tools/outputNames";
import { pickSavePath } from "../../../components/tools/pickers";
import { reloadWrittenTabs } from "../../../components/tools/reload";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useAppStore } from "../../../state/appStore";
import { useToolRun } from "../../../components/tools/useToolRun";

export function PasswordDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const [userPassword, setUserPassword] = useState("");
  const [ownerPassword, setOwnerPassword] = useState("");
  const run = useToolRun<true>();
  const { busy, error } = run;
  const success = run.result !== null;

  const close = () => {
    if (busy) return;
    setUserPassword("");
    setOwnerPassword("");
    run.reset();
    onClose();
  };

  const submit = async () => {
    const path = useAppStore.getState().currentFile;
    if (!path || userPassword === "") return;
    run.setError(null);
    let outputPath: string | null;
    try {
      outputPath = await pickSavePath(
        t("tools_dialog.password.save_title"),
        defaultOutputName("tools_dialog.password.save_default", path),
      );
    } catch (e) {
      run.fail(e);
      return;
    }
    if (!outputPath) return;
    const target = outputPath;
    const done = await run.start(async () => {
      // Sent exactly as typed: no trimming, no rules.
      await native.encryptPdf({ path, userPassword, ownerPassword, outputPath: target });
      return true;
    });
    if (done) await reloadWrittenTabs([target]).catch(run.fail);
  };

  const permission = (allowed: boolean, key: string) => (
    <li className="flex items-center gap-2">
      {allowed ? (
        <Check size={13} className="text-success" aria-hidden="true" />
      ) : (
        <X size={13} className="text-destructive" aria-hidden="true" />
      )}
      {t(key)}
    </li>
  );

  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.password.title")}
      description={t("tools_dialog.password.intro")}
      icon={<Lock size={16} aria-hidden="true" />}
      footer={
        <DialogActions
          busy={busy}
          done={success}
          hideSubmit={success}
          submitLabel={t("tools_dialog.password.submit")}
          busyLabel={t("tools_dialog.password.encrypting")}
          submitIcon={<Lock size={14} aria-hidden="true" />}
          canSubmit={currentFile !== null && userPassword !== ""}
          onSubmit={() => void submit()}
          onDismiss={close}
        />
      }
    >
      <SourceLine path={currentFile} />
      <PasswordField
        label={t("tools_dialog.password.user_password")}
        value={userPassword}
        onChange={setUserPassword}
        placeholder={t("tools_dialog.password.user_password_hint")}
      />
      <PasswordField
        label={t("tools_dialog.password.owner_password")}
        value={ownerPassword}
        onChange={setOwnerPassword}
        placeholder={t("tools_dialog.password.owner_password_hint")}
      />
      <section className="rounded-md border border-border px-3 py-2.5">
        <h3 className="mb-1.5 text-xs font-medium text-muted-foreground">{t("tools_dialog.password.permissions")}</h3>
        <ul className="space-y-1 text-xs">
          {permission(true, "tools_dialog.password.perm_print")}
          {permission(false, "tools_dialog.password.perm_edit")}
          {permission(false, "tools_dialog.password.perm_copy")}
        </ul>
      </section>
      <ErrorNote text={error} />
      {success && <SuccessNote text={t("tools_dialog.password.success")} />}
    </ToolDialog>
  );
}
