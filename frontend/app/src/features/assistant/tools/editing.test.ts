import {
  confirmationFor,
  exportFileName,
  exportFilter,
  extractFileName,
  saveAsFileName,
  watermarkCommandArgs,
  workingCopyName,
} from "./editing";
import { checkCall } from "./validate";

const checked = (name: string, args: unknown, pageCount = 5) => {
  const r = checkCall(name, JSON.stringify(args), { pageCount });
  if (!r.ok) throw r.error;
  return r.args;
};

test("the working copy and the proposed file names drop only a final .pdf, in any case", () => {
  const cases: [string, string, string, string][] = [
    [
      "/home/ana/Contratto.PDF",
      "quiva-ai-Contratto-1700000000000.pdf",
      "Contratto-estratto.pdf",
      "Contratto-modificato.pdf",
    ],
    [
      "/home/ana/report.pdf.pdf",
      "quiva-ai-report.pdf-1700000000000.pdf",
      "report.pdf-estratto.pdf",
      "report.pdf-modificato.pdf",
    ],
    [
      "/home/ana/pdf notes",
      "quiva-ai-pdf notes-1700000000000.pdf",
      "pdf notes-estratto.pdf",
      "pdf notes-modificato.pdf",
    ],
    ["C:\\Docs\\a.Pdf", "quiva-ai-a-1700000000000.pdf", "a-estratto.pdf", "a-modificato.pdf"],
  ];
  for (const [path, copy, extract, saveAs] of cases) {
    expect([workingCopyName(path, 1700000000000), extractFileName(path), saveAsFileName(path)], path).toEqual([
      copy,
      extract,
      saveAs,
    ]);
  }
  expect(exportFileName("/x/Offerta.pdf", "docx")).toBe("Offerta.docx");
  expect(exportFilter("csv")).toEqual({ name: "CSV", extensions: ["csv"] });
});

test("the watermark command gets the checked text, opacity, colour and position", () => {
  const wc = "/tmp/quiva-ai-a-1.pdf";
  expect(watermarkCommandArgs(checked("add_watermark", { text: "  BOZZA " }), wc)).toEqual({
    path: wc,
    outputPath: wc,
    watermarkText: "BOZZA",
    watermarkImage: null,
    fontSize: 48,
    opacity: 0.3,
    rotation: 45,
    color: "#888888",
    position: "center",
    fontFamily: "Helvetica",
    scale: null,
  });
  const cases: [object, object][] = [
    [{ opacity: 0 }, { opacity: 0.05 }],
    [{ opacity: 7 }, { opacity: 1 }],
    [
      { color: "#FF0000", position: "top-left" },
      { color: "#FF0000", position: "top-left" },
    ],
    [{ color: "rgb(1,2,3)" }, { color: "#888888" }],
  ];
  for (const [given, sent] of cases) {
    expect(
      watermarkCommandArgs(checked("add_watermark", { text: "x", ...given }), wc),
      JSON.stringify(given),
    ).toMatchObject(sent);
  }
});

test("the summarize confirmation shows the figure of the clamped allowance", () => {
  const size = (cpp: number) => 30 * (cpp + 16);
  const text = (args: object, facts: Parameters<typeof confirmationFor>[2]) =>
    confirmationFor("summarize_document", checked("summarize_document", args), facts)?.text;
  expect(text({ chars_per_page: 5000 }, { indexPageCount: 30, skeletonSize: size })).toBe(
    "I will pass the model an extract of all 30 pages, about 36 thousand characters. Go ahead?",
  );
  expect(text({ chars_per_page: 10 }, { indexPageCount: 30, skeletonSize: size })).toMatch(/about 3 thousand/);
  expect(text({}, { documentPageCount: 12 })).toMatch(/all 12 pages, about 0 thousand/);
  expect(text({}, {})).toMatch(/all 0 pages/);
});

test("the editing tools' confirmations carry the arguments as given", () => {
  const cases: [string, object, string][] = [
    ["rotate_pages", { pages: [2, 2, 1], degrees: 90 }, "Rotate pages 2, 2, 1 by 90 degrees?"],
    ["delete_pages", { pages: [4, 1] }, "Delete pages 4, 1?"],
    ["reorder_pages", { order: [5, 4, 3, 2, 1] }, "Reorder the pages into this sequence: 5, 4, 3, 2, 1?"],
    ["insert_blank_page", { after_page: 3 }, "Insert a blank page after page 3?"],
    ["add_watermark", { text: " RISERVATO " }, "Stamp the watermark “RISERVATO” on every page?"],
    ["export", { format: "png" }, "Export the document as png?"],
    [
      "apply_redactions",
      {},
      "Apply 4 redactions? The text under the boxes is removed from the file: there is no going back.",
    ],
    ["save_document", {}, "Write the changes onto Contratto.pdf?"],
  ];
  for (const [name, args, text] of cases) {
    const c = confirmationFor(name, checked(name, args), {
      redactionCount: 4,
      documentPath: "/home/ana/Contratto.pdf",
    });
    expect(c?.text, name).toBe(text);
    expect(c?.key, name).toMatch(/^ai\.confirm_/);
  }
  expect(confirmationFor("get_page_text", { page: 1 })).toBeUndefined();
});
