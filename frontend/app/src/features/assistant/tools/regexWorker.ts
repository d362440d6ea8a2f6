// The module worker that runs the model's regular expressions away from the UI thread.
import { handleRegexRequest, type RegexRequest } from "./regexMatch";

self.onmessage = (event: MessageEvent<RegexRequest>) => {
  self.postMessage(handleRegexRequest(event.data));
};
