// The window benchmark's driver (run by bench/window-bench under Xvfb): start-up, scrolling and
// memory of the real window, read through WebKitWebDriver, /proc and the frame probe.
//   node window_bench.mjs <quiva-testing-app> <frame_probe> <pdf>
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { basename } from "node:path";
import { sleep, startDriver, waitFor } from "../tests/e2e/webdriver.mjs";

const [binary, probeBinary, pdf] = process.argv.slice(2);
const SPEED = Number(process.env.SPEED ?? 2400);
const PASS_SPEED = Number(process.env.PASS_SPEED ?? 9000);
// STARTUP_ONLY=1 stops after the start-up figures; SKIP_STARTUP=1 begins with the document.
const results = {};

// ---- processes and memory ---------------------------------------------------------------------

const clockTick = 100;
// When a process started, in epoch ms: its age by the boot clock taken from now. (/proc/stat's
// btime is in whole seconds, so boot time plus start ticks put every start up to a second early.)
const startedAt = (startTicks) => {
  const uptimeMs = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
  return Date.now() - (uptimeMs - (startTicks * 1000) / clockTick);
};
const procs = () =>
  readdirSync("/proc")
    .filter((d) => /^\d+$/.test(d))
    .map((pid) => {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
        if (fields[0] === "Z") return null;
        return {
          pid: Number(pid),
          ppid: Number(fields[1]),
          start: startedAt(Number(fields[19])),
          name: basename(readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] ?? ""),
          rssKiB: rss ? Number(rss[1]) : 0,
        };
      } catch {
        return null;
      }
    })
    .filter(Boolean);

/** `root` and every process under it, among `all`. */
function descendants(all, root) {
  const family = [root];
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all)
      if (!family.includes(p) && family.some((f) => f.pid === p.ppid)) {
        family.push(p);
        grew = true;
      }
  }
  return family;
}

/**
 * The application's process (the newest of those this benchmark started, or the one of `pid`)
 * and every process under it. Only this run's processes count: other runs on the same machine
 * start programs of the same name.
 */
function appProcesses(pid = null) {
  const all = procs();
  const self = all.find((p) => p.pid === process.pid);
  const ours = self ? descendants(all, self) : [];
  const app = ours
    .filter((p) => (pid === null ? p.name === basename(binary) : p.pid === pid))
    .sort((a, b) => b.start - a.start)[0];
  if (!app) return [];
  return descendants(all, app);
}

function memory(label) {
  const family = appProcesses();
  const byName = {};
  for (const p of family) byName[p.name] = (byName[p.name] ?? 0) + Math.round(p.rssKiB / 1024);
  const total = Math.round(family.reduce((sum, p) => sum + p.rssKiB, 0) / 1024);
  results[`rss ${label} (MiB)`] = { total, ...byName };
  console.log(`rss ${label}: ${total} MiB ${JSON.stringify(byName)}`);
  return total;
}

/**
 * Processor time (ms, user + system) of the web processes under the application, their main
 * threads apart: on a loaded machine the frame rate follows the other processes, the processor
 * time spent per frame much less. Also the main threads' minor page faults: a frame the web
 * process draws without compositing goes into fresh shared memory, so the faults count the area
 * drawn, whatever the load.
 */
function webProcessorTime() {
  const ms = (stat) => {
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return ((Number(f[11]) + Number(f[12])) * 1000) / clockTick;
  };
  const faults = (stat) => Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[7]);
  let main = 0;
  let total = 0;
  let mainFaults = 0;
  for (const p of appProcesses().filter((p) => p.name === "WebKitWebProcess")) {
    try {
      total += ms(readFileSync(`/proc/${p.pid}/stat`, "utf8"));
      const mainStat = readFileSync(`/proc/${p.pid}/task/${p.pid}/stat`, "utf8");
      main += ms(mainStat);
      mainFaults += faults(mainStat);
    } catch {
      // The process ended meanwhile.
    }
  }
  return { main, total, mainFaults };
}

// ---- the frame probe --------------------------------------------------------------------------

function startProbe(seconds) {
  const lines = [];
  const child = spawn(probeBinary, [String(seconds)], { stdio: ["ignore", "pipe", "inherit"] });
  child.stdout.on("data", (chunk) => lines.push(...chunk.toString().split("\n").filter(Boolean)));
  const ended = new Promise((resolve) => child.on("close", resolve));
  return {
    /** Stops the probe and waits for its last line (when the page was first on the screen). */
    async stop() {
      child.kill();
      await ended;
      return lines.map((l) => {
        const [at, kind] = l.split(" ");
        return { at: Number(at), kind };
      });
    },
  };
}

/**
 * From the probe's timeline: when the window first showed a flat colour, when content, and when
 * the screen first showed what it shows at the end (for a start with a document: its page).
 */
function frames(timeline, launched) {
  const firstEmpty = timeline.find((t) => t.kind === "empty");
  const firstContent = timeline.find((t) => t.kind === "content");
  const page = timeline.find((t) => t.kind === "page");
  return {
    "final screen first grabbed (ms)": page ? Math.round(page.at - launched) : null,
    "window mapped (ms)": Math.round(Math.min(firstEmpty?.at ?? Infinity, firstContent?.at ?? Infinity) - launched),
    "first content (ms)": firstContent ? Math.round(firstContent.at - launched) : null,
    "empty frame shown (ms)": firstEmpty && firstContent ? Math.max(0, firstContent.at - firstEmpty.at) : 0,
  };
}

// ---- the page ---------------------------------------------------------------------------------

/** Ends every process of the application and waits until they are gone. */
async function stopAll() {
  await waitFor(
    "the application to end",
    () => {
      const left = appProcesses();
      for (const p of left) {
        try {
          process.kill(p.pid, "SIGKILL");
        } catch {}
      }
      return left.length === 0;
    },
    10000,
  );
  await sleep(300);
}

const driver = await startDriver();

async function launch(args) {
  const session = await driver.newSession(binary, args);
  const app = await waitFor("the application's process", () => appProcesses()[0], 10000);
  await session.wd("POST", `/session/${session.id}/timeouts`, { script: 600000 });
  return { session, launched: app.start };
}

async function pollUntil(session, what, body, ms = 30000) {
  return waitFor(what, async () => {
    const ok = await session.evaluate(body).catch(() => false);
    return ok ? Date.now() : false;
  }, ms);
}

// 0. Started directly (a window under WebDriver is not drawn on the X screen): when the window
// appears, how long it stays one flat colour, when content is drawn.
const startRuns = process.env.SKIP_STARTUP ? [] : [["empty start", []], ["document start", [pdf]]];
for (const [label, args] of startRuns) {
  const probe = startProbe(30);
  await sleep(300);
  const child = spawn(binary, args, { stdio: "ignore" });
  const app = await waitFor("the application's process", () => appProcesses(child.pid)[0], 10000);
  // Long enough for the first page on a loaded machine.
  await sleep(15000);
  const timeline = await probe.stop();
  Object.assign(results, Object.fromEntries(Object.entries(frames(timeline, app.start)).map(([k, v]) => [`${label}: ${k}`, v])));
  await stopAll();
}

// 1. The empty window.
if (!process.env.SKIP_STARTUP) {
  const { session, launched } = await launch([]);
  const ready = await pollUntil(
    session,
    '"Apri file"',
    `return Array.from(document.querySelectorAll("button")).some((b) => b.textContent.includes("Apri file") && !b.disabled);`,
  );
  results["start-up: Apri file usable (ms)"] = Math.round(ready - launched);
  await sleep(4000);
  memory("empty window");
  await session.end();
  await stopAll();
}

// 2. Start with the document, then the continuous view.
const { session, launched } = await launch([pdf]);
// By the page's own clock: the frame after the one in which the first page's image is complete,
// watched at every animation frame (polling from here would add up to a poll interval and a
// round trip). A script that lands in the blank page before the application's own answers null.
const FIRST_PAGE_PAINTED = `
  const done = arguments[arguments.length - 1];
  if (location.protocol === "about:") return done(null);
  const check = () => {
    const img = document.querySelector('img[alt="Pagina 1"]');
    if (img && img.complete && img.naturalWidth > 0)
      requestAnimationFrame(() => done(performance.timeOrigin + performance.now()));
    else requestAnimationFrame(check);
  };
  check();
`;
const shown = await waitFor(
  "the first page",
  async () => (await session.inPage(FIRST_PAGE_PAINTED, [], 60000).catch(() => null)) ?? false,
  60000,
);
results["start-up: first page painted (ms)"] = Math.round(shown - launched);
// The shell's image of page 1 that the page draws before the application's script has loaded
// (absent when the image came after the application's first screen).
const preview = await session.evaluate(
  `const mark = performance.getEntriesByName("quiva-startup-preview")[0];
   return mark ? performance.timeOrigin + mark.startTime : null;`,
);
results["start-up: preview of page 1 painted (ms)"] = preview === null ? null : Math.round(preview - launched);
await sleep(2500);
const firstPage = memory("first page shown");
if (process.env.STARTUP_ONLY) {
  await session.end();
  console.log(JSON.stringify(results, null, 2));
  process.exit(0);
}

await session.click(await session.find('button[aria-label="Scorrimento continuo"]'));
await pollUntil(session, "the continuous view", `return !!document.querySelector("#pdf-viewport-scroll img");`);
await sleep(2000);
memory("continuous view, first page");

/**
 * Scrolls the continuous view by `direction` at `speed` px/s for `seconds` (or to the end), one
 * step per animation frame, then stops and waits until every page box in view shows its image.
 * Reports the frame intervals, the frames whose middle showed a page without its image, and the
 * time from the stop until the view was filled.
 */
const SCROLL_SEGMENT = `
  const [direction, speed, seconds, done] = arguments;
  const view = document.getElementById("pdf-viewport-scroll");
  const blankAt = (x, y) => {
    const hit = document.elementFromPoint(x, y);
    const chrome = hit && hit.closest(".pdf-page-chrome");
    if (!chrome) return false;
    const img = chrome.querySelector("img");
    return !img || !img.complete || img.naturalWidth === 0;
  };
  const unfilled = () => {
    const r = view.getBoundingClientRect();
    const boxes = Array.from(view.querySelectorAll(".pdf-page-chrome"));
    return boxes.some((b) => {
      const br = b.getBoundingClientRect();
      if (br.bottom <= r.top || br.top >= r.bottom) return false;
      const img = b.querySelector("img");
      return !img || !img.complete || img.naturalWidth === 0;
    });
  };
  const r = view.getBoundingClientRect();
  const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
  const intervals = [];
  let blank = 0, last = null, started = null, reachedEnd = false;
  const step = (t) => {
    if (started === null) started = t;
    if (last !== null) intervals.push(t - last);
    if (blankAt(cx, cy)) blank++;
    const dt = last === null ? 16.7 : t - last;
    last = t;
    const before = view.scrollTop;
    view.scrollTop = before + direction * speed * dt / 1000;
    const atEnd = view.scrollTop === before;
    if (atEnd) reachedEnd = true;
    if (t - started < seconds * 1000 && !atEnd) requestAnimationFrame(step);
    else settle();
  };
  const settle = () => {
    const stopped = performance.now();
    const check = () => {
      if (!unfilled()) return done({ intervals, blank, fill: performance.now() - stopped, reachedEnd, top: view.scrollTop });
      if (performance.now() - stopped > 5000) return done({ intervals, blank, fill: null, reachedEnd, top: view.scrollTop });
      requestAnimationFrame(check);
    };
    check();
  };
  requestAnimationFrame(step);
`;

const summary = (segments) => {
  const intervals = segments.flatMap((s) => s.intervals).sort((a, b) => a - b);
  const total = intervals.reduce((a, b) => a + b, 0);
  const fills = segments.map((s) => s.fill);
  const known = fills.filter((f) => f !== null).sort((a, b) => a - b);
  return {
    fps: Math.round((intervals.length / total) * 1000 * 10) / 10,
    "p95 frame (ms)": Math.round(intervals[Math.floor(intervals.length * 0.95)] ?? 0),
    "frames with a blank page mid-view (%)": Math.round((segments.reduce((a, s) => a + s.blank, 0) / Math.max(1, intervals.length)) * 1000) / 10,
    "fill after stop, median (ms)": Math.round(known[Math.floor(known.length / 2)] ?? -1),
    "fill after stop, worst (ms)": fills.includes(null) ? "> 5000" : Math.round(known[known.length - 1] ?? -1),
  };
};

async function pass(direction, speed, seconds, until) {
  const segments = [];
  for (;;) {
    const s = await session.inPage(SCROLL_SEGMENT, [direction, speed, seconds], 120000);
    segments.push(s);
    if (s.reachedEnd || until(segments)) break;
  }
  return segments;
}

// 3. Reading speed for a while: frame rate and filling.
const cpuBefore = webProcessorTime();
const reading = await pass(1, SPEED, 3, (s) => s.length >= 6);
const cpuAfter = webProcessorTime();
const readingFrames = Math.max(1, reading.reduce((n, s) => n + s.intervals.length, 0));
results[`scroll at ${SPEED} px/s`] = {
  ...summary(reading),
  "web process per frame (ms)": Math.round(((cpuAfter.total - cpuBefore.total) / readingFrames) * 10) / 10,
  "its main thread per frame (ms)": Math.round(((cpuAfter.main - cpuBefore.main) / readingFrames) * 10) / 10,
  "its main thread's page faults per frame": Math.round((cpuAfter.mainFaults - cpuBefore.mainFaults) / readingFrames),
};
console.log(results[`scroll at ${SPEED} px/s`]);

// 4. A full pass to the end and back.
const down = await pass(1, PASS_SPEED, 6, () => false);
results[`pass down at ${PASS_SPEED} px/s`] = summary(down);
await sleep(2000);
memory("after the pass down");
const up = await pass(-1, PASS_SPEED, 6, () => false);
results[`pass up at ${PASS_SPEED} px/s`] = summary(up);
await sleep(3000);
const after = memory("after the pass and back");
results["memory after / first page"] = Math.round((after / firstPage) * 100) / 100;

await session.end();
console.log(JSON.stringify(results, null, 2));
process.exit(0);
