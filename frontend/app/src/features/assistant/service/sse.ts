// The reader of a server-sent event stream: the body decoded as UTF-8 in stream mode, cut into
// lines at LF (a CR just before the LF is dropped; a lone CR stays in its line). "data:" lines add
// their remainder, less one leading space, to the current event; an empty line ends the event,
// whose data lines are joined with LF. Every other line ("event:", "id:", comments) is ignored,
// and an event left unfinished when the body ends is dropped.

/** What the handler of an event answers: "stop" ends the reading and cancels the rest. */
export type EventVerdict = "stop" | void;

export class EventStreamParser {
  private readonly decoder = new TextDecoder("utf-8");
  private pending = "";
  private data: string[] | null = null;

  /** Feeds the next bytes; answers the data of each event they complete, in order. */
  push(bytes: Uint8Array): string[] {
    return this.lines(this.decoder.decode(bytes, { stream: true }));
  }

  /** The end of the body: the decoder is flushed; an unfinished line or event is dropped. */
  finish(): string[] {
    const events = this.lines(this.decoder.decode());
    this.pending = "";
    this.data = null;
    return events;
  }

  private lines(text: string): string[] {
    const events: string[] = [];
    let buffer = this.pending + text;
    let lf = buffer.indexOf("\n");
    while (lf >= 0) {
      let line = buffer.slice(0, lf);
      if (line.endsWith("\r")) line = line.slice(0, -1);
      buffer = buffer.slice(lf + 1);
      this.line(line, events);
      lf = buffer.indexOf("\n");
    }
    this.pending = buffer;
    return events;
  }

  private line(line: string, events: string[]): void {
    if (line === "") {
      if (this.data !== null) events.push(this.data.join("\n"));
      this.data = null;
      return;
    }
    if (!line.startsWith("data:")) return;
    let value = line.slice(5);
    if (value.startsWith(" ")) value = value.slice(1);
    (this.data ??= []).push(value);
  }
}

/**
 * Reads `body` to its end, handing each event's data to `onEvent`; answers true when the handler
 * stopped the reading (the rest of the body is then cancelled) and false when the body ended.
 */
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  onEvent: (data: string) => EventVerdict,
  signal?: AbortSignal,
): Promise<boolean> {
  const reader = body.getReader();
  const parser = new EventStreamParser();
  const onAbort = () => void reader.cancel(signal?.reason).catch(() => undefined);
  signal?.addEventListener("abort", onAbort);
  try {
    for (;;) {
      if (signal?.aborted) throw signal.reason ?? new DOMException("Aborted", "AbortError");
      const { done, value } = await reader.read();
      if (signal?.aborted) throw signal.reason ?? new DOMException("Aborted", "AbortError");
      const events = done ? parser.finish() : parser.push(value);
      for (const data of events) {
        if (onEvent(data) === "stop") {
          await reader.cancel().catch(() => undefined);
          return true;
        }
      }
      if (done) return false;
    }
  } finally {
    signal?.removeEventListener("abort", onAbort);
    reader.releaseLock();
  }
}
