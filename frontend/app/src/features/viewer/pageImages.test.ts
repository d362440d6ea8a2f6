import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PageImage } from "../../bridge/commands";
import {
  PageImageCache,
  prepareImage,
  renderCallsInFlight,
  RenderQueue,
  type PreparedImage,
  type RenderRequest,
  type RenderTicket,
} from "./pageImages";

/** A send function whose calls wait for the test. */
function deferredSend() {
  const calls: { request: RenderRequest; resolve: (p: PageImage) => void; reject: (e: unknown) => void }[] = [];
  const send = (request: RenderRequest) =>
    new Promise<PageImage>((resolve, reject) => calls.push({ request, resolve, reject }));
  return { calls, send };
}
const reply = (pageIndex: number): PageImage => ({
  data: "iVBORw0KGgo=",
  width: 10,
  height: 10,
  page_index: pageIndex,
});
const tick = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};
const pages = (calls: { request: RenderRequest }[]) => calls.map((c) => c.request.pageIndex);

describe("render queue", () => {
  it("sends as many calls at once as the engine has instances, two to four", () => {
    const cases: [number | undefined, number][] = [
      [undefined, 2],
      [0, 2],
      [1, 2],
      [3, 3],
      [4, 4],
      [16, 4],
    ];
    for (const [threads, expected] of cases) expect(renderCallsInFlight(threads)).toBe(expected);
  });

  it("sends at most the limit at once and the nearest waiting request next", async () => {
    const { calls, send } = deferredSend();
    const queue = new RenderQueue(2, send);
    const distance = new Map([
      [0, 0],
      [1, 0],
      [2, 900],
      [3, 0],
      [4, 300],
    ]);
    const tickets = [0, 1, 2, 3, 4].map((i) =>
      queue.request({ path: "/d/a.pdf", pageIndex: i, scale: 1.5 }, () => distance.get(i)!),
    );
    expect(pages(calls)).toEqual([0, 1]);
    expect(queue.pending).toBe(3);
    // The view moved on: page 2 is in view now, page 3 far away.
    distance.set(2, 0).set(3, 5000);
    calls[0]!.resolve(reply(0));
    await tick();
    expect(pages(calls)).toEqual([0, 1, 2]);
    calls[1]!.reject({ kind: "pdf", message: "x" });
    await tick();
    expect(pages(calls)).toEqual([0, 1, 2, 4]);
    // Each request's own reply reaches its ticket.
    calls[3]!.resolve(reply(4));
    await expect(tickets[4]!.promise).resolves.toMatchObject({ page_index: 4 });
    await expect(tickets[1]!.promise).rejects.toMatchObject({ message: "x" });
  });

  it("a cancelled request is never sent, and one already sent still frees its place", async () => {
    const { calls, send } = deferredSend();
    const queue = new RenderQueue(1, send);
    const first = queue.request({ path: "/d/a.pdf", pageIndex: 0, scale: 1 });
    const far = queue.request({ path: "/d/a.pdf", pageIndex: 7, scale: 1 });
    queue.request({ path: "/d/a.pdf", pageIndex: 8, scale: 1 });
    far.cancel();
    first.cancel();
    expect(queue.pending).toBe(1);
    calls[0]!.resolve(reply(0));
    await tick();
    expect(pages(calls)).toEqual([0, 8]);
  });

  it("a slot holding its ticket's cancel does not keep the answered reply alive", async () => {
    setFlagsFromString("--expose-gc");
    const collect = runInNewContext("gc") as () => void;
    const { calls, send } = deferredSend();
    const queue = new RenderQueue(1, send);
    queue.request({ path: "/d/a.pdf", pageIndex: 0, scale: 1 });
    const tickets: RenderTicket[] = [queue.request({ path: "/d/a.pdf", pageIndex: 1, scale: 1 })];
    const cancel = tickets[0]!.cancel;
    calls[0]!.resolve(reply(0));
    await tick();
    // The waiting request was sent, answered and used; only its cancel stays with the slot.
    const answered = new WeakRef(((r) => (calls[1]!.resolve(r), r))(reply(1)));
    await tickets[0]!.promise.then(() => {});
    tickets.length = 0;
    calls.length = 0;
    await new Promise((resolve) => setTimeout(resolve, 0));
    collect();
    expect(answered.deref()).toBeUndefined();
    cancel();
    expect(queue.pending).toBe(0);
  });

  it("a send that throws fails its request and the queue goes on", async () => {
    let n = 0;
    const queue = new RenderQueue(1, (r) => {
      if (n++ === 0) throw new Error("bridge gone");
      return Promise.resolve(reply(r.pageIndex));
    });
    const a = queue.request({ path: "/d/a.pdf", pageIndex: 0, scale: 1 });
    const b = queue.request({ path: "/d/a.pdf", pageIndex: 1, scale: 1 });
    await expect(a.promise).rejects.toThrow("bridge gone");
    await expect(b.promise).resolves.toMatchObject({ page_index: 1 });
  });
});

describe("page image cache", () => {
  const image = (name: string, released: string[]): PreparedImage => ({
    page: { url: `blob:${name}`, width: 1, height: 1, page_index: 0 },
    release: () => released.push(name),
  });

  it("keeps every image in use and only the last few idle ones, revoking the rest", () => {
    const released: string[] = [];
    const cache = new PageImageCache(2);
    for (const k of ["a", "b", "c", "d", "e"]) cache.add(k, image(k, released));
    expect(cache.size).toBe(5);
    expect(released).toEqual([]);
    // Scrolling on: a, b, c go out of use, oldest first.
    for (const k of ["a", "b", "c"]) cache.release(k);
    expect(released).toEqual(["a"]);
    expect(cache.size).toBe(4);
    // Coming back to b takes the cached image without a render, and it is in use again.
    expect(cache.acquire("b")?.url).toBe("blob:b");
    expect(cache.acquire("a")).toBeNull();
    for (const k of ["d", "e"]) cache.release(k);
    expect(released).toEqual(["a", "c"]);
    expect(cache.inUse).toBe(1);
    cache.clearIdle();
    expect(released).toEqual(["a", "c", "d", "e"]);
    expect(cache.size).toBe(1);
  });

  it("an image added twice under one key is shared and the second copy revoked at once", () => {
    const released: string[] = [];
    const cache = new PageImageCache(0);
    expect(cache.add("k", image("first", released)).url).toBe("blob:first");
    expect(cache.add("k", image("second", released)).url).toBe("blob:first");
    expect(released).toEqual(["second"]);
    cache.release("k");
    expect(released).toEqual(["second"]);
    cache.release("k");
    expect(released).toEqual(["second", "first"]);
    cache.release("k");
    expect(cache.size).toBe(0);
  });
});

describe("page image cache and decoded pixels", () => {
  it("an image lets go of its decoded pixels when no slot shows it, and only then", () => {
    const events: string[] = [];
    const image = (name: string): PreparedImage => ({
      page: { url: `blob:${name}`, width: 1, height: 1, page_index: 0 },
      release: () => events.push(`revoke ${name}`),
      unhold: () => events.push(`unhold ${name}`),
    });
    const cache = new PageImageCache(1);
    cache.add("a", image("a"));
    cache.acquire("a"); // shown by two slots
    cache.release("a");
    expect(events).toEqual([]);
    cache.release("a");
    expect(events).toEqual(["unhold a"]);
    // Shown again from the cache and let go again; a second idle image pushes it out.
    cache.acquire("a");
    cache.release("a");
    cache.add("b", image("b"));
    cache.release("b");
    expect(events).toEqual(["unhold a", "unhold a", "unhold b", "revoke a"]);
  });
});

describe("prepared images", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("become blob URLs of the PNG bytes, revoked on release, decoded before use", async () => {
    const blobs: Blob[] = [];
    const revoked: string[] = [];
    URL.createObjectURL = vi.fn((b: Blob) => (blobs.push(b), `blob:quiva-app://app/${blobs.length}`));
    URL.revokeObjectURL = vi.fn((u: string) => void revoked.push(u));
    let decodedSrc = "";
    const decoders: HTMLImageElement[] = [];
    HTMLImageElement.prototype.decode = function (this: HTMLImageElement) {
      decodedSrc = this.src;
      decoders.push(this);
      return Promise.resolve();
    };
    const { image, decoded } = prepareImage({ data: "iVBORw0KGgo=", width: 892, height: 1262, page_index: 3 });
    expect(image.page).toEqual({ url: "blob:quiva-app://app/1", width: 892, height: 1262, page_index: 3 });
    expect(blobs[0]!.type).toBe("image/png");
    expect([...new Uint8Array(await blobs[0]!.arrayBuffer())]).toEqual([
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a,
    ]);
    await decoded;
    expect(decodedSrc).toBe("blob:quiva-app://app/1");
    // Once not shown, the decoding element holds no image; the URL stays until the release.
    image.unhold?.();
    expect(decoders[0]!.hasAttribute("src")).toBe(false);
    expect(revoked).toEqual([]);
    image.release();
    expect(revoked).toEqual(["blob:quiva-app://app/1"]);
    // Released without being let go first: the decoding element lets go as well.
    const second = prepareImage({ data: "iVBORw0KGgo=", width: 1, height: 1, page_index: 4 });
    await second.decoded;
    expect(decoders[1]!.getAttribute("src")).toBe("blob:quiva-app://app/2");
    second.image.release();
    expect(decoders[1]!.hasAttribute("src")).toBe(false);
    delete (HTMLImageElement.prototype as Partial<HTMLImageElement>).decode;
    delete (URL as Partial<typeof URL>).createObjectURL;
    delete (URL as Partial<typeof URL>).revokeObjectURL;
  });

  it("hold the same bytes whether the page decodes Base64 natively or not", async () => {
    const native = (Uint8Array as unknown as { fromBase64?: unknown }).fromBase64;
    const nativeCalls: string[] = [];
    const bytes = (data: string) => Array.from(atob(data), (c) => c.charCodeAt(0));
    const cases: [string, ((data: string) => Uint8Array) | undefined][] = [
      ["without fromBase64", undefined],
      ["with fromBase64", (data) => (nativeCalls.push(data), new Uint8Array(bytes(data)))],
    ];
    const samples = ["iVBORw0KGgo=", "AP8Aq/7/gA==", "AAECAwQFBgcICQ=="];
    try {
      for (const [label, fromBase64] of cases) {
        Object.defineProperty(Uint8Array, "fromBase64", { value: fromBase64, configurable: true, writable: true });
        const blobs: Blob[] = [];
        URL.createObjectURL = (b: Blob) => (blobs.push(b), `blob:quiva-app://app/${blobs.length}`);
        URL.revokeObjectURL = () => {};
        for (const data of samples) prepareImage({ data, width: 1, height: 1, page_index: 0 }).image.release();
        const got = await Promise.all(blobs.map(async (b) => [...new Uint8Array(await b.arrayBuffer())]));
        expect(got, label).toEqual(samples.map(bytes));
      }
      expect(nativeCalls).toEqual(samples);
    } finally {
      if (native === undefined) delete (Uint8Array as unknown as { fromBase64?: unknown }).fromBase64;
      else Object.defineProperty(Uint8Array, "fromBase64", { value: native, configurable: true, writable: true });
      delete (URL as Partial<typeof URL>).createObjectURL;
      delete (URL as Partial<typeof URL>).revokeObjectURL;
    }
  });

  it("fall back to a data URL where the page has no blob URLs", () => {
    URL.createObjectURL = () => {
      throw new TypeError("no blob URLs");
    };
    const { image, decoded } = prepareImage({ data: "AAAA", width: 1, height: 1, page_index: 0 });
    expect(image.page.url).toBe("data:image/png;base64,AAAA");
    expect(decoded).toBeNull();
    image.release();
    delete (URL as Partial<typeof URL>).createObjectURL;
  });
});
