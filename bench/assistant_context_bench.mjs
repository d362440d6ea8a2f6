// The assistant context benchmark's driver (run by bench/assistant-context-bench under Xvfb).
//   node assistant_context_bench.mjs <quiva-testing-app> <pdf> <pdftotext output> <pdftotext ms> <runs>
import { readFileSync } from "node:fs";
import { sleep, startDriver, waitFor } from "../tests/e2e/webdriver.mjs";

const [binary, pdf, textFile, pdftotextMs, runsText] = process.argv.slice(2);
const runs = Number(runsText);
const results = { "pdftotext (ms)": Number(pdftotextMs) };

// pdftotext ends each page with a form feed.
const pages = readFileSync(textFile, "utf8").split("\f");
if (pages.at(-1) === "") pages.pop();

const driver = await startDriver();
const session = await driver.newSession(binary, [pdf]);
await session.wd("POST", `/session/${session.id}/timeouts`, { script: 600000 });
await waitFor(
  "the document",
  async () => session.evaluate(`return window.__quiva?.app.getState().pdfInfo?.page_count ?? 0;`).catch(() => 0),
  60000,
);
await sleep(2000);

// Runs a build in the page (the page allows no eval): "native" reads the open document through
// the native command, "fed" takes the given page texts. Answers the time in ms and the longest
// gap between two ticks of a 10 ms timer meanwhile (the main thread's longest stall).
const TIMED = `
  const [mode, input, done] = arguments;
  const { app, assistant } = window.__quiva;
  let reading = 0;
  const build = () => {
    if (mode === "native") {
      const read = (path, from, to) => {
        const asked = performance.now();
        return assistant.readPages(path, from, to).then((records) => {
          reading += performance.now() - asked;
          return records;
        });
      };
      return assistant.buildIndexFrom(app.getState().currentFile, app.getState().pdfInfo.page_count, read);
    }
    const read = (path, from, to) =>
      Promise.resolve(input.slice(from, to).map((text, i) => ({ page_index: from + i, text, char_count: text.length })));
    return assistant.buildIndexFrom("bench.pdf", input.length, read);
  };
  let last = performance.now(), stall = 0;
  const timer = setInterval(() => { const now = performance.now(); stall = Math.max(stall, now - last); last = now; }, 10);
  const start = performance.now();
  build().then(
    (index) => {
      const ms = performance.now() - start;
      clearInterval(timer);
      done({ ms, reading, stall: Math.max(stall, performance.now() - last), pages: index.pages.length, chunks: index.chunks.length });
    },
    (error) => { clearInterval(timer); done({ error: String(error && (error.message || error)) }); },
  );`;

async function best(label, mode, input) {
  let top = null;
  for (let i = 0; i < runs; i++) {
    const run = await session.inPage(TIMED, [mode, input], 600000);
    if (run.error) {
      results[label] = `failed: ${run.error}`;
      console.log(`${label}: failed: ${run.error}`);
      return null;
    }
    const waits = mode === "native" ? `, ${Math.round(run.reading)} ms of it waiting for the native windows` : "";
    console.log(`${label}: ${Math.round(run.ms)} ms${waits}, main-thread stall ${Math.round(run.stall)} ms, ${run.pages} pages, ${run.chunks} passages`);
    if (!top || run.ms < top.ms) top = run;
  }
  results[`${label} (ms)`] = Math.round(top.ms);
  if (mode === "native") results[`${label}: waiting for the native windows (ms)`] = Math.round(top.reading);
  results[`${label}: longest main-thread stall (ms)`] = Math.round(top.stall);
  return top;
}

const full = await best("context of the open document", "native", null);
if (full) results["ratio to pdftotext"] = Number((full.ms / Number(pdftotextMs)).toFixed(2));

await best("page half alone (pdftotext's pages fed in)", "fed", pages);

await session.end();
console.log(JSON.stringify(results, null, 2));
process.exit(0);
