// Checks every digital signature of the open document as soon as it opens, and explains each
// one: whether the signed bytes are intact, whether the signer leads to an authority this
// computer trusts (and why not), a self-signed certificate, what the signature leaves uncovered,
// and its declared details. Created at each opening, so it always starts by checking.
import { Info, ShieldCheck, ShieldQuestion, ShieldX, type LucideIcon } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import type { SignatureVerification } from "../../../bridge/commands";
import { primaryButton, secondaryButton } from "../../../components/tools/DialogActions";
import { SourceLine } from "../../../components/tools/fields";
import { Spinner } from "../../../components/tools/notes";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useAppStore } from "../../../state/appStore";
import { describeError } from "../../../state/describeError";

export type Verdict = "broken" | "verified" | "intact" | "unverifiable";

/** The card's verdict, decided in this order: broken, verified, intact, unverifiable. */
export function verdictOf(v: Pick<SignatureVerification, "integrity" | "trust_chain_verified">): Verdict {
  if (v.integrity === "broken") return "broken";
  if (v.integrity === "intact") return v.trust_chain_verified ? "verified" : "intact";
  return "unverifiable";
}

const VERDICT_LOOK: Record<Verdict, { icon: LucideIcon; frame: string; tone: string }> = {
  broken: { icon: ShieldX, frame: "border-destructive/40 bg-destructive/10", tone: "text-destructive" },
  verified: { icon: ShieldCheck, frame: "border-success/40 bg-success/10", tone: "text-success" },
  intact: { icon: ShieldCheck, frame: "border-primary/50 bg-primary/10", tone: "text-primary-emphasis" },
  unverifiable: { icon: ShieldQuestion, frame: "border-warning/40 bg-warning/10", tone: "text-warning" },
};

function AmberBox({ children, kind }: { children: ReactNode; kind: string }) {
  return (
    <div className="rounded-md border border-warning/40 bg-warning/10 px-3 py-2 text-xs text-warning" data-box={kind}>
      {children}
    </div>
  );
}

function SignatureCard({
  result,
  numbered,
  many,
}: {
  result: SignatureVerification;
  numbered: boolean;
  many: boolean;
}) {
  const { t } = useTranslation();
  const k = (key: string) => `tools_dialog.verify.${key}`;
  const verdict = verdictOf(result);
  const look = VERDICT_LOOK[verdict];
  const Icon = look.icon;
  const shown = (value: string | null | undefined) => (value ? value : t(k("unknown")));
  const rows: [string, string | null][] = [
    ["signer", result.signer],
    ["issuer", result.issuer],
    ["valid_from", result.valid_from],
    ["valid_to", result.valid_to],
    ["signing_time", result.signing_time],
    ["digest_algorithm", result.digest_algorithm],
    ["sub_filter", result.sub_filter],
  ];
  const coverage = result.coverage;
  return (
    <article
      className="space-y-2.5 rounded-lg border border-border p-3 text-xs"
      data-signature-card={result.index}
      data-verdict={verdict}
    >
      {numbered && <h3 className="text-[13px] font-semibold">{t(k("signature_n"), { n: result.index + 1 })}</h3>}
      <div className={`flex items-start gap-2.5 rounded-md border px-3 py-2.5 ${look.frame}`} data-verdict-box>
        <Icon size={18} className={`mt-px shrink-0 ${look.tone}`} aria-hidden="true" />
        <div className="min-w-0">
          <p className={`text-[13px] font-semibold ${look.tone}`}>{t(k(`${verdict}_title`))}</p>
          <p className="mt-0.5 text-foreground/90">{t(k(`${verdict}_body`))}</p>
        </div>
      </div>
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
        {rows.map(([key, value]) => (
          <div key={key} className="contents">
            <dt className="text-muted-foreground">{t(k(key))}</dt>
            <dd className="selectable min-w-0 break-words">{shown(value)}</dd>
          </div>
        ))}
      </dl>
      {result.signing_time && <p className="text-muted-foreground">{t(k("signing_time_note"))}</p>}
      {verdict === "intact" && result.trust_failure && (
        <AmberBox kind="trust">
          <p className="font-medium">{t(k("trust_failure"))}</p>
          <p>{t(k(`trust_${result.trust_failure}`))}</p>
        </AmberBox>
      )}
      {result.self_signed && (
        <AmberBox kind="self-signed">
          <p className="font-medium">{t(k("self_signed"))}</p>
          <p>{t(k("self_signed_note"))}</p>
        </AmberBox>
      )}
      {coverage &&
        (coverage.covers_whole_document ? (
          <p data-box="coverage">{t(k("coverage_ok"))}</p>
        ) : (
          <AmberBox kind="coverage">
            <p>
              {t(k("coverage_partial"), {
                covered: String(coverage.covered_bytes),
                total: String(coverage.file_size),
                trailing: String(coverage.unsigned_trailing_bytes),
              })}
            </p>
            {coverage.unsigned_leading_bytes > 0 && (
              <p>{t(k("coverage_leading"), { leading: String(coverage.unsigned_leading_bytes) })}</p>
            )}
            {many && <p>{t(k("coverage_multi_note"))}</p>}
          </AmberBox>
        ))}
      {result.detail && (
        <p className="selectable break-words">
          <strong>{t(k("detail"))}</strong> {result.detail}
        </p>
      )}
    </article>
  );
}

export function VerifySignatureDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const [checking, setChecking] = useState(currentFile !== null);
  const [results, setResults] = useState<SignatureVerification[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The check to run: the document and a counter that every run raises.
  const [request, setRequest] = useState({ path: currentFile, id: 0 });

  const start = (path: string | null) => {
    setRequest((r) => ({ path, id: r.id + 1 }));
    setChecking(path !== null);
    setResults(null);
    setError(null);
  };
  // Another document open while the dialog is: check that one.
  if (request.path !== currentFile) start(currentFile);

  useEffect(() => {
    const { path } = request;
    if (!path) return;
    let current = true;
    native.verifyPdfSignature({ path }).then(
      (list) => {
        if (!current) return;
        setResults(list);
        setChecking(false);
      },
      (e: unknown) => {
        if (!current) return;
        setError(describeError(e));
        setChecking(false);
      },
    );
    // A closed dialog, a newer run or another document drops this answer.
    return () => {
      current = false;
    };
  }, [request]);

  const close = () => {
    if (checking) return;
    setResults(null);
    setError(null);
    onClose();
  };

  const answered = results !== null || error !== null;
  const k = (key: string) => `tools_dialog.verify.${key}`;
  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t(k("title"))}
      icon={<ShieldCheck size={16} aria-hidden="true" />}
      width="max-w-[34rem]"
      footer={
        <>
          <button type="button" className={secondaryButton} disabled={checking} onClick={close}>
            {t("tools_dialog.common.close")}
          </button>
          <button
            type="button"
            className={primaryButton}
            disabled={checking || currentFile === null}
            onClick={() => start(useAppStore.getState().currentFile)}
          >
            {checking ? <Spinner /> : <ShieldCheck size={14} aria-hidden="true" />}
            {t(k(answered ? "recheck" : "run"))}
          </button>
        </>
      }
    >
      <div className="max-h-[60vh] space-y-3 overflow-y-auto" data-verify-body>
        <div className="rounded-md border border-border px-3 py-2">
          <SourceLine path={currentFile} />
        </div>
        {checking && (
          <p role="status" className="flex items-center gap-2 text-xs text-muted-foreground">
            <Spinner />
            {t(k("checking"))}
          </p>
        )}
        {error && (
          <div
            role="alert"
            className="selectable rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-xs break-words text-destructive"
          >
            <p className="font-medium">{t(k("error"))}</p>
            <p>{error}</p>
          </div>
        )}
        {results !== null && results.length === 0 && (
          <div className="rounded-md border border-border bg-secondary/50 px-3 py-2.5 text-xs" data-box="none">
            <p className="font-medium">{t(k("no_signatures"))}</p>
            <p className="text-muted-foreground">{t(k("no_signatures_hint"))}</p>
          </div>
        )}
        {results?.map((result) => (
          <SignatureCard key={result.index} result={result} numbered={results.length > 1} many={results.length > 1} />
        ))}
        <p className="flex items-start gap-2 rounded-md border border-border bg-secondary/50 px-3 py-2 text-[11px] text-muted-foreground">
          <Info size={14} className="mt-px shrink-0" aria-hidden="true" />
          <span>{t(k("trust_note"))}</span>
        </p>
      </div>
    </ToolDialog>
  );
}
