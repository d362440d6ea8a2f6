import { describe, expect, it } from "vitest";
import { EventStreamParser, readEventStream } from "./sse";

const encode = (text: string) => new TextEncoder().encode(text);

/** The events that `bytes` give when fed in pieces cut at the given byte offsets. */
function eventsOf(bytes: Uint8Array, cuts: number[]): string[] {
  const parser = new EventStreamParser();
  const events: string[] = [];
  let start = 0;
  for (const cut of [...cuts, bytes.length]) {
    events.push(...parser.push(bytes.slice(start, cut)));
    start = cut;
  }
  return [...events, ...parser.finish()];
}

function streamOf(pieces: Uint8Array[]): { body: ReadableStream<Uint8Array>; cancelled: () => boolean } {
  let cancelled = false;
  let i = 0;
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (i < pieces.length) controller.enqueue(pieces[i++]!);
      else controller.close();
    },
    cancel() {
      cancelled = true;
    },
  });
  return { body, cancelled: () => cancelled };
}

describe("the event-stream parser", () => {
  const text =
    ": keep-alive comment\n" +
    'event: message\nid: 7\ndata: {"type":"delta","text":"caffè ☕ 𝄞"}\n\n' +
    "data:first\r\ndata:  second\r\n\r\n" +
    "data: a\rb\n\n" +
    "data\n\n" +
    "data: [DONE]\n\n" +
    "data: tail without its empty line\n";
  const expected = ['{"type":"delta","text":"caffè ☕ 𝄞"}', "first\n second", "a\rb", "[DONE]"];
  const bytes = encode(text);

  it("gives the same events however the bytes are cut, mid-line and mid-character included", () => {
    expect(eventsOf(bytes, [])).toEqual(expected);
    // Every single cut position, then every byte on its own.
    for (let cut = 1; cut < bytes.length; cut++) expect(eventsOf(bytes, [cut]), `cut at ${cut}`).toEqual(expected);
    expect(
      eventsOf(
        bytes,
        Array.from({ length: bytes.length - 1 }, (_, i) => i + 1),
      ),
    ).toEqual(expected);
  });

  it("joins data lines with LF, drops one leading space and a CR only before LF", () => {
    const cases: [string, string[]][] = [
      ["data: x\ndata: y\n\n", ["x\ny"]],
      ["data:x\n\n", ["x"]],
      ["data:   x  \n\n", ["  x  "]],
      ["data: x\r\n\r\n", ["x"]],
      ["data: x\r\r\n\n", ["x\r"]],
      ["data: \n\n", [""]],
      ["event: done\n\n", []],
      [": only a comment\n\n\n\n", []],
      ["DATA: x\n\n", []],
    ];
    for (const [input, events] of cases) expect(eventsOf(encode(input), []), JSON.stringify(input)).toEqual(events);
  });
});

describe("readEventStream", () => {
  it("reads to the end when nobody stops it; an unfinished event is dropped", async () => {
    const seen: string[] = [];
    const { body } = streamOf([encode("data: 1\n\nda"), encode("ta: 2\n\ndata: 3")]);
    await expect(readEventStream(body, (data) => void seen.push(data))).resolves.toBe(false);
    expect(seen).toEqual(["1", "2"]);
  });

  it("stops at the handler's word and cancels the rest of the body", async () => {
    const seen: string[] = [];
    const stream = streamOf([encode("data: 1\n\ndata: stop\n\ndata: 3\n\n"), encode("data: 4\n\n")]);
    const stopped = await readEventStream(stream.body, (data) => {
      seen.push(data);
      return data === "stop" ? "stop" : undefined;
    });
    expect(stopped).toBe(true);
    expect(seen).toEqual(["1", "stop"]);
    expect(stream.cancelled()).toBe(true);
  });

  it("fails with the abort reason when the signal is aborted during a pending read", async () => {
    const controller = new AbortController();
    let pull = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(c) {
        pull++;
        if (pull === 1) c.enqueue(encode("data: 1\n\n"));
        // Later pulls never deliver: only the abort ends the read.
      },
    });
    const abortLater = () => void setTimeout(() => controller.abort(new DOMException("Stop", "AbortError")), 0);
    const reading = readEventStream(body, abortLater, controller.signal);
    await expect(reading).rejects.toMatchObject({ name: "AbortError" });
  });
});
