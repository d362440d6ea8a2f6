// The few Node.js pieces that the tests use (the loopback fake service, a garbage collection on
// demand); the front end has no Node.js type package.
declare const __dirname: string;

declare module "node:path" {
  export function resolve(...parts: string[]): string;
}

declare module "node:child_process" {
  export interface ChildProcess {
    stdin: { end(): void } | null;
    stdout: unknown;
  }
  export function spawn(command: string, args: string[], options: { stdio: string[] }): ChildProcess;
}

declare module "node:readline" {
  export function createInterface(options: { input: unknown }): {
    once(event: "line", listener: (line: string) => void): void;
  };
}

declare module "node:v8" {
  export function setFlagsFromString(flags: string): void;
}

declare module "node:vm" {
  export function runInNewContext(code: string): unknown;
}
