// Parts of the window that the first screen does not show (the assistant, the settings, the tool
// dialogs) are chunks of their own: the first screen parses and runs without them. A part loads
// when it is first drawn, or earlier, once the first screen is up (`preloadLazyParts`), so that a
// menu or a shortcut opens it on the first press without waiting for the chunk.
import { lazy, Suspense, useState, type ComponentType, type ReactNode } from "react";

export interface LazyPart<P> {
  (props: P): ReactNode;
  /** Loads the part's chunk; resolves once it is ready (or has failed: drawing it shows why). */
  preload(): Promise<void>;
}

const preloaders: (() => Promise<void>)[] = [];

/**
 * A component whose module `load` brings in on first use. While the chunk loads, `fallback` holds
 * its place. Once loaded, every later instance draws the component itself, without a pause.
 */
export function lazyPart<P extends object>(
  load: () => Promise<ComponentType<P>>,
  fallback: ReactNode = null,
): LazyPart<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<{ default: ComponentType<P> }> | null = null;
  const start = () =>
    (loading ??= load().then((component) => {
      loaded = component;
      return { default: component };
    }));
  const Lazy = lazy(start);
  function Part(props: P) {
    // Chosen once per instance: a change from the lazy wrapper to the component would remount it.
    const [Component] = useState<ComponentType<P>>(() => loaded ?? Lazy);
    return (
      <Suspense fallback={fallback}>
        <Component {...props} />
      </Suspense>
    );
  }
  const preload = () =>
    start().then(
      () => {},
      () => {},
    );
  preloaders.push(preload);
  return Object.assign(Part, { preload });
}

/** Loads every lazy part's chunk, one after the other, so that the page stays responsive. */
export async function preloadLazyParts(): Promise<void> {
  for (const preload of preloaders) await preload();
}
