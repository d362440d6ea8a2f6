// What a link in an answer may do. In-app paths ("/page/3") go to the panel's navigation; web and
// mail links open outside the window; anything else (javascript:, file:, data:, fragments,
// relative paths) is shown as its text, so a click never moves the web view.
import { openInSystem } from "../../../bridge/commands";
import { openUrl } from "../../../bridge/plugins";

export type LinkTarget = { kind: "app"; path: string } | { kind: "external"; url: string } | { kind: "text" };

export function classifyLink(href: string | null | undefined): LinkTarget {
  const url = (href ?? "").trim();
  if (url.startsWith("/") && !url.startsWith("//")) return { kind: "app", path: url };
  if (/^https?:\/\/[^\s]+$/i.test(url))
    return { kind: "external", url: url.replace(/^https?/i, (s) => s.toLowerCase()) };
  if (/^mailto:[^\s]+$/i.test(url)) return { kind: "external", url: "mailto:" + url.slice(7) };
  return { kind: "text" };
}

/** Web links through the open_in_system command; mail links through the opener. */
export async function openExternal(url: string): Promise<void> {
  try {
    if (url.startsWith("mailto:")) await openUrl(url);
    else await openInSystem({ path: url });
  } catch (error) {
    console.error("Opening the link failed:", error);
  }
}
