// Every font file a stylesheet names by a relative url() exists: a stylesheet moved to another
// folder keeps its fonts. The sheets are read from disk (the tests' CSS handling empties them).
import { describe, expect, it } from "vitest";

interface Fs {
  readFileSync(path: string, encoding: "utf8"): string;
  existsSync(path: string): boolean;
}

const SHEETS = Object.keys(import.meta.glob("/src/**/*.css"));

/** `relative` read from the folder of `from`. */
function resolveFrom(from: string, relative: string): string {
  const parts = from.split("/").slice(0, -1);
  for (const part of relative.split("/")) {
    if (part === "..") parts.pop();
    else if (part !== ".") parts.push(part);
  }
  return parts.join("/");
}

describe("stylesheet urls", () => {
  it("point at font files that exist", async () => {
    const fs = (await import(/* @vite-ignore */ ["node", "fs"].join(":"))) as Fs;
    const root = resolveFrom(new URL(import.meta.url).pathname, "../..");
    const named = SHEETS.flatMap((sheet) =>
      [...fs.readFileSync(root + sheet, "utf8").matchAll(/url\("(\.[^"]+\.woff2)"\)/g)].map(
        ([, url]) => `${root}${resolveFrom(sheet, url!)}`,
      ),
    );
    expect(named.length).toBeGreaterThan(0);
    expect(named.filter((path) => !fs.existsSync(path))).toEqual([]);
  });
});
