// Every page image reaches the viewer as text and bytes that are garbage once the image is made,
// and WebKit collects such old objects only at idle moments of its drawing: a view that has
// stopped scrolling draws nothing, so after a pass through a long document tens of megabytes
// stay in the page's heap until the next burst. Once the viewer has been still a moment after
// enough page images, one collection is asked for; while the view scrolls or images keep coming
// in, never.
import { collectGarbage } from "../../bridge/webProcess";

/** How long the viewer must be still (no scrolling, no image in or out) before a collection. */
export const STILL_BEFORE_COLLECTION_MS = 1000;
/** Page images that must have come in since the last collection for another to be worth it. */
export const IMAGES_BEFORE_COLLECTION = 16;

export class IdleCollector {
  private images = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly collect: () => unknown,
    private readonly stillMs = STILL_BEFORE_COLLECTION_MS,
    private readonly minImages = IMAGES_BEFORE_COLLECTION,
  ) {}

  /** A page image came in: its reply is garbage now. */
  imageArrived(): void {
    this.images++;
    this.activity();
  }

  /** The view scrolled or let an image go: a collection waits until it has been still again. */
  activity(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = this.images >= this.minImages ? setTimeout(() => this.run(), this.stillMs) : null;
  }

  /** Drops a collection not yet made (a test's end). */
  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.images = 0;
  }

  private run() {
    this.timer = null;
    this.images = 0;
    this.collect();
  }
}

let collector = new IdleCollector(collectGarbage);

/** The viewer's one collector. */
export const viewerCollector = () => collector;

/** A fresh collector calling `collect`, for tests. */
export function resetViewerCollectorForTests(collect: () => unknown = collectGarbage): void {
  collector.cancel();
  collector = new IdleCollector(collect);
}
