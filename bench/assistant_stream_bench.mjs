// The assistant's frame rate while an answer streams, in the real window (run by
// bench/assistant-stream-bench under Xvfb): signed in against the loopback fake service, a
// 20,000-character answer with code blocks and a table arrives in small pieces, and the page's
// frames are timed through requestAnimationFrame from the first piece until the answer is done.
// Beside the frames it reports the processor time of the web process over the same span (its
// main thread alone too), which a loaded machine changes less than the frame rate, and what the
// X server redrew on the screen meanwhile (the damage probe: rectangles and their area).
//   node assistant_stream_bench.mjs <quiva-testing-app> <work folder> <damage_probe>
import { spawn } from "node:child_process";
import { readdirSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { installTestBrowser, startFakeService, startKeyring } from "../tests/e2e/services.mjs";
import { startDriver, waitFor } from "../tests/e2e/webdriver.mjs";
import { writeTextPdf } from "../tests/e2e/pdf-fixture.mjs";

/**
 * Processor time (ms) of the web processes started under this script: in all, main threads and
 * per thread name; and their minor page faults.
 */
function webProcessTime() {
  const stat = (path) => {
    const text = readFileSync(path, "utf8");
    const close = text.lastIndexOf(")");
    const fields = text.slice(close + 2).split(" ");
    const ticks = Number(fields[11]) + Number(fields[12]);
    // Linux counts these times in ticks of 1/100 s.
    return {
      name: text.slice(text.indexOf("(") + 1, close),
      ppid: Number(fields[1]),
      ms: ticks * 10,
      faults: Number(fields[7]),
    };
  };
  const processes = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      processes.set(Number(entry), stat(`/proc/${entry}/stat`));
    } catch {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let p = processes.get(pid)?.ppid; p; p = processes.get(p)?.ppid) if (p === process.pid) return true;
    return false;
  };
  let all = 0;
  let main = 0;
  let faults = 0;
  const threads = {};
  for (const [pid, info] of processes) {
    if (!info.name.startsWith("WebKitWebProces") || !ours(pid)) continue;
    all += info.ms;
    faults += info.faults;
    try {
      main += stat(`/proc/${pid}/task/${pid}/stat`).ms;
      // The other threads by name (the compositor, painting and JIT threads).
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        const thread = stat(`/proc/${pid}/task/${task}/stat`);
        const name = task === String(pid) ? "main" : thread.name.replace(/\d+$/, "");
        threads[name] = (threads[name] ?? 0) + thread.ms;
      }
    } catch {
      // gone meanwhile
    }
  }
  return { all, main, faults, threads };
}

/** Per thread name, the processor time (ms) spent between two readings, largest first. */
function threadTimes(before, after) {
  const spent = Object.entries(after.threads)
    .map(([name, ms]) => [name, ms - (before.threads[name] ?? 0)])
    .filter(([, ms]) => ms > 0)
    .sort((a, b) => b[1] - a[1]);
  return Object.fromEntries(spent);
}

const [binary, work, probeBinary] = process.argv.slice(2).map((p) => realpathSync(p));

/** The damage probe: `start()` clears its counts, `stop()` resolves to them. */
function startDamageProbe() {
  const child = spawn(probeBinary, [], { stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  const waiting = [];
  child.stdout.on("data", (chunk) => {
    out += chunk;
    for (let end; (end = out.indexOf("\n")) >= 0; out = out.slice(end + 1)) waiting.shift()?.(JSON.parse(out.slice(0, end)));
  });
  return {
    start: () => child.stdin.write("start\n"),
    stop: () =>
      new Promise((resolve) => {
        waiting.push(resolve);
        child.stdin.write("stop\n");
      }),
    end: () => child.stdin.end(),
  };
}
const LENGTH = Number(process.env.LENGTH ?? 20000);

// The keyring: gnome-keyring's Secret Service on this run's bus.
startKeyring();

// The fake service on a free loopback port, stopped by closing its input.
const fake = await startFakeService();
const origin = fake.origin;

// The test browser: the desktop's handler for http and https links, starting the program.
installTestBrowser(work, binary);



const pdf = join(work, "bench.pdf");
writeTextPdf(pdf, { pages: [["Pagina di prova per l'assistente."]] });

/** About LENGTH characters of Markdown: paragraphs, a table and code blocks, in turn. */
function answer() {
  const blocks = [];
  let n = 0;
  for (let i = 0; n < LENGTH; i++) {
    const block =
      i % 3 === 0
        ? `Paragrafo ${i}: il fornitore consegna la merce entro trenta giorni dalla firma, salvo diverso accordo scritto tra le parti.\n\n`
        : i % 3 === 1
          ? "| Parte | Ruolo | Importo |\n|---|---|---:|\n" +
            Array.from({ length: 6 }, (_, r) => `| Parte ${r} | Ruolo ${r} | ${1000 + r * 250} € |`).join("\n") + "\n\n"
          : "```python\n" +
            Array.from({ length: 8 }, (_, r) => `def calcolo_${i}_${r}(x):\n    return x * ${r} + ${i}`).join("\n") + "\n```\n\n";
    blocks.push(block);
    n += block.length;
  }
  return blocks.join("");
}
const text = answer();
const pieces = [];
for (let i = 0; i < text.length; i += 40) pieces.push(text.slice(i, i + 40));
await fetch(`${origin}/test/ai/set`, {
  method: "POST",
  body: JSON.stringify({
    chat: [{ kind: "sse", events: [...pieces.map((t) => ({ type: "delta", text: t })), { type: "done", reply: text }], delay_ms: 25, cut: 256, done: true }],
  }),
});

const damage = startDamageProbe();
const driver = await startDriver();
const page = await driver.newSession(binary, []);
const evaluate = (body, args) => page.evaluate(body, args);
try {
  await waitFor("the home screen", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 20000);
  await page.click(await page.find("header [data-sign-in-button]"));
  await waitFor(
    "the signed-in title bar",
    () => evaluate(`return document.querySelector("header [data-sign-in-button]")?.dataset.signInButton === "signed-in";`),
    30000,
  );
  await evaluate(`window.__quiva.app.getState().openFileFromPath(arguments[0]); return true;`, [pdf]);
  await waitFor("the composer", () => evaluate(`return !!document.querySelector("aside[data-quiva-ai-host] textarea");`), 20000);
  // The document settles (first page, thumbnails, the context's index) before anything is timed.
  await new Promise((resolve) => setTimeout(resolve, Number(process.env.SETTLE_MS ?? 4000)));
  // The same window's frames for two seconds before the question: what the machine gives at rest.
  const idle = await page.inPage(
    `const done = arguments[arguments.length - 1];
     const intervals = [];
     let last = null, first = null;
     const step = (t) => {
       if (first === null) first = t;
       if (last !== null) intervals.push(t - last);
       last = t;
       if (t - first < 2000) requestAnimationFrame(step);
       else done(intervals.length / ((t - first) / 1000));
     };
     requestAnimationFrame(step);`,
    [],
    30000,
  );
  const loadBefore = readFileSync("/proc/loadavg", "utf8").split(" ")[0];
  // What the screen redraws is counted over the same span as the processor time.
  damage.start();
  const before = webProcessTime();
  const result = await page.inPage(
    `const done = arguments[arguments.length - 1];
     const dock = document.querySelector("aside[data-quiva-ai-host]");
     const area = dock.querySelector("textarea");
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, "Scrivi la risposta lunga");
     area.dispatchEvent(new Event("input", { bubbles: true }));
     area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
     const intervals = [];
     let last = null, started = null;
     const step = (t) => {
       const streaming = !!dock.querySelector(".ai-live .ai-streaming");
       if (started === null && streaming) started = t;
       if (started !== null && last !== null) intervals.push(t - last);
       if (started !== null) last = t;
       const finished = started !== null && !!dock.querySelector("button.ai-send");
       if (finished || t > 120000 + (started ?? t)) return done({ intervals, ms: t - (started ?? t) });
       requestAnimationFrame(step);
     };
     requestAnimationFrame(step);`,
    [],
    180000,
  );
  const after = webProcessTime();
  const drawn = await damage.stop();
  const sorted = [...result.intervals].sort((a, b) => a - b);
  const total = result.intervals.reduce((a, b) => a + b, 0);
  console.log(
    JSON.stringify(
      {
        "set-up": process.env.QUIVA_BENCH_SETUP ?? "",
        "answer (characters)": text.length,
        "fps at rest": Math.round(idle * 10) / 10,
        "streaming (ms)": Math.round(result.ms),
        frames: result.intervals.length,
        fps: Math.round((result.intervals.length / total) * 1000 * 10) / 10,
        "p95 frame (ms)": Math.round(sorted[Math.floor(sorted.length * 0.95)] ?? 0),
        "worst frame (ms)": Math.round(sorted.at(-1) ?? 0),
        "web process time (ms)": Math.round(after.all - before.all),
        "its main thread (ms)": Math.round(after.main - before.main),
        "its threads (ms)": threadTimes(before, after),
        // Pages of memory the web process touched for the first time: drawn without accelerated
        // compositing, each update's pixels go to fresh shared memory, so more painting shows as
        // more faults (a 4 KiB page holds 1024 pixels).
        "its page faults": after.faults - before.faults,
        // What the X server redrew, as its DAMAGE extension reports it: rectangles, their area in
        // pixels (per frame too), the largest.
        "screen updates": drawn.updates,
        "screen pixels drawn": drawn.pixels,
        "pixels per frame": Math.round(drawn.pixels / Math.max(1, result.intervals.length)),
        "largest update (pixels)": drawn.largest,
        // The machine's one-minute load average before and after: the frame rate follows it.
        "load average": `${loadBefore} -> ${readFileSync("/proc/loadavg", "utf8").split(" ")[0]}`,
      },
      null,
      2,
    ),
  );
} finally {
  damage.end();
  await page.end();
  fake.process.stdin.end();
}
process.exit(0);
