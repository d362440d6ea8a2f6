// Signs the open document with the certificate and key of a PKCS#12 file: pick the file, type
// and check its password (the certificate's names and validity are shown), give an optional
// reason and place, and save the signed copy. The visible signature always goes to the lower
// right of the first page. The password lives only in this dialog's state.
import { AlertTriangle, Eye, EyeOff, FileKey, ShieldCheck } from "lucide-react";
import { useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import { openDialog } from "../../../bridge/plugins";
import { DialogActions, secondaryButton } from "../../../components/tools/DialogActions";
import { SourceLine, TextField } from "../../../components/tools/fields";
import { ErrorNote, Spinner, SuccessNote } from "../../../components/tools/notes";
import { besideSource, defaultOutputName } from "../../../components/tools/outputNames";
import { pickSavePath } from "../../../components/tools/pickers";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useToolRun } from "../../../components/tools/useToolRun";
import { fileName, useAppStore } from "../../../state/appStore";
import { hasTranslation } from "../../../i18n";
import { describeError } from "../../../state/describeError";

/** Where the visible signature goes: the first page, lower right (fractions, origin top left). */
export const SIGNATURE_BOX = { sigPage: 0, sigX: 0.55, sigY: 0.85, sigWidth: 0.4, sigHeight: 0.12 } as const;

/**
 * Refusals of the input itself (a password-protected PDF, a signed PDF whose damage would need a
 * rewrite that breaks its signatures): the native text says what to do, so it is shown in place of
 * the generic PDF error unless the interface has a text of its own for the code.
 */
const INPUT_REFUSALS = new Set(["pdf_encrypted", "signed_pdf_needs_rewrite"]);

export function describeSignError(error: unknown): string {
  if (error !== null && typeof error === "object") {
    const { code, message } = error as { code?: unknown; message?: unknown };
    if (
      typeof code === "string" &&
      INPUT_REFUSALS.has(code) &&
      !hasTranslation(`errors.${code}`) &&
      typeof message === "string" &&
      message !== ""
    ) {
      return message;
    }
  }
  return describeError(error);
}

const labelClass = "mb-1.5 block text-xs font-medium text-muted-foreground";
const inputClass =
  "selectable h-8 w-full rounded-md border border-input bg-background px-2.5 text-[13px] outline-none focus:border-ring";

/** A failed check: the error in a red box with a warning icon. */
function CheckError({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p
      role="alert"
      className="selectable flex items-start gap-2 rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-xs break-words text-destructive"
    >
      <AlertTriangle size={14} className="mt-px shrink-0" aria-hidden="true" />
      <span className="min-w-0 break-words">{text}</span>
    </p>
  );
}

function CertificateBox({ info }: { info: native.CertInfo }) {
  const { t } = useTranslation();
  const rows: [string, string][] = [
    ["tools_dialog.x509.signer", info.signer],
    ["tools_dialog.x509.issuer", info.issuer],
    ["tools_dialog.x509.valid_from", info.valid_from],
    ["tools_dialog.x509.valid_to", info.valid_to],
  ];
  return (
    <section className="rounded-md border border-success/40 bg-success/10 px-3 py-2.5 text-xs" data-cert-info>
      <h3 className="mb-1.5 flex items-center gap-2 font-medium text-success">
        <ShieldCheck size={14} aria-hidden="true" />
        {t("tools_dialog.x509.cert_valid")}
      </h3>
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
        {rows.map(([key, value]) => (
          <div key={key} className="contents">
            <dt className="text-muted-foreground">{t(key)}</dt>
            <dd className="selectable min-w-0 break-words text-foreground">{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

export function CertificateSignDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const passwordId = useId();
  const [certPath, setCertPath] = useState<string | null>(null);
  const [password, setPassword] = useState("");
  const [shown, setShown] = useState(false);
  const [reason, setReason] = useState("");
  const [location, setLocation] = useState("");
  const [info, setInfo] = useState<native.CertInfo | null>(null);
  const [checking, setChecking] = useState(false);
  const [checkError, setCheckError] = useState<string | null>(null);
  // The signing run. The check below keeps its own state: a new certificate or a close while it
  // runs must drop its answer, and a run on the shared hook cannot be superseded.
  const sign = useToolRun<native.CertInfo>();
  const signing = sign.busy;
  const signed = sign.result;
  // Raised by every close and every new certificate: a check answer for an older one is dropped.
  const round = useRef(0);

  const close = () => {
    if (signing) return;
    round.current += 1;
    setCertPath(null);
    setPassword("");
    setShown(false);
    setReason("");
    setLocation("");
    setInfo(null);
    setChecking(false);
    setCheckError(null);
    sign.reset();
    onClose();
  };

  const chooseCertificate = async () => {
    let picked: string | string[] | null;
    try {
      picked = await openDialog({
        multiple: false,
        filters: [{ name: t("tools_dialog.x509.cert_filter"), extensions: ["p12", "pfx"] }],
      });
    } catch (e) {
      setCheckError(describeError(e));
      return;
    }
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (typeof path !== "string" || path === "") return;
    round.current += 1;
    setCertPath(path);
    setInfo(null);
    setChecking(false);
    setCheckError(null);
    sign.reset();
  };

  const canCheck = certPath !== null && password !== "" && !checking && !signing;
  const check = async () => {
    if (!canCheck) return;
    const mine = ++round.current;
    setChecking(true);
    setCheckError(null);
    setInfo(null);
    try {
      const result = await native.readCertificateInfo({ certificatePath: certPath, certificatePassword: password });
      if (round.current === mine) setInfo(result);
    } catch (e) {
      if (round.current === mine) setCheckError(describeError(e));
    } finally {
      if (round.current === mine) setChecking(false);
    }
  };

  const submit = async () => {
    const path = useAppStore.getState().currentFile;
    if (!path || !info || !certPath || signing) return;
    sign.reset();
    let outputPath: string | null;
    try {
      outputPath = await pickSavePath(
        t("tools_dialog.x509.save_title"),
        besideSource(path, defaultOutputName("tools_dialog.x509.save_default", path)),
      );
    } catch (e) {
      sign.fail(e);
      return;
    }
    if (!outputPath) return;
    await sign.start(() =>
      native
        .signPdfX509({
          path,
          outputPath,
          certificatePath: certPath,
          certificatePassword: password,
          // Sent as typed (blanks included); only an empty field is no reason at all.
          reason: reason === "" ? null : reason,
          location: location === "" ? null : location,
          ...SIGNATURE_BOX,
        })
        // The run shows a thrown text as it stands.
        .catch((e: unknown) => Promise.reject(describeSignError(e))),
    );
  };

  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.x509.title")}
      icon={<FileKey size={16} aria-hidden="true" />}
      footer={
        <DialogActions
          busy={signing}
          done={signed !== null}
          hideSubmit={signed !== null}
          submitLabel={t("tools_dialog.x509.submit")}
          busyLabel={t("tools_dialog.x509.signing")}
          submitIcon={<FileKey size={14} aria-hidden="true" />}
          canSubmit={info !== null && currentFile !== null}
          onSubmit={() => void submit()}
          onDismiss={close}
        />
      }
    >
      <div className="rounded-md border border-border px-3 py-2">
        <SourceLine path={currentFile} />
      </div>
      <div>
        <span className={labelClass}>{t("tools_dialog.x509.cert_label")}</span>
        <div className="flex gap-2">
          <span
            className="flex h-8 min-w-0 flex-1 items-center truncate rounded-md border border-input bg-background px-2.5 text-[13px]"
            title={certPath ?? undefined}
            data-cert-name
          >
            {certPath ? (
              fileName(certPath)
            ) : (
              <span className="text-muted-foreground">{t("tools_dialog.x509.no_cert")}</span>
            )}
          </span>
          <button type="button" className={secondaryButton} disabled={signing} onClick={() => void chooseCertificate()}>
            {t("tools_dialog.x509.choose")}
          </button>
        </div>
      </div>
      {certPath !== null && (
        <div>
          <label htmlFor={passwordId} className={labelClass}>
            {t("tools_dialog.x509.password_label")}
          </label>
          <div className="flex gap-2">
            <div className="relative min-w-0 flex-1">
              <input
                id={passwordId}
                type={shown ? "text" : "password"}
                autoComplete="off"
                aria-label={t("tools_dialog.x509.password_aria")}
                placeholder={t("tools_dialog.x509.password_placeholder")}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key !== "Enter") return;
                  e.preventDefault();
                  void check();
                }}
                className={`${inputClass} pr-9`}
              />
              <button
                type="button"
                aria-label={t(shown ? "tools_dialog.common.hide_password" : "tools_dialog.common.show_password")}
                onClick={() => setShown((s) => !s)}
                className="absolute top-0.5 right-0.5 flex size-7 items-center justify-center rounded text-muted-foreground hover:text-foreground"
              >
                {shown ? <EyeOff size={14} aria-hidden="true" /> : <Eye size={14} aria-hidden="true" />}
              </button>
            </div>
            <button type="button" className={secondaryButton} disabled={!canCheck} onClick={() => void check()}>
              {checking && <Spinner />}
              {t("tools_dialog.x509.verify")}
            </button>
          </div>
        </div>
      )}
      <CheckError text={checkError} />
      {info && (
        <>
          <CertificateBox info={info} />
          <TextField
            label={t("tools_dialog.x509.reason_label")}
            value={reason}
            onChange={setReason}
            placeholder={t("tools_dialog.x509.reason_placeholder")}
          />
          <TextField
            label={t("tools_dialog.x509.location_label")}
            value={location}
            onChange={setLocation}
            placeholder={t("tools_dialog.x509.location_placeholder")}
          />
        </>
      )}
      {signing && (
        <p role="status" className="flex items-center gap-2 text-xs text-muted-foreground">
          <Spinner />
          {t("tools_dialog.x509.signing")}
        </p>
      )}
      <ErrorNote text={sign.error} />
      {signed && (
        <SuccessNote text={t("tools_dialog.x509.success")}>
          <p className="mt-1 pl-[22px]">{t("tools_dialog.x509.signed_by", { signer: signed.signer })}</p>
        </SuccessNote>
      )}
    </ToolDialog>
  );
}
