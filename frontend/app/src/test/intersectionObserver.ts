// Test helper: an IntersectionObserver whose entries the test delivers by hand.
import { vi } from "vitest";

export class MockIntersectionObserver {
  static instances: MockIntersectionObserver[] = [];
  readonly elements = new Set<Element>();
  disconnected = false;

  constructor(
    private readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit = {},
  ) {
    MockIntersectionObserver.instances.push(this);
  }

  observe(el: Element) {
    this.elements.add(el);
  }
  unobserve(el: Element) {
    this.elements.delete(el);
  }
  disconnect() {
    this.disconnected = true;
    this.elements.clear();
  }
  takeRecords(): IntersectionObserverEntry[] {
    return [];
  }

  /** Delivers one entry per element, as the browser does when they cross the margin. */
  report(elements: Element[], isIntersecting: boolean) {
    const entries = elements
      .filter((el) => this.elements.has(el))
      .map((target) => ({ target, isIntersecting }) as IntersectionObserverEntry);
    this.callback(entries, this as unknown as IntersectionObserver);
  }
}

/** Installs the mock; `observer(margin)` finds the live observer with that root margin. */
export function installIntersectionObserver() {
  MockIntersectionObserver.instances = [];
  vi.stubGlobal("IntersectionObserver", MockIntersectionObserver);
  return {
    observer(rootMargin: string): MockIntersectionObserver {
      const found = MockIntersectionObserver.instances.filter(
        (o) => !o.disconnected && o.options.rootMargin === rootMargin,
      );
      const last = found[found.length - 1];
      if (!last) throw new Error(`no observer with root margin ${rootMargin}`);
      return last;
    },
  };
}
