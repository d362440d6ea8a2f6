// The index builder off the window's main thread: page records arrive window by window, the
// built index goes back once.
import { IndexBuilder, type WorkerRequest } from "./indexBuilder";

const builder = new IndexBuilder();

self.onmessage = (message: MessageEvent<WorkerRequest>) => {
  if (message.data.type === "pages") builder.add(message.data.pages);
  else self.postMessage(builder.finish());
};
