// An in-memory bridge for unit tests: commands answer from a table of handlers, every call is
// recorded, and `emit` delivers an event to the listeners as the shell would.
import type { BridgeApi, NativeEvent } from "./bridge";
import { setBridgeForTests } from "./bridge";

export type FakeHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeBridge extends BridgeApi {
  calls: { cmd: string; args: Record<string, unknown> }[];
  handle(cmd: string, handler: FakeHandler): void;
  emit(event: string, payload: unknown): void;
  callsOf(cmd: string): Record<string, unknown>[];
}

export function createFakeBridge(handlers: Record<string, FakeHandler> = {}): FakeBridge {
  const table = new Map<string, FakeHandler>(Object.entries(handlers));
  const listeners = new Map<number, { event: string; handler: (e: NativeEvent) => void }>();
  let nextId = 1;
  const fake: FakeBridge = {
    calls: [],
    async invoke(cmd, args = {}) {
      fake.calls.push({ cmd, args });
      const handler = table.get(cmd);
      if (!handler) throw { kind: "pdf", code: "pdf", message: `fake bridge: no handler for ${cmd}` };
      return handler(args);
    },
    async listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return async () => {
        listeners.delete(id);
      };
    },
    handle(cmd, handler) {
      table.set(cmd, handler);
    },
    emit(event, payload) {
      for (const [id, entry] of listeners) {
        if (entry.event === event) entry.handler({ event, id, payload });
      }
    },
    callsOf(cmd) {
      return fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
  };
  return fake;
}

/** Creates a fake bridge and makes it the page's bridge until the test ends. */
export function installFakeBridge(handlers: Record<string, FakeHandler> = {}): FakeBridge {
  const fake = createFakeBridge(handlers);
  setBridgeForTests(fake);
  return fake;
}
