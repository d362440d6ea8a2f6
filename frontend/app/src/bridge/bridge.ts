// The page's road to the native half. Inside the desktop shell a frozen object `__QUIVA__` with
// `invoke` and `listen` is defined before any page script runs; in a plain browser (the preview)
// it is absent and every native call is refused with the browser-preview text.

export interface NativeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => Promise<void>;

export interface BridgeApi {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: NativeEvent) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __QUIVA__?: BridgeApi;
  }
}

let override: BridgeApi | null = null;

/** Replaces the shell's bridge, for unit tests only; `null` restores the real lookup. */
export function setBridgeForTests(bridge: BridgeApi | null): void {
  override = bridge;
}

function currentBridge(): BridgeApi | undefined {
  if (override) return override;
  return typeof window === "undefined" ? undefined : window.__QUIVA__;
}

/** True inside the desktop shell, false in a plain browser (the browser preview). */
export function isDesktopShell(): boolean {
  return currentBridge() !== undefined;
}

/** Raised for a native call made outside the desktop shell. */
export class BrowserPreviewError extends Error {
  constructor() {
    super("browser preview: no desktop shell");
    this.name = "BrowserPreviewError";
  }
}

/** Calls a native command; the promise rejects with the command's error value unchanged. */
export async function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = currentBridge();
  if (!bridge) throw new BrowserPreviewError();
  return (await bridge.invoke(cmd, args ?? {})) as T;
}

/**
 * Subscribes to a native event. Outside the shell nothing is ever emitted, so the subscription
 * is a no-op whose unlisten does nothing.
 */
export async function listen<T = unknown>(event: string, handler: (event: NativeEvent<T>) => void): Promise<Unlisten> {
  const bridge = currentBridge();
  if (!bridge) return async () => {};
  return bridge.listen(event, handler as (event: NativeEvent) => void);
}

/**
 * Subscribes for the life of a component: returns a synchronous disposer that also works when
 * it runs before the subscription has settled (React effects clean up synchronously).
 */
export function listenDesktopEvent<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  let disposed = false;
  let unlisten: Unlisten | null = null;
  listen<T>(event, (e) => {
    if (!disposed) handler(e.payload);
  }).then(
    (u) => {
      if (disposed) void u().catch(() => {});
      else unlisten = u;
    },
    (error) => console.error(`Desktop event subscription failed: ${event}`, error),
  );
  return () => {
    disposed = true;
    if (unlisten) void unlisten().catch(() => {});
  };
}
