import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../bridge/fakeBridge";
import { createAppStore, type AppStoreHook } from "../../state/appStore";
import { openSharedLink } from "./openSharedLink";
import {
  SHARE_ERROR_EVENT,
  apiOrigin,
  openSharedDocument,
  readCapped,
  sharedFileName,
  shareTokenOf,
} from "./sharedDocument";

const ORIGIN = apiOrigin();
const PDF = new TextEncoder().encode("%PDF-1.4 shared");
const DATA_DIR = "/home/u/.local/share/com.bremtal.quiva";

type Reply = { status: number; body?: BodyInit | null; headers?: Record<string, string> };
const json = (status: number, body: unknown): Reply => ({ status, body: JSON.stringify(body) });

/** A fetch that answers each URL from a table of replies, used in order; every request is kept. */
function stubFetch(replies: Record<string, Reply[]>) {
  const requests: { url: string; headers: Record<string, string> }[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    requests.push({ url, headers: { ...(init?.headers as Record<string, string> | undefined) } });
    const reply = replies[url]?.shift();
    if (!reply) throw new TypeError(`no reply for ${url}`);
    return new Response(reply.body ?? null, { status: reply.status, headers: reply.headers });
  });
  vi.stubGlobal("fetch", fetchMock);
  return requests;
}

function setUp(token: string | null = "acc") {
  const bridge = installFakeBridge({
    get_access_token: () => token,
    refresh_access_token: () => ({ access_token: "acc2", refresh_token: "", expires_in: 60 }),
    "plugin:path|resolve_directory": () => DATA_DIR,
    "plugin:path|join": (args) => (args.paths as string[]).join("/"),
    "plugin:fs|mkdir": () => null,
    "plugin:fs|write_file": () => null,
    open_pdf: () => ({ page_count: 1, file_size: PDF.length }),
  });
  const store = createAppStore();
  const notices: string[] = [];
  const onNotice = (e: Event) => notices.push((e as CustomEvent<string>).detail);
  window.addEventListener(SHARE_ERROR_EVENT, onNotice);
  cleanups.push(() => window.removeEventListener(SHARE_ERROR_EVENT, onNotice));
  return { bridge, store, notices };
}

const cleanups: (() => void)[] = [];
afterEach(() => {
  for (const c of cleanups.splice(0)) c();
  vi.unstubAllGlobals();
});

const lookupUrl = (token: string) => `${ORIGIN}/api/v1/shares/token/${encodeURIComponent(token)}`;
const share = (data: Record<string, unknown>) => json(200, { data });
const fileUrl = `${ORIGIN}/files/doc-7.pdf`;

describe("share links", () => {
  it("take the token up to the query or fragment; a link without one has none", () => {
    const cases: [string, string | null][] = [
      ["quiva://share/tok", "tok"],
      ["quiva://share/tok?utm=1#top", "tok"],
      ["quiva://share/tok#x?y", "tok"],
      ["quiva://share/", null],
      ["quiva://share/?x=1", null],
      ["quiva://auth/callback?code=1", null],
      ["https://quiva.example/share/tok", null],
    ];
    for (const [url, token] of cases) expect(shareTokenOf(url), url).toBe(token);
  });

  it("openSharedLink looks up the token alone, percent-encoded, and does nothing without one", async () => {
    setUp();
    const requests = stubFetch({ [lookupUrl("a b/c")]: [json(404, {})] });
    await openSharedLink("quiva://share/");
    expect(requests).toHaveLength(0);
    await openSharedLink("quiva://share/a b/c?x=1#frag");
    expect(requests.map((r) => r.url)).toEqual([`${ORIGIN}/api/v1/shares/token/a%20b%2Fc`]);
  });
});

describe("shared file names", () => {
  it("are the identifier and the title made safe, ending in .pdf, within 255 bytes", () => {
    const cases: [Record<string, unknown>, string][] = [
      [{ documentId: "doc-1", title: "Q3: results/final" }, "doc-1-Q3_ results_final.pdf"],
      [{ documentId: "doc-1", title: "Report.PDF" }, "doc-1-Report.PDF"],
      [{ documentId: "doc-1" }, "doc-1-document.pdf"],
      [{ documentId: "doc-1", title: "" }, "doc-1-document.pdf"],
      [{ documentId: 42, title: 'a\\b*c?"d<e>f|g' }, "42-a_b_c__d_e_f_g.pdf"],
      [{ documentId: "../x", title: "a\nb\u0000c\u007fd\u009be" }, ".._x-a_b_c_d_e.pdf"],
      [{ title: "t" }, "share-t.pdf"],
    ];
    for (const [data, name] of cases) expect(sharedFileName(data), JSON.stringify(data)).toBe(name);
  });

  it("are cut by whole characters to 255 UTF-8 bytes and keep their ending", () => {
    const bytes = (s: string) => new TextEncoder().encode(s).length;
    for (const title of ["è".repeat(300), `${"x".repeat(400)}.PDF`, "€".repeat(200) + "z"]) {
      const name = sharedFileName({ documentId: "doc-1", title });
      expect(bytes(name)).toBeLessThanOrEqual(255);
      expect(bytes(name)).toBeGreaterThan(250);
      expect(name.toLowerCase().endsWith(".pdf")).toBe(true);
      expect(name.startsWith("doc-1-")).toBe(true);
      expect(name).not.toContain("\ufffd");
    }
  });
});

describe("opening a shared document", () => {
  let env: { bridge: FakeBridge; store: AppStoreHook; notices: string[] };
  beforeEach(() => {
    env = setUp();
  });

  it("looks the share up with the token, downloads it privately and opens it", async () => {
    const requests = stubFetch({
      [lookupUrl("tok")]: [share({ downloadUrl: fileUrl, title: "Q3: plan", documentId: "doc-7" })],
      [fileUrl]: [{ status: 200, body: PDF }],
    });
    await openSharedDocument("tok", env.store);

    expect(env.notices).toEqual([]);
    expect(requests[0]).toEqual({ url: lookupUrl("tok"), headers: { Authorization: "Bearer acc" } });
    expect(requests[1]).toEqual({ url: fileUrl, headers: {} });
    const folder = `${DATA_DIR}/shares`;
    const path = `${folder}/doc-7-Q3_ plan.pdf`;
    expect(env.bridge.callsOf("plugin:fs|mkdir")).toEqual([
      { path: folder, options: { recursive: true, mode: 0o700 } },
    ]);
    expect(env.bridge.callsOf("plugin:fs|write_file")).toEqual([
      { path, data: Array.from(PDF), options: { mode: 0o600 } },
    ]);
    expect(env.bridge.callsOf("open_pdf")).toEqual([{ path }]);
    expect(env.store.getState().currentFile).toBe(path);
  });

  it("shows the service's message or the status of a failed lookup", async () => {
    const cases: [Reply, string][] = [
      [json(404, { error: { message: "Condivisione scaduta" } }), "Condivisione scaduta"],
      [json(404, { error: { message: "" } }), "HTTP 404"],
      [{ status: 404, body: "" }, "HTTP 404"],
      [{ status: 500, body: "<html>" }, "HTTP 500"],
      [share({ title: "no link" }), "Invalid share response"],
      [{ status: 200, body: "not json" }, "Invalid share response"],
    ];
    for (const [reply, text] of cases) {
      env.notices.length = 0;
      stubFetch({ [lookupUrl("tok")]: [reply] });
      await openSharedDocument("tok", env.store);
      expect(env.notices, text).toEqual([text]);
    }
    expect(env.bridge.callsOf("plugin:fs|write_file")).toEqual([]);
    expect(env.bridge.callsOf("open_pdf")).toEqual([]);
  });

  it("refreshes the token once after a 401 and reports a second 401", async () => {
    let requests = stubFetch({
      [lookupUrl("tok")]: [json(401, {}), share({ downloadUrl: fileUrl, documentId: "doc-7" })],
      [fileUrl]: [{ status: 200, body: PDF }],
    });
    env.bridge.handle("get_access_token", () => (env.bridge.callsOf("refresh_access_token").length ? "acc2" : "acc"));
    await openSharedDocument("tok", env.store);
    expect(env.bridge.callsOf("refresh_access_token")).toHaveLength(1);
    expect(requests.slice(0, 2).map((r) => r.headers.Authorization)).toEqual(["Bearer acc", "Bearer acc2"]);
    expect(env.notices).toEqual([]);
    expect(env.store.getState().currentFile).toBe(`${DATA_DIR}/shares/doc-7-document.pdf`);

    requests = stubFetch({ [lookupUrl("tok")]: [json(401, {}), json(401, {}), json(401, {})] });
    env.bridge.handle("refresh_access_token", () => {
      throw { kind: "auth", code: "auth", message: "no refresh token" };
    });
    await openSharedDocument("tok", env.store);
    expect(requests).toHaveLength(2);
    expect(env.bridge.callsOf("refresh_access_token")).toHaveLength(2);
    expect(env.notices).toEqual(["HTTP 401"]);
  });

  it("asks without an Authorization header when no token is stored or the keyring fails", async () => {
    for (const answer of [() => null, () => Promise.reject({ kind: "auth", message: "Keyring init: x" })]) {
      env.bridge.handle("get_access_token", answer);
      const requests = stubFetch({ [lookupUrl("tok")]: [json(404, {})] });
      await openSharedDocument("tok", env.store);
      expect(requests).toEqual([{ url: lookupUrl("tok"), headers: {} }]);
    }
  });

  it("downloads only from the service's origin, within the cap, and reports a failed download", async () => {
    const cases: [string, Reply | null, string][] = [
      ["https://files.example.com/doc.pdf", null, "Download refused: https://files.example.com is not the service"],
      [`${ORIGIN.replace("https:", "http:")}/doc.pdf`, null, "Download refused"],
      ["not a url", null, "Invalid share response"],
      [fileUrl, { status: 403, body: "" }, "Download failed (HTTP 403)"],
      [fileUrl, { status: 200, body: "x", headers: { "Content-Length": String(2 ** 40) } }, "Download too large"],
    ];
    for (const [downloadUrl, reply, text] of cases) {
      env.notices.length = 0;
      const requests = stubFetch({
        [lookupUrl("tok")]: [share({ downloadUrl, documentId: "d" })],
        ...(reply ? { [fileUrl]: [reply] } : {}),
      });
      await openSharedDocument("tok", env.store);
      expect(env.notices[0]?.startsWith(text), `${downloadUrl}: ${env.notices[0]}`).toBe(true);
      expect(requests).toHaveLength(reply ? 2 : 1);
    }
    expect(env.bridge.callsOf("plugin:fs|write_file")).toEqual([]);
  });

  it("shows a failed save and keeps nothing open", async () => {
    stubFetch({
      [lookupUrl("tok")]: [share({ downloadUrl: fileUrl, documentId: "d" })],
      [fileUrl]: [{ status: 200, body: PDF }],
    });
    env.bridge.handle("plugin:fs|write_file", () => Promise.reject("failed to write file at path: x: No space left"));
    await openSharedDocument("tok", env.store);
    expect(env.notices).toEqual(["failed to write file at path: x: No space left"]);
    expect(env.bridge.callsOf("open_pdf")).toEqual([]);
  });
});

describe("the capped read", () => {
  const streamOf = (chunks: number[]) => {
    let pulled = 0;
    const stream = new ReadableStream<Uint8Array>({
      pull(controller) {
        const size = chunks[pulled++];
        if (size === undefined) controller.close();
        else controller.enqueue(new Uint8Array(size).fill(pulled));
      },
    });
    return { stream, pulled: () => pulled };
  };

  it("joins the chunks within the cap and stops reading past it", async () => {
    const within = streamOf([3, 4, 3]);
    const bytes = await readCapped(new Response(within.stream), 10);
    expect(Array.from(bytes)).toEqual([1, 1, 1, 2, 2, 2, 2, 3, 3, 3]);

    const beyond = streamOf([6, 6, 6, 6, 6]);
    await expect(readCapped(new Response(beyond.stream), 10)).rejects.toThrow("Download too large");
    expect(beyond.pulled()).toBeLessThan(5);
  });
});
