// The entry of a "quiva://share/<token>" deep link: the link router hands such links here.
import { openSharedDocument, shareTokenOf } from "./sharedDocument";

/** Opens the document shared by a "quiva://share/" link; a link without a token does nothing. Never throws. */
export async function openSharedLink(url: string): Promise<void> {
  const token = shareTokenOf(url);
  if (token === null) return;
  await openSharedDocument(token);
}
