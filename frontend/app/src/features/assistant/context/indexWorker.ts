// The index builder off the window's main thread: page records arrive window by window, the
// built index goes back once, its figures as transferred buffers.
import { IndexBuilder, toMessage, type WorkerRequest } from "./indexBuilder";

const builder = new IndexBuilder();

self.onmessage = (message: MessageEvent<WorkerRequest>) => {
  if (message.data.type === "pages") builder.add(message.data.pages);
  else {
    const { message: built, transfer } = toMessage(builder.finish());
    self.postMessage(built, { transfer });
  }
};
