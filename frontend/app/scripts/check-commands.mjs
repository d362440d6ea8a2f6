#!/usr/bin/env node
// Compares the front end's command names (COMMAND_NAMES in src/bridge/commands.ts, the module
// whose wrappers the code calls) with the native command table, and fails with the difference.
//
//   node scripts/check-commands.mjs build/bin/quiva-invoke   # runs it with --list-commands
//   node scripts/check-commands.mjs --list names.txt         # one native name per line
//
// Names in PENDING_COMMAND_NAMES (called by the front end, not native yet) must not be native:
// once the native half has one, it belongs in COMMAND_NAMES.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const MODULE = join(dirname(fileURLToPath(import.meta.url)), "..", "src", "bridge", "commands.ts");

function fail(message) {
  console.error(`check-commands: ${message}`);
  process.exit(1);
}

/** The string items of `export const NAME = [ ... ] as const;` in the module text. */
function readNameArray(source, name) {
  const match = new RegExp(`export const ${name}\\s*=\\s*\\[([^\\]]*)\\]\\s*as const`).exec(source);
  if (!match) return null;
  const body = match[1].replace(/\/\/[^\n]*/g, "");
  const items = body
    .split(",")
    .map((item) => item.trim())
    .filter((item) => item !== "");
  const names = [];
  for (const item of items) {
    const quoted = /^"([^"]*)"$/.exec(item);
    if (!quoted) return null;
    names.push(quoted[1]);
  }
  return names;
}

function duplicates(names) {
  return names.filter((name, i) => names.indexOf(name) !== i);
}

function nativeNames(args) {
  if (args[0] === "--list" && args.length === 2) {
    try {
      return readFileSync(args[1], "utf8");
    } catch (error) {
      fail(`cannot read the list ${args[1]}: ${error.message}`);
    }
  }
  if (args.length === 1 && !args[0].startsWith("--")) {
    try {
      return execFileSync(args[0], ["--list-commands"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    } catch (error) {
      const said = `${error.stdout ?? ""}${error.stderr ?? ""}`.trim();
      fail(`${args[0]} --list-commands failed (${error.status ?? error.code})${said ? `: ${said}` : ""}`);
    }
  }
  fail("usage: check-commands.mjs QUIVA_INVOKE | --list FILE");
}

const source = readFileSync(MODULE, "utf8");
const front = readNameArray(source, "COMMAND_NAMES");
const pending = readNameArray(source, "PENDING_COMMAND_NAMES") ?? [];
if (!front || front.length === 0) fail(`no COMMAND_NAMES array of plain strings in ${MODULE}`);

const native = nativeNames(process.argv.slice(2))
  .split("\n")
  .map((line) => line.trim())
  .filter((line) => line !== "");
if (native.length === 0) fail("the native list is empty");

const problems = [];
for (const [what, names] of [
  ["COMMAND_NAMES", front],
  ["the native list", native],
]) {
  const twice = duplicates(names);
  if (twice.length > 0) problems.push(`names listed twice in ${what}:\n${twice.map((n) => `  ${n}`).join("\n")}`);
}
const frontSet = new Set(front);
const nativeSet = new Set(native);
const pendingSet = new Set(pending);
const noWrapper = native.filter((name) => !frontSet.has(name) && !pendingSet.has(name)).sort();
const notNative = front.filter((name) => !nativeSet.has(name)).sort();
const nowNative = pending.filter((name) => nativeSet.has(name)).sort();
if (noWrapper.length > 0) {
  problems.push(
    `native commands missing from COMMAND_NAMES in src/bridge/commands.ts:\n${noWrapper.map((n) => `  + ${n}`).join("\n")}`,
  );
}
if (notNative.length > 0) {
  problems.push(`COMMAND_NAMES entries the native table lacks:\n${notNative.map((n) => `  - ${n}`).join("\n")}`);
}
if (nowNative.length > 0) {
  problems.push(
    `PENDING_COMMAND_NAMES entries that are native now (move them to COMMAND_NAMES):\n${nowNative.map((n) => `  ${n}`).join("\n")}`,
  );
}

if (problems.length > 0) fail(`the front end's commands differ from the native table\n${problems.join("\n")}`);
console.log(`check-commands: ${front.length} commands match the native table (${pending.length} pending)`);
