import { Minus, Plus, Printer } from "lucide-react";
import { useEffect, useId, useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import type { PrinterInfo } from "../../../bridge/commands";
import { primaryButton, secondaryButton } from "../../../components/tools/DialogActions";
import { ErrorNote, Spinner } from "../../../components/tools/notes";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useToolRun } from "../../../components/tools/useToolRun";
import { useAppStore } from "../../../state/appStore";
import { describeError } from "../../../state/describeError";
import {
  clampCopies,
  MAX_COPIES,
  MIN_COPIES,
  printedPageCount,
  readPrintRange,
  type PrintPageMode,
} from "./printRange";

const label = "mb-1.5 block text-xs font-medium text-muted-foreground";
const stepButton =
  "flex size-8 items-center justify-center rounded-md border border-border hover:bg-secondary disabled:opacity-40";

/** The preselected printer: the default one, else the first, else none. */
export function initialPrinter(printers: PrinterInfo[]): string {
  return (printers.find((p) => p.is_default) ?? printers[0])?.name ?? "";
}

/** Mounted only while open, so every opening starts from the initial state. */
export function PrintDialog({
  open,
  onClose,
  defaultPageMode,
}: {
  open: boolean;
  onClose: () => void;
  defaultPageMode?: string;
}) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const pageCount = useAppStore((s) => s.pdfInfo?.page_count ?? 0);
  const currentPage = useAppStore((s) => s.currentPage);
  const [printers, setPrinters] = useState<PrinterInfo[]>([]);
  const [loading, setLoading] = useState(true);
  const [printer, setPrinter] = useState("");
  const [mode, setMode] = useState<PrintPageMode>(defaultPageMode === "current" ? "current" : "all");
  const [rangeText, setRangeText] = useState("");
  const [copies, setCopies] = useState(1);
  const run = useToolRun<true>();
  const { busy: printing, error, setError } = run;
  const rangeId = useId();
  const printerId = useId();

  useEffect(() => {
    let live = true;
    native.listPrinters().then(
      (list) => {
        if (!live) return;
        const found = Array.isArray(list) ? list : [];
        setPrinters(found);
        setPrinter(initialPrinter(found));
        setLoading(false);
      },
      () => live && setLoading(false),
    );
    return () => {
      live = false;
    };
  }, []);

  const print = async () => {
    if (!currentFile) return;
    setError(null);
    let pages: number[] | null = null;
    if (mode === "current") pages = [currentPage];
    if (mode === "range") {
      const read = readPrintRange(rangeText, pageCount);
      if ("error" in read) {
        setError(t(read.error === "invalid_range" ? "tools_dialog.print.invalid_range" : "errors.no_pages_selected"));
        return;
      }
      pages = read.pages;
    }
    const path = currentFile;
    const done = await run.start(async () => {
      await native.printPdf({ path, pages, copies, printer: printer === "" ? null : printer });
      return true;
    });
    if (done) onClose();
  };

  const systemPrint = async () => {
    if (!currentFile) return;
    setError(null);
    try {
      const printed = await native.showSystemPrintDialog({ path: currentFile, totalPages: pageCount });
      if (printed) onClose();
      return;
    } catch {
      // No system dialog: the desktop's PDF application prints instead.
    }
    try {
      await native.openInSystem({ path: currentFile });
      onClose();
    } catch (e) {
      setError(t("tools_dialog.print.system_print_error", { message: describeError(e) }));
    }
  };

  const selected = printers.find((p) => p.name === printer);
  const pagesShown = printedPageCount(mode, rangeText, pageCount);
  const sheets = pagesShown * copies;
  const radio = (value: PrintPageMode, text: string) => (
    <label className="flex cursor-pointer items-center gap-2">
      <input
        type="radio"
        name="print-pages"
        value={value}
        checked={mode === value}
        onChange={() => setMode(value)}
        className="accent-primary"
      />
      <span>{text}</span>
    </label>
  );

  return (
    <ToolDialog
      open={open}
      onRequestClose={onClose}
      title={t("tools_dialog.print.title")}
      icon={<Printer size={16} aria-hidden="true" />}
      width="max-w-[32rem]"
      footer={
        <>
          <button
            type="button"
            className={`${secondaryButton} mr-auto border-transparent`}
            disabled={printing || !currentFile}
            onClick={() => void systemPrint()}
          >
            <Printer size={14} aria-hidden="true" />
            {t("tools_dialog.print.system_print")}
          </button>
          <button type="button" className={secondaryButton} disabled={printing} onClick={onClose}>
            {t("tools_dialog.common.cancel")}
          </button>
          <button
            type="button"
            className={primaryButton}
            disabled={printing || !currentFile || printers.length === 0}
            onClick={() => void print()}
          >
            {printing && <Spinner />}
            {printing ? t("tools_dialog.print.printing") : t("tools_dialog.print.submit")}
          </button>
        </>
      }
    >
      <div>
        <label htmlFor={printerId} className={label}>
          {t("tools_dialog.print.printer")}
        </label>
        {loading ? (
          <p className="flex items-center gap-2 text-xs text-muted-foreground">
            <Spinner />
            {t("tools_dialog.print.loading_printers")}
          </p>
        ) : printers.length === 0 ? (
          <p className="text-xs text-muted-foreground">{t("tools_dialog.print.no_printers")}</p>
        ) : (
          <>
            <select
              id={printerId}
              aria-label={t("tools_dialog.print.printer")}
              value={printer}
              onChange={(e) => setPrinter(e.target.value)}
              className="h-8 w-full rounded-md border border-input bg-background px-2 text-[13px]"
            >
              <option value="" disabled>
                {t("tools_dialog.print.select_printer")}
              </option>
              {printers.map((p) => (
                <option key={p.name} value={p.name}>
                  {p.name}
                  {p.is_default ? t("tools_dialog.print.default_suffix") : ""}
                </option>
              ))}
            </select>
            {selected?.driver && <p className="mt-1 text-[11px] text-muted-foreground">{selected.driver}</p>}
          </>
        )}
      </div>
      <fieldset>
        <legend className={label}>{t("tools_dialog.print.pages")}</legend>
        <div role="radiogroup" aria-label={t("tools_dialog.print.pages")} className="space-y-1.5">
          {radio("all", t("tools_dialog.print.all_count", { total: pageCount }))}
          {radio("current", t("tools_dialog.print.current_count", { page: currentPage + 1 }))}
          <div className="flex items-center gap-2">
            {radio("range", t("tools_dialog.print.range"))}
            <input
              id={rangeId}
              type="text"
              aria-label={t("tools_dialog.print.range_aria")}
              placeholder={t("tools_dialog.print.range_placeholder")}
              value={rangeText}
              onFocus={() => setMode("range")}
              onChange={(e) => {
                setRangeText(e.target.value);
                setMode("range");
              }}
              className="selectable h-8 min-w-0 flex-1 rounded-md border border-input bg-background px-2.5 text-[13px] outline-none focus:border-ring"
            />
          </div>
        </div>
      </fieldset>
      <div>
        <span className={label}>{t("tools_dialog.print.copies")}</span>
        <div className="flex items-center gap-2" role="group" aria-label={t("tools_dialog.print.copies")}>
          <button
            type="button"
            aria-label="−"
            className={stepButton}
            disabled={printer === "" || copies <= MIN_COPIES}
            onClick={() => setCopies((n) => clampCopies(n - 1))}
          >
            <Minus size={14} aria-hidden="true" />
          </button>
          <output className="min-w-8 text-center text-sm tabular-nums">{copies}</output>
          <button
            type="button"
            aria-label="+"
            className={stepButton}
            disabled={printer === "" || copies >= MAX_COPIES}
            onClick={() => setCopies((n) => clampCopies(n + 1))}
          >
            <Plus size={14} aria-hidden="true" />
          </button>
        </div>
      </div>
      <div>
        <span className={label}>{t("tools_dialog.print.orientation")}</span>
        <div className="flex gap-2">
          <button type="button" disabled aria-pressed="true" className={`${secondaryButton} border-primary`}>
            {t("tools_dialog.print.portrait")}
          </button>
          <button type="button" disabled aria-pressed="false" className={secondaryButton}>
            {t("tools_dialog.print.landscape")}
          </button>
        </div>
      </div>
      <div>
        <label className="flex items-center gap-2 opacity-60">
          <input type="checkbox" disabled checked={false} readOnly />
          <span>{t("tools_dialog.print.collate")}</span>
        </label>
        <p className="mt-1 text-[11px] text-muted-foreground">{t("tools_dialog.print.system_layout_hint")}</p>
      </div>
      <div className="flex items-center justify-between rounded-md bg-secondary px-3 py-2 text-xs">
        <span>
          {t("tools_dialog.print.summary", {
            pages: pagesShown,
            pageUnit: t(
              pagesShown === 1 ? "tools_dialog.print.summary_pages_one" : "tools_dialog.print.summary_pages_many",
            ),
            copies,
            copyUnit: t(
              copies === 1 ? "tools_dialog.print.summary_copies_one" : "tools_dialog.print.summary_copies_many",
            ),
          })}
        </span>
        <strong>
          {sheets}{" "}
          {t(sheets === 1 ? "tools_dialog.print.summary_sheets_one" : "tools_dialog.print.summary_sheets_many")}
        </strong>
      </div>
      <ErrorNote text={error} />
    </ToolDialog>
  );
}
