// The annotation layer's frame times in the real window (run by bench/annotation-bench under
// Xvfb): 500 rectangles are drawn on the first page with real drags, then the page's frames are
// timed through requestAnimationFrame while a new rectangle is drawn and while one of the 500 is
// dragged across the page.
//   node annotation_bench.mjs <quiva-testing-app> <docs folder>
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { secondStart, sleep, startDriver, waitFor } from "../tests/e2e/webdriver.mjs";
import { writeTextPdf } from "../tests/e2e/pdf-fixture.mjs";

const [binary, docs] = process.argv.slice(2);
const COUNT = Number(process.env.COUNT ?? 500);
const pdf = join(docs, "bench.pdf");
writeTextPdf(pdf, { pages: [Array.from({ length: 30 }, (_, i) => `Line ${i + 1} of the page to draw on.`), ["Page 2."]] });

const driver = await startDriver();
const page = await driver.newSession(binary, []);
const evaluate = (body, args) => page.evaluate(body, args);
try {
  await waitFor("the page", () => evaluate(`return !!document.querySelector(".app-root");`), 20000);
  await page.inPage(
    `const done = arguments[arguments.length - 1];
     localStorage.setItem("quiva-annotation-preferences", JSON.stringify({ state: { activeTool: "rectangle" }, version: 0 }));
     done(true);
     setTimeout(() => location.reload(), 50);`,
  );
  await sleep(300);
  await waitFor("the reloaded page", () => evaluate(`return !!document.querySelector(".app-root");`), 15000);
  await secondStart(binary, [pdf], docs);
  await waitFor("the first page's layer", () => evaluate(`return !!document.querySelector('[data-annotation-layer="0"]');`), 20000);
  // Zoomed out until the whole page is in view (1 → 0.9 → 0.75 → 0.67).
  for (let i = 0; i < 3; i++)
    await page.actions([
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: "\uE009" },
          { type: "keyDown", value: "-" },
          { type: "keyUp", value: "-" },
          { type: "keyUp", value: "\uE009" },
        ],
      },
    ]);
  await sleep(1500);
  const box = await evaluate(`const r = document.querySelector('[data-annotation-layer="0"]').getBoundingClientRect();
                              return { left: r.left, top: r.top, width: r.width, height: r.height };`);
  const visible = await evaluate(`return window.innerHeight;`);
  if (box.top + box.height > visible) throw new Error(`the page does not fit: ${JSON.stringify(box)} in ${visible}`);
  const at = (fx, fy) => ({ x: Math.round(box.left + fx * box.width), y: Math.round(box.top + fy * box.height) });
  const mouse = (actions) => page.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }]);

  // 500 small rectangles in a 25 × 20 grid, 50 drags per call.
  const started = Date.now();
  const cols = 25;
  const rows = Math.ceil(COUNT / cols);
  for (let first = 0; first < COUNT; first += 50) {
    const actions = [];
    for (let i = first; i < Math.min(COUNT, first + 50); i++) {
      const cx = 0.04 + (0.92 * (i % cols)) / cols;
      const cy = 0.04 + (0.92 * Math.floor(i / cols)) / rows;
      const a = at(cx, cy);
      const b = at(cx + 0.015, cy + 0.012);
      actions.push(
        { type: "pointerMove", duration: 0, origin: "viewport", x: a.x, y: a.y },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", duration: 0, origin: "viewport", x: b.x, y: b.y },
        { type: "pointerUp", button: 0 },
      );
    }
    await mouse(actions);
  }
  const drawn = await evaluate(`return document.querySelectorAll('[data-annotation-type="rectangle"]').length;`);
  console.log(`${drawn} rectangles drawn in ${Date.now() - started} ms`);

  // The script time of each frame callback that the page asks for (the layer applies the pointer
  // there), up to the end of the updates it triggers (the store's and the view's microtasks).
  await evaluate(`window.__work = []; const raf = window.requestAnimationFrame.bind(window);
    window.__raf = raf;
    window.requestAnimationFrame = (cb) => raf((t) => {
      const t0 = performance.now();
      cb(t);
      Promise.resolve().then(() => Promise.resolve()).then(() => window.__work.push(performance.now() - t0));
    });`);

  /** Frame gaps (ms) recorded through requestAnimationFrame while `gesture` runs. */
  async function framesDuring(gesture) {
    await evaluate(`window.__work.length = 0; const requestAnimationFrame = window.__raf; window.__frames = []; let last = performance.now();
      const tick = (t) => { window.__frames.push(t - last); last = t; if (window.__frames.length < 100000 && !window.__stopFrames) requestAnimationFrame(tick); };
      window.__stopFrames = false; requestAnimationFrame(tick);`);
    await gesture();
    const gaps = await evaluate(`window.__stopFrames = true; return window.__frames.slice(1);`);
    const work = (await evaluate(`return window.__work.slice();`)).sort((x, y) => x - y);
    const sorted = [...gaps].sort((x, y) => x - y);
    const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
    const pickWork = (q) => work[Math.min(work.length - 1, Math.floor(q * work.length))] ?? 0;
    return {
      "script per update, median (ms)": +pickWork(0.5).toFixed(2),
      "p95 (ms)": +pickWork(0.95).toFixed(2),
      updates: work.length,
      frames: gaps.length,
      "frame gap, median (ms)": +pick(0.5).toFixed(1),
      "frame gap, p95 (ms)": +pick(0.95).toFixed(1),
      "max (ms)": +(sorted.at(-1) ?? 0).toFixed(1),
      "over 20 ms": gaps.filter((g) => g > 20).length,
    };
  }
  const path = (from, to, steps) => {
    const moves = [];
    for (let i = 1; i <= steps; i++) {
      const p = at(from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
      moves.push({ type: "pointerMove", duration: 16, origin: "viewport", x: p.x, y: p.y });
    }
    return moves;
  };

  const results = {};
  results["idle"] = await framesDuring(() => sleep(1500));
  results["drawing a rectangle"] = await framesDuring(() => {
    const a = at(0.3, 0.3);
    return mouse([
      { type: "pointerMove", duration: 0, origin: "viewport", x: a.x, y: a.y },
      { type: "pointerDown", button: 0 },
      ...path([0.3, 0.3], [0.7, 0.6], 120),
      { type: "pointerUp", button: 0 },
    ]);
  });
  // The first rectangle's top edge, then a drag of it across the page.
  const edge = [0.04 + 0.0125, 0.04];
  results["dragging one of them"] = await framesDuring(() => {
    const a = at(...edge);
    return mouse([
      { type: "pointerMove", duration: 0, origin: "viewport", x: a.x, y: a.y },
      { type: "pointerDown", button: 0 },
      ...path(edge, [0.6, 0.7], 120),
      { type: "pointerUp", button: 0 },
    ]);
  });
  const moved = await evaluate(`const el = document.querySelector("[data-selection-marks]"); return !!el;`);
  console.log(`selected after the drag: ${moved}`);
  for (const [name, r] of Object.entries(results)) console.log(`${name}: ${JSON.stringify(r)}`);
  writeFileSync(join(docs, "results.json"), JSON.stringify(results, null, 2));
  writeFileSync(join(docs, "..", "annotation-bench.png"), await page.screenshot());
} finally {
  await page.end();
}
process.exit(0);
