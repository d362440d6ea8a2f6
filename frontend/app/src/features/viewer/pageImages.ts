// Where the viewer's page images come from and where they go: a queue that sends at most a few
// render_page calls at a time, nearest page first, and forgets requests that are cancelled before
// they are sent; the conversion of a reply into a blob URL whose image is decoded before it is
// shown; and a cache that keeps the images in use plus a few recently used ones (their PNG, not
// their decoded pixels), revoking the blob URL of every image it lets go.
import { renderPage, type PageImage } from "../../bridge/commands";

/** A page image ready to show: a URL that the web view loads without decoding Base64. */
export interface ShownPage {
  url: string;
  width: number;
  height: number;
  page_index: number;
}

// ---- the render queue -------------------------------------------------------------------------

export interface RenderRequest {
  path: string;
  pageIndex: number;
  scale: number;
}

export interface RenderTicket {
  promise: Promise<PageImage>;
  /** Drops the request if it has not been sent yet; a call already made runs to its end. */
  cancel(): void;
}

interface Job {
  request: RenderRequest;
  /** Lower is sooner; read when a place frees up, so it follows the scroll position. */
  priority: () => number;
  order: number;
  resolve: (page: PageImage) => void;
  reject: (error: unknown) => void;
}

/**
 * The render calls in flight are limited to `limit` (the engine renders as many pages at a time as
 * it has instances); the rest wait, and the waiting job
 * with the lowest priority goes next (ties in request order).
 */
export class RenderQueue {
  private readonly waiting: Job[] = [];
  private running = 0;
  private order = 0;

  constructor(
    private readonly limit: number,
    private readonly send: (request: RenderRequest) => Promise<PageImage> = (r) =>
      renderPage({ path: r.path, pageIndex: r.pageIndex, options: { scale: r.scale, rotation: 0 } }),
  ) {}

  request(request: RenderRequest, priority: () => number = () => 0): RenderTicket {
    if (this.running < this.limit && this.waiting.length === 0) {
      // A free place: sent at once, and the caller waits on the call itself.
      return { promise: this.start(request), cancel: () => {} };
    }
    const order = this.order++;
    const promise = new Promise<PageImage>((resolve, reject) => {
      this.waiting.push({ request, priority, order, resolve, reject });
    });
    return {
      promise,
      // Finds its job by number: a slot keeps its ticket's cancel for as long as it is mounted,
      // and a reference to the job would keep the reply (the page's PNG as Base64 text) alive
      // through the job's resolve function long after the image has been made from it.
      cancel: () => {
        const at = this.waiting.findIndex((job) => job.order === order);
        if (at >= 0) this.waiting.splice(at, 1);
      },
    };
  }

  /** Requests waiting for a place, for tests and diagnostics. */
  get pending(): number {
    return this.waiting.length;
  }

  private start(request: RenderRequest): Promise<PageImage> {
    this.running++;
    let sent: Promise<PageImage>;
    try {
      sent = this.send(request);
    } catch (error) {
      sent = Promise.reject(error);
    }
    const done = () => {
      this.running--;
      this.pump();
    };
    sent.then(done, done);
    return sent;
  }

  private pump() {
    while (this.running < this.limit && this.waiting.length > 0) {
      let best = 0;
      let bestPriority = Number.POSITIVE_INFINITY;
      this.waiting.forEach((job, i) => {
        const p = job.priority();
        if (p < bestPriority || (p === bestPriority && job.order < this.waiting[best]!.order)) {
          best = i;
          bestPriority = p;
        }
      });
      const job = this.waiting.splice(best, 1)[0]!;
      this.start(job.request).then(job.resolve, job.reject);
    }
  }
}

// ---- from a reply to an image -----------------------------------------------------------------

/** Uint8Array.fromBase64, where the page has it (TypeScript's libraries do not know it yet). */
type FromBase64 = (data: string) => Uint8Array<ArrayBuffer>;

function base64Bytes(data: string): Uint8Array<ArrayBuffer> {
  // In one native step where the page can: no binary string of the PNG's size in between, and
  // no loop over its characters on the main thread (a few milliseconds a page).
  const fromBase64 = (Uint8Array as unknown as { fromBase64?: FromBase64 }).fromBase64;
  if (typeof fromBase64 === "function") return fromBase64.call(Uint8Array, data);
  const binary = atob(data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export interface PreparedImage {
  page: ShownPage;
  /** Gives the URL back (a blob URL is revoked). */
  release: () => void;
  /**
   * Lets go of the decoded pixels held for showing the image at once; the URL stays, and the
   * image decodes again when it is shown again.
   */
  unhold?: () => void;
}

/**
 * The reply as a blob URL (a data URL where the page has no blob URLs), and a promise that
 * settles once the web view has decoded the image, off the main thread, so that showing it costs
 * no decoding; null where the page cannot decode ahead (the image then decodes when drawn).
 */
export function prepareImage(reply: PageImage): { image: PreparedImage; decoded: Promise<void> | null } {
  let url: string;
  let release = () => {};
  try {
    const blobUrl = URL.createObjectURL(new Blob([base64Bytes(reply.data)], { type: "image/png" }));
    url = blobUrl;
    release = () => URL.revokeObjectURL(blobUrl);
  } catch {
    // No blob URLs here (or not for this Blob): the data URL serves.
    url = `data:image/png;base64,${reply.data}`;
  }
  const page = { url, width: reply.width, height: reply.height, page_index: reply.page_index };
  let decoded: Promise<void> | null = null;
  let unhold: (() => void) | undefined;
  if (typeof Image === "function" && typeof HTMLImageElement.prototype.decode === "function") {
    // The decoding element keeps the decoded pixels (shared with the page's <img> of the same
    // URL) until it lets go of its source: a detached element is collected late, and until
    // then it would hold a page's bitmap that nothing shows.
    let img: HTMLImageElement | null = new Image();
    img.src = url;
    // A failed decode shows what the browser can make of the image; it is not a render failure.
    decoded = img.decode().catch(() => {});
    unhold = () => {
      img?.removeAttribute("src");
      img = null;
    };
  }
  const image: PreparedImage = {
    page,
    release: () => {
      unhold?.();
      release();
    },
    unhold,
  };
  return { image, decoded };
}

// ---- the cache --------------------------------------------------------------------------------

interface Entry {
  image: PreparedImage;
  users: number;
  lastUsed: number;
}

/**
 * Images by key (document, page, version and scale). An image in use by a slot stays; of the
 * images no slot uses, the `idleLimit` used last stay too (scrolling back a little shows them at
 * once) and every other one is let go, its URL revoked.
 */
export class PageImageCache {
  private readonly entries = new Map<string, Entry>();
  private clock = 0;

  constructor(private readonly idleLimit: number) {}

  /** The image under `key`, now in use once more; null when there is none. */
  acquire(key: string): ShownPage | null {
    const entry = this.entries.get(key);
    if (!entry) return null;
    entry.users++;
    entry.lastUsed = ++this.clock;
    return entry.image.page;
  }

  /** Stores an image in use once; an image already under `key` is kept and the new one let go. */
  add(key: string, image: PreparedImage): ShownPage {
    const held = this.acquire(key);
    if (held) {
      image.release();
      return held;
    }
    this.entries.set(key, { image, users: 1, lastUsed: ++this.clock });
    return image.page;
  }

  /** One use of `key` ends. */
  release(key: string): void {
    const entry = this.entries.get(key);
    if (!entry) return;
    entry.users = Math.max(0, entry.users - 1);
    entry.lastUsed = ++this.clock;
    // An image no slot shows keeps its PNG, not its decoded pixels.
    if (entry.users === 0) entry.image.unhold?.();
    this.trim();
  }

  /** Lets every unused image go (a document closed, a test's end). */
  clearIdle(): void {
    for (const [key, entry] of this.entries) {
      if (entry.users === 0) {
        entry.image.release();
        this.entries.delete(key);
      }
    }
  }

  get size(): number {
    return this.entries.size;
  }

  get inUse(): number {
    let n = 0;
    for (const entry of this.entries.values()) if (entry.users > 0) n++;
    return n;
  }

  private trim() {
    const idle = [...this.entries].filter(([, e]) => e.users === 0).sort((a, b) => a[1].lastUsed - b[1].lastUsed);
    for (const [key, entry] of idle.slice(0, Math.max(0, idle.length - this.idleLimit))) {
      entry.image.release();
      this.entries.delete(key);
    }
  }
}

/**
 * As many calls in flight as the engine has instances to render them side by side: one per
 * hardware thread up to four, as the native side makes them; at least two, so that with one
 * instance a call waits ready while the other renders.
 */
export const renderCallsInFlight = (hardwareThreads: number | undefined): number =>
  Math.max(2, Math.min(4, Math.floor(hardwareThreads ?? 0) || 1));
export const RENDER_CALLS_IN_FLIGHT = renderCallsInFlight(
  typeof navigator === "undefined" ? undefined : navigator.hardwareConcurrency,
);
/** Unused images kept for a quick return (each holds its PNG; decoded pixels only while shown). */
export const IDLE_IMAGES_KEPT = 12;

let queue = new RenderQueue(RENDER_CALLS_IN_FLIGHT);
let cache = new PageImageCache(IDLE_IMAGES_KEPT);

/** The viewer's one render queue. */
export const renderQueue = () => queue;
/** The viewer's one image cache. */
export const pageImageCache = () => cache;

/**
 * A fresh queue and cache, for tests (a call a test never answers would hold a place forever);
 * `callsInFlight` as on a machine of that many instances.
 */
export function resetPageImagesForTests(callsInFlight = RENDER_CALLS_IN_FLIGHT): void {
  cache.clearIdle();
  queue = new RenderQueue(callsInFlight);
  cache = new PageImageCache(IDLE_IMAGES_KEPT);
}

export const imageKey = (path: string, pageIndex: number, fileVersion: number, scale: number) =>
  JSON.stringify([path, pageIndex, fileVersion, scale]);
