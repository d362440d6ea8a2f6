// The index builder off the window's main thread: page records arrive window by window, the
// built index goes back once, its ranking figures as transferred buffers.
import { IndexBuilder, type WorkerRequest } from "./indexBuilder";

const builder = new IndexBuilder();

self.onmessage = (message: MessageEvent<WorkerRequest>) => {
  if (message.data.type === "pages") builder.add(message.data.pages);
  else {
    const built = builder.finish();
    const { df, lengths, postingStart, postingChunk, postingCount } = built.stats;
    const buffers = [df, lengths, postingStart, postingChunk, postingCount].map((a) => a.buffer as ArrayBuffer);
    self.postMessage(built, { transfer: buffers });
  }
};
